// list end to end: the aligned text, the JSON object and the absolute path both show.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

using Json = nlohmann::ordered_json;

// nlohmann::ordered_json keeps keys in the order they were parsed, so the list shows the order in
// which the CLI wrote them.
std::vector<std::string> KeysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST(ListTest, PrintsTheHeaderAndOneAlignedLinePerEntry) {
    TempDir dir;
    // The four standard entries plus seven added ones make Count 11, so slot numbers are
    // right-aligned to two characters.
    const std::string driver = StandardDriver()
                                   .entry(0x0001, 0x0002, 0xC1)
                                   .entry(0x0003, 0x0004, 0x04)
                                   .entry(0x0005, 0x0006, 0x01)
                                   .entry(0x0007, 0x0008, 0x02)
                                   .entry(0x0009, 0x000A, 0x03)
                                   .entry(0xFFFF, 0xFFFF, 0x00)
                                   .entry(0x000B, 0x000C, 0x03)
                                   .write(dir.file("KESTRIN.SYS"));

    const CliResult result = RunCli({"list", driver});

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Codes trace to names: 0xC1 gives the CBI firmware-download name with the write-protect mark,
    // 0x04 gives Initializer, 0x01 CBI, 0x02 CB, 0x03 BULK Only and 0x00 Unknown. The mark starts
    // two spaces past the longest protocol name, which here is 35 characters.
    EXPECT_EQ(result.out,
              "File:     " + driver +
                  "\n"
                  "Capacity: 16\n"
                  "Count:    11\n"
                  " 0  VID_04B4&PID_0001  BULK Only\n"
                  " 1  VID_1234&PID_0002  CBI                                  (Write Protected)\n"
                  " 2  VID_0D7D&PID_0100  Unknown\n"
                  " 3  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"
                  " 4  VID_0001&PID_0002  CBI( with F/W download for KVOR-3 )  (Write Protected)\n"
                  " 5  VID_0003&PID_0004  Initializer for KVOR-3\n"
                  " 6  VID_0005&PID_0006  CBI\n"
                  " 7  VID_0007&PID_0008  CB( Non Interrupt Endpoint )\n"
                  " 8  VID_0009&PID_000A  BULK Only\n"
                  " 9  VID_FFFF&PID_FFFF  Unknown\n"
                  "10  VID_000B&PID_000C  BULK Only\n");
}

TEST(ListTest, AnEmptyTableShowsTheHeaderOnly) {
    TempDir dir;
    // A driver with capacity 8 and no entries: the text shows only the three header lines, and
    // JSON keeps an empty entries array rather than dropping it.
    const std::string driver = DriverFixture().capacity(8).write(dir.file("KESTRIN.SYS"));

    const CliResult text = RunCli({"list", driver});
    const CliResult json = RunCli({"list", driver, "--json"});

    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "File:     " + driver + "\nCapacity: 8\nCount:    0\n");
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(Json::parse(json.out)["entries"], Json::array());
}

TEST(ListTest, JsonHasTheDocumentedShape) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));

    // --json comes before the file here, so options may precede the driver path.
    const CliResult result = RunCli({"list", "--json", driver});

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Json document = Json::parse(result.out);
    // Checks key order too, not only the values.
    EXPECT_EQ(KeysOf(document),
              (std::vector<std::string>{"file", "tableOffset", "capacity", "count", "entries"}));
    EXPECT_EQ(document["file"], driver);
    // 1234 is the standard driver's table offset, given as a plain decimal number.
    EXPECT_EQ(document["tableOffset"], 1234);
    EXPECT_EQ(document["capacity"], 16);
    EXPECT_EQ(document["count"], 4);
    ASSERT_EQ(document["entries"].size(), 4u);
    const Json& first = document["entries"][0];
    EXPECT_EQ(KeysOf(first),
              (std::vector<std::string>{"slot", "vid", "pid", "code", "protocol", "writeProtect"}));
    // Slot 0 has code 3, which is bulk. Slot 1 has code 129 (0x81): the top bit sets writeProtect,
    // and the remaining 0x01 decodes as cbi.
    EXPECT_EQ(first, Json::parse(R"({"slot": 0, "vid": "04B4", "pid": "0001", "code": 3,
                                     "protocol": "bulk", "writeProtect": false})"));
    EXPECT_EQ(document["entries"][1],
              Json::parse(R"({"slot": 1, "vid": "1234", "pid": "0002", "code": 129,
                              "protocol": "cbi", "writeProtect": true})"));
}

// One entry code, with the protocol name and write-protect flag that JSON must give for it.
struct ProtocolCase {
    std::uint8_t code;
    std::string protocol;
    bool writeProtect;
};

// Printed through int, since a uint8_t would go to the stream as a character.
void PrintTo(const ProtocolCase& c, std::ostream* os) {
    *os << "code " << static_cast<int>(c.code);
}

class JsonProtocolTest : public ::testing::TestWithParam<ProtocolCase> {};

// Decoded as the dialog decodes: kind 1 splits on bit 6, bits 4-5 never count.
TEST_P(JsonProtocolTest, NamesTheDecodedChoice) {
    const ProtocolCase& c = GetParam();
    TempDir dir;
    const std::string driver =
        DriverFixture().entry(0x1111, 0x2222, c.code).write(dir.file("KESTRIN.SYS"));

    const CliResult result = RunCli({"list", driver, "--json"});

    ASSERT_EQ(result.status, 0) << result.err;
    // Only entry 0 is checked: code is the raw byte, while protocol and writeProtect are its
    // decoding.
    const Json entry = Json::parse(result.out)["entries"][0];
    EXPECT_EQ(entry["code"], c.code);
    EXPECT_EQ(entry["protocol"], c.protocol);
    EXPECT_EQ(entry["writeProtect"], c.writeProtect);
}

// Worked cases: 0x41 and 0xC1 are cbi-fw, but 0x42 stays cb, so bit 6 matters only for kind 1.
// 0x31 stays cbi because bits 4 and 5 are ignored. 0xC1, 0x83 and 0x8F set writeProtect through
// bit 7, and 0x8F is still unknown, like 0x00 and 0x07.
INSTANTIATE_TEST_SUITE_P(
    Cli, JsonProtocolTest,
    ::testing::Values(ProtocolCase{0x01, "cbi", false}, ProtocolCase{0x41, "cbi-fw", false},
                      ProtocolCase{0x04, "initializer", false}, ProtocolCase{0x03, "bulk", false},
                      ProtocolCase{0x02, "cb", false}, ProtocolCase{0x42, "cb", false},
                      ProtocolCase{0x31, "cbi", false}, ProtocolCase{0xC1, "cbi-fw", true},
                      ProtocolCase{0x83, "bulk", true}, ProtocolCase{0x00, "unknown", false},
                      ProtocolCase{0x07, "unknown", false}, ProtocolCase{0x8F, "unknown", true}));

struct PathCase {
    std::string name;
    std::string given;         // relative to the driver's folder, which is the working folder
    std::string shown;         // appended to the folder
    std::string shownWindows;  // the same on Windows
};

// Test lists name a case by its name, not by its bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, TheDriverPathIsShownAbsolute) {
    const PathCase& c = GetParam();
    TempDir dir;
    // The sub folder must exist for "sub/./.." to resolve.
    std::filesystem::create_directory(dir.file("sub"));
    StandardDriver().write(dir.file("KESTRIN.SYS"));
    // Runs from the temporary folder, so each given path is relative to the driver's folder.
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    const CliResult text = RunCli({"list", c.given}, environment);
    const CliResult json = RunCli({"list", c.given, "--json"}, environment);

    // On POSIX, the expected path drops "./" and doubled slashes but keeps "sub/.."; on Windows it
    // is fully resolved.
    const std::string shown = dir.path() + (RunsOnPosix() ? c.shown : c.shownWindows);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "File:     " + shown);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out)["file"], shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, PathTest,
    ::testing::Values(PathCase{"Bare", "KESTRIN.SYS", "/KESTRIN.SYS", "\\KESTRIN.SYS"},
                      PathCase{"DotSlash", "./KESTRIN.SYS", "/KESTRIN.SYS", "\\KESTRIN.SYS"},
                      PathCase{"DoubledSlash", ".//sub/./../KESTRIN.SYS", "/sub/../KESTRIN.SYS",
                               "\\KESTRIN.SYS"}),
    [](const auto& info) { return info.param.name; });

// A path is bytes; JSON must be UTF-8. Quotes and backslashes must survive the escaping.
TEST(ListTest, JsonStaysValidForAnyFileName) {
    if (!RunsOnPosix()) {
        GTEST_SKIP() << "this system's file names cannot hold these bytes";
    }
    TempDir dir;
    // The name holds a quote, a backslash, a tab and the byte 0xFF, which is not valid UTF-8.
    const std::string odd = dir.file("K\"E\\S\tT\xFFRIN.SYS");
    StandardDriver().write(odd);

    const CliResult result = RunCli({"list", odd, "--json"});

    ASSERT_EQ(result.status, 0) << result.err;
    const Json document = Json::parse(result.out);
    // After parsing, the quote, backslash and tab come back unchanged, and 0xFF comes back as the
    // UTF-8 bytes of U+FFFD, the replacement character.
    EXPECT_EQ(document["file"], dir.file("K\"E\\S\tT\xEF\xBF\xBDRIN.SYS"));
    EXPECT_EQ(document["count"], 4);
}

TEST(ListTest, AnOutputThatTakesNothingIsAFailure) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    CliEnvironment environment;
    // The runner gives an output that takes no writes. Both the text and JSON forms must then fail
    // with status 1 and the one message on standard error.
    environment.outputFails = true;

    const CliResult text = RunCli({"list", driver}, environment);
    const CliResult json = RunCli({"list", driver, "--json"}, environment);

    for (const CliResult& result : {text, json}) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "morvex-cli: Can not write to standard output.\n");
    }
}

// After "--" every argument is a name: a driver file called "--vid=" is listed, not taken
// apart as an option with an empty value.
TEST(ListTest, ANameAfterTheDoubleDashIsNeverAnOption) {
    TempDir dir;
    // A driver file literally named "--vid=".
    StandardDriver().write(dir.file("--vid="));
    CliEnvironment environment;
    // Runs from the temporary folder so that the bare name resolves to that file.
    environment.workingDirectory = dir.path();

    const CliResult result = RunCli({"list", "--", "--vid="}, environment);

    EXPECT_EQ(result.status, 0) << result.err;
    // Finding slot 0 of the standard driver in the output shows the name was read as a file, not
    // as an option.
    EXPECT_NE(result.out.find("0  VID_04B4&PID_0001  BULK Only"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace morvex::test

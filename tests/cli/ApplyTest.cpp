// apply end to end: the plan each listing makes for a driver, what reaches the disk, input
// errors, drivers that need no change, several drivers at once, and listings applied back.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// One entry of a listing, as list --json spells it.
struct Want {
    std::string vid;
    std::string pid;
    std::string protocol;
    bool writeProtect = false;
};

// Builds the object that list --json prints, reduced to an "entries" array with exactly the four
// keys per entry, in the order given. An empty vector yields an empty array, which is the listing
// that EmptyFileKeepsEverything applies.
std::string Listing(const std::vector<Want>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const Want& want : entries) {
        list.push_back({{"vid", want.vid},
                        {"pid", want.pid},
                        {"protocol", want.protocol},
                        {"writeProtect", want.writeProtect}});
    }
    return nlohmann::json{{"entries", list}}.dump(2);
}

void WriteText(const std::string& path, const std::string& text) {
    // WriteFileBytes takes raw bytes, so the text is copied into a byte vector unchanged, with no
    // newline added.
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Three entries in a table of six slots, so a listing can fill it: BULK Only, CBI
// write-protected, and CB whose code byte carries a stray firmware bit (0x42).
DriverFixture SmallDriver() {
    // Six slots with three filled leaves room for appends. As
    // AppendsInTheFilesOrderUpToTheLastSlot shows, the plan accepts two of them, at slots 3 and 4,
    // and a third is the capacity conflict.
    return DriverFixture()
        .tableAt(kTableAt)
        .capacity(6)
        .entry(0x04B4, 0x0001, 0x03)
        .entry(0x1234, 0x0002, 0x81)
        .entry(0x0ABC, 0x0010, 0x42);
}

// The listing SmallDriver already matches.
const std::vector<Want> kMatching{
    {"04B4", "0001", "bulk", false}, {"1234", "0002", "cbi", true}, {"0abc", "0010", "cb", false}};

// Both vectors are taken by value, so kMatching and the other constants stay as they are while the
// copy grows.
std::vector<Want> With(std::vector<Want> entries, std::vector<Want> more) {
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// kMatching with entry `index` replaced.
std::vector<Want> Replacing(std::size_t index, Want want) {
    // at() throws for an index past kMatching's three entries instead of writing out of bounds.
    std::vector<Want> entries = kMatching;
    entries.at(index) = std::move(want);
    return entries;
}

// One slot that the plan is expected to write. The code is the whole byte, write-protect bit
// included: for example {4, 0x0001, 0x0002, 0xC1} for kNew2, which is CBI-FW with 0x80 set.
struct SlotWrite {
    int slot;
    std::uint16_t vid;
    std::uint16_t pid;
    std::uint8_t code;
};

// One apply run and what it should do. When writes is empty and count is unset, the expected bytes
// are the driver as written, so the file must come back byte for byte.
struct PlanCase {
    std::string name;
    std::vector<Want> file;
    std::vector<std::string> flags;
    int status;
    // Plan lines come in slot order, with the file's new entries after them in file order.
    // AddChangeAndKeepAtOnce shows this as "~=?+": changed, equal, kept, added.
    std::string marks;    // the first character of each plan line
    std::string summary;  // the last line, after "KESTRIN.SYS: "
    // An empty says checks nothing, because find("") returns 0 on any output.
    std::string says;     // a part of the plan; empty for none
    std::vector<SlotWrite> writes{};
    // The entry count the driver's header should hold afterwards. Unset means the count bytes must
    // not change.
    std::optional<std::uint16_t> count{};
    // A factory rather than a fixture, so a case can name another table layout. SmallDriver is the
    // default.
    std::function<DriverFixture()> driver = SmallDriver;
};

// GoogleTest calls this to print a parameter in failure messages. Printing only the name keeps the
// structs' vectors and functions out of the output.
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyPlanTest : public ::testing::TestWithParam<PlanCase> {};

// The plan's marks and summary, and exactly the planned bytes on disk (none unless status 0
// without --dry-run or --check): each written slot's first five bytes and the count.
TEST_P(ApplyPlanTest, ShowsThePlanAndWritesExactlyIt) {
    const PlanCase& c = GetParam();
    TempDir dir;
    // The fixture is kept because WithSlot and WithCount need its layout (table offset, capacity)
    // to find the bytes they patch.
    const DriverFixture fixture = c.driver();
    const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
    WriteText(dir.file("wanted.json"), Listing(c.file));
    // The expectation starts from the bytes as written and has each planned slot and the count
    // laid over them. Any byte that is not named must therefore stay as it was.
    auto expected = ReadFileBytes(driver);
    for (const SlotWrite& write : c.writes) {
        expected = WithSlot(expected, fixture, write.slot, write.vid, write.pid, write.code);
    }
    if (c.count) {
        expected = WithCount(expected, fixture, *c.count);
    }
    // Relative names are resolved against workingDirectory, which is why the summary line begins
    // with the bare "KESTRIN.SYS".
    std::vector<std::string> args{"apply", "wanted.json", "KESTRIN.SYS"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    const CliResult result = RunCli(args, environment);

    // stderr is streamed into the failure message, so an unexpected status shows the CLI's reason.
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    std::string marks;
    std::string last;
    // The increment clause `last = line` runs after each body. When getline fails, last therefore
    // holds the final line, the summary, and marks holds one character per line, summary included.
    for (std::string line; std::getline(lines, line); last = line) {
        marks += line.substr(0, 1);
    }
    // Drops the summary's own first character. For example, the plan lines "===" plus the summary
    // give marks "===K", and the substring is "===".
    EXPECT_EQ(marks.substr(0, marks.size() - 1), c.marks) << result.out;
    EXPECT_EQ(last, "KESTRIN.SYS: " + c.summary);
    EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
    // Whole-file comparison. For a conflict, --dry-run or --check no writes are listed, so even a
    // rewrite of identical bytes elsewhere would not be caught here, but any change of content
    // would.
    EXPECT_TRUE(ReadFileBytes(driver) == expected);
}

// A full table (count equal to capacity) and a table holding one pair twice.
DriverFixture FullDriver() {
    // Capacity 3 with three entries leaves no slot free. AFullTableStillTakesChanges and
    // AFullTableTakesNoAppend show that a change in place is still written while an append becomes
    // a conflict.
    return DriverFixture()
        .tableAt(kTableAt)
        .capacity(3)
        .entry(0x04B4, 0x0001, 0x03)
        .entry(0x1234, 0x0002, 0x81)
        .entry(0x0ABC, 0x0010, 0x42);
}
DriverFixture HoldsTwice() {
    // Slot 3 repeats slot 0's VID/PID with code 0x01 (CBI). Naming that pair in the file marks
    // both slots "!". Leaving it out keeps both as "?", and the next add then lands at slot 4 with
    // count 5.
    return SmallDriver().entry(0x04B4, 0x0001, 0x01);
}
DriverFixture WithUnknownCode() {
    // A fifth entry at slot 3 whose code the plan shows as protocol unknown. A listing entry with
    // protocol "unknown" matches it as "=" instead of conflicting.
    return SmallDriver().entry(0x0D7D, 0x0100, 0x07);
}

// A plain bulk entry. The expected write is code 0x03 at the first free slot.
const Want kNew1{"0781", "5567", "bulk", false};
// Short hex and an upper-case protocol name, to show padding to VID_0001&PID_0002 and
// case-insensitive names. Write-protected CBI-FW is written as 0xC1.
const Want kNew2{"1", "2", "CBI-FW", true};
// Used only as the third append, the one past what SmallDriver's table takes.
const Want kNew3{"dead", "beef", "initializer", false};

// The statuses shown: any conflict gives 1 and writes nothing, even when other lines are "+" or
// "~". --check with pending changes gives 3, and --dry-run with only "+" lines gives 0. Protocol
// codes seen in the writes are bulk 0x03, cbi 0x01, cb 0x02, initializer 0x04 and cbi-fw 0x41,
// with 0x80 added for write protect. ProtocolChanged writes 0x01 over 0x03 and
// WriteProtectSetIsSaidToBeIrreversible writes 0x82 over 0x42, so a stray bit in the old code is
// not carried over into the new byte.
INSTANTIATE_TEST_SUITE_P(
    Cli, ApplyPlanTest,
    ::testing::Values(
        PlanCase{"Matching",
                 kMatching,
                 {},
                 0,
                 "===",
                 "0 to add, 0 to change, 0 kept, 0 conflicts. No changes.",
                 ""},
        PlanCase{"AppendsInTheFilesOrderUpToTheLastSlot",
                 With(kMatching, {kNew1, kNew2}),
                 {},
                 0,
                 "===++",
                 "2 to add, 0 to change, 0 kept, 0 conflicts",
                 "+ 4  VID_0001&PID_0002  CBI( with F/W download for KVOR-3 )  (Write Protected)",
                 {{3, 0x0781, 0x5567, 0x03}, {4, 0x0001, 0x0002, 0xC1}},
                 5},
        PlanCase{"OneAppendTooMany",
                 With(kMatching, {kNew1, kNew2, kNew3}),
                 {},
                 1,
                 "===++!",
                 "2 to add, 0 to change, 0 kept, 1 conflicts. Nothing written.",
                 "(conflict: capacity exceeded; the table takes 5 entries)"},
        PlanCase{"ProtocolChanged",
                 Replacing(0, {"04b4", "1", "CBI", false}),
                 {},
                 0,
                 "~==",
                 "0 to add, 1 to change, 0 kept, 0 conflicts",
                 "(was BULK Only)",
                 {{0, 0x04B4, 0x0001, 0x01}}},
        PlanCase{"WriteProtectSetIsSaidToBeIrreversible",
                 Replacing(2, {"0ABC", "0010", "cb", true}),
                 {},
                 0,
                 "==~",
                 "0 to add, 1 to change, 0 kept, 0 conflicts",
                 "(Write Protected)  (write-protect set: irreversible)",
                 {{2, 0x0ABC, 0x0010, 0x82}}},
        PlanCase{"ChangeToAWriteProtectedEntry",
                 Replacing(1, {"1234", "0002", "bulk", true}),
                 {},
                 1,
                 "=!=",
                 "0 to add, 0 to change, 0 kept, 1 conflicts. Nothing written.",
                 "(conflict: write-protected as CBI)"},
        PlanCase{"WriteProtectCleared",
                 Replacing(1, {"1234", "0002", "cbi", false}),
                 {},
                 1,
                 "=!=",
                 "0 to add, 0 to change, 0 kept, 1 conflicts. Nothing written.",
                 "(conflict: write-protect cannot be cleared)"},
        PlanCase{"NotInTheFileIsKept",
                 {kMatching[0], kMatching[1]},
                 {},
                 0,
                 "==?",
                 "0 to add, 0 to change, 1 kept, 0 conflicts. No changes.",
                 "? 2  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"},
        PlanCase{"ExactMakesKeptAConflict",
                 {kMatching[0], kMatching[1]},
                 {"--exact"},
                 1,
                 "==!",
                 "0 to add, 0 to change, 0 kept, 1 conflicts. Nothing written.",
                 "(conflict: not in the file; entries cannot be removed)"},
        PlanCase{"EmptyFileKeepsEverything",
                 {},
                 {},
                 0,
                 "???",
                 "0 to add, 0 to change, 3 kept, 0 conflicts. No changes.",
                 ""},
        PlanCase{"AddChangeAndKeepAtOnce",
                 {{"04B4", "0001", "cb", false}, kMatching[1], kNew1},
                 {},
                 0,
                 "~=?+",
                 "1 to add, 1 to change, 1 kept, 0 conflicts",
                 "",
                 {{0, 0x04B4, 0x0001, 0x02}, {3, 0x0781, 0x5567, 0x03}},
                 4},
        PlanCase{"UnknownProtocolCannotBeAdded",
                 With(kMatching, {{"0781", "5567", "unknown", false}}),
                 {},
                 1,
                 "===!",
                 "0 to add, 0 to change, 0 kept, 1 conflicts. Nothing written.",
                 "(conflict: protocol unknown cannot be written)"},
        PlanCase{"UnknownProtocolCannotReplaceAKnownOne",
                 Replacing(0, {"04B4", "0001", "unknown"}),
                 {},
                 1,
                 "!==",
                 "0 to add, 0 to change, 0 kept, 1 conflicts. Nothing written.",
                 "(conflict: protocol unknown cannot be written)"},
        PlanCase{"UnknownMatchesACodeOfNoProtocol",
                 With(kMatching, {{"0D7D", "0100", "unknown"}}),
                 {},
                 0,
                 "====",
                 "0 to add, 0 to change, 0 kept, 0 conflicts. No changes.",
                 "",
                 {},
                 {},
                 WithUnknownCode},
        PlanCase{"APairHeldTwiceIsRefusedWhenNamed",
                 kMatching,
                 {},
                 1,
                 "!==!",
                 "0 to add, 0 to change, 0 kept, 2 conflicts. Nothing written.",
                 "(conflict: the driver holds this VID/PID more than once)",
                 {},
                 {},
                 HoldsTwice},
        PlanCase{"APairHeldTwiceIsKeptWhenNotNamed",
                 {kMatching[1], kMatching[2], kNew1},
                 {},
                 0,
                 "?==?+",
                 "1 to add, 0 to change, 2 kept, 0 conflicts",
                 "",
                 {{4, 0x0781, 0x5567, 0x03}},
                 5,
                 HoldsTwice},
        PlanCase{"AFullTableStillTakesChanges",
                 Replacing(0, {"04B4", "0001", "initializer"}),
                 {},
                 0,
                 "~==",
                 "0 to add, 1 to change, 0 kept, 0 conflicts",
                 "",
                 {{0, 0x04B4, 0x0001, 0x04}},
                 {},
                 FullDriver},
        PlanCase{"AFullTableTakesNoAppend",
                 With(kMatching, {kNew1}),
                 {},
                 1,
                 "===!",
                 "0 to add, 0 to change, 0 kept, 1 conflicts. Nothing written.",
                 "the table takes 2 entries",
                 {},
                 {},
                 FullDriver},
        PlanCase{"DryRunWritesNothing",
                 With(kMatching, {kNew1}),
                 {"--dry-run"},
                 0,
                 "===+",
                 "1 to add, 0 to change, 0 kept, 0 conflicts. Dry run: nothing written.",
                 ""},
        PlanCase{"DryRunWithAConflict",
                 {kMatching[0]},
                 {"--dry-run", "--exact"},
                 1,
                 "=!!",
                 "0 to add, 0 to change, 0 kept, 2 conflicts. Nothing written.",
                 ""},
        PlanCase{"CheckWithChangesPending",
                 Replacing(0, {"04B4", "0001", "cbi"}),
                 {"--check"},
                 3,
                 "~==",
                 "0 to add, 1 to change, 0 kept, 0 conflicts. Changes pending.",
                 ""},
        PlanCase{"CheckMatching",
                 kMatching,
                 {"--check"},
                 0,
                 "===",
                 "0 to add, 0 to change, 0 kept, 0 conflicts. No changes.",
                 ""},
        PlanCase{"CheckWithAConflict",
                 Replacing(1, {"1234", "0002", "cb", true}),
                 {"--check"},
                 1,
                 "=!=",
                 "0 to add, 0 to change, 0 kept, 1 conflicts. Nothing written.",
                 ""}),
    [](const auto& info) { return info.param.name; });

// The lines themselves: the mark, a space, list's line with its columns aligned across the
// plan, and the note after them.
TEST(ApplyPlanText, IsTheMarkAndListsLineWithItsNote) {
    TempDir dir;
    const std::string driver = SmallDriver().write(dir.file("KESTRIN.SYS"));
    // The first entry both changes protocol (BULK Only to CBI) and sets write protect, so its
    // single note joins the two with "; ". Slot 2 is not named and prints as kept, and kNew1 takes
    // slot 3.
    WriteText(dir.file("wanted.json"),
              Listing({{"04B4", "0001", "cbi", true}, kMatching[1], kNew1}));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    // --dry-run, so the exact text can be checked while nothing is written and the status stays 0.
    const CliResult result =
        RunCli({"apply", "wanted.json", "KESTRIN.SYS", "--dry-run"}, environment);

    EXPECT_EQ(result.status, 0);
    // The plan lines are in slot order, with the append last. The protocol column is padded only
    // where a note follows; the kept "?" line ends at its protocol text with no trailing spaces.
    EXPECT_EQ(result.out,
              "~ 0  VID_04B4&PID_0001  CBI                           (Write Protected)  (was BULK "
              "Only; write-protect set: irreversible)\n"
              "= 1  VID_1234&PID_0002  CBI                           (Write Protected)\n"
              "? 2  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"
              "+ 3  VID_0781&PID_5567  BULK Only\n"
              "KESTRIN.SYS: 1 to add, 1 to change, 1 kept, 0 conflicts. Dry run: nothing "
              "written.\n");
}

// One malformed listing and the exact message expected after the file's name on stderr.
struct InputCase {
    std::string name;
    std::string text;  // the listing as given
    std::string says;  // the message after "morvex-cli: apply: wanted.json: "
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyInputErrorTest : public ::testing::TestWithParam<InputCase> {};

// A listing that is not what list --json prints is refused before any driver is opened.
TEST_P(ApplyInputErrorTest, ExitsTwoAndOpensNoDriver) {
    const InputCase& c = GetParam();
    TempDir dir;
    const std::string driver = SmallDriver().write(dir.file("KESTRIN.SYS"));
    // Taken before the run so the final check can show the driver is byte-identical.
    const auto before = ReadFileBytes(driver);
    WriteText(dir.file("wanted.json"), c.text);
    // Routing file access through a FaultyFileSystem lets opens() count every open the CLI makes.
    // Zero proves the listing was rejected before any driver was touched.
    FaultyFileSystem files;
    CliEnvironment environment;
    environment.workingDirectory = dir.path();
    environment.files = &files;

    const CliResult result = RunCli({"apply", "wanted.json", "KESTRIN.SYS"}, environment);

    // Status 2 sets input errors apart from a refused driver, which gives 1.
    EXPECT_EQ(result.status, 2);
    // Nothing reaches stdout, so no partial plan is printed for a bad listing.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "morvex-cli: apply: wanted.json: " + c.says + "\n");
    EXPECT_EQ(files.opens(), 0);
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// An entry of the listing with `fields` (JSON members) in place of the usual four.
std::string OneEntry(const std::string& fields) {
    // The entry under test is always entries[1], after a valid entries[0] for VID 04B4 PID 0001.
    // That is why every per-entry message names entries[1], and why SamePairTwiceByValue ("4b4",
    // "01") collides with entries[0] once both are padded.
    return R"({"entries": [{"vid": "04B4", "pid": "0001", "protocol": "bulk", "writeProtect": false},
                           {)" +
           fields + "}]}";
}

// A valid bulk entry without write protect, to which cases add a "code" key. Code 3 would agree
// with it. 1 is CBI's code, 131 is 0x83 (bulk with the write-protect bit), and 259 is out of byte
// range.
const std::string kFour =
    R"("vid": "0781", "pid": "5567", "protocol": "bulk", "writeProtect": false)";

// The not-JSON messages carry the parser's wording and position. NotJsonAfterAnUnknownKey shows
// that a syntax error is reported instead of the unknown key, so parsing finishes before keys are
// checked. The KeyTwice cases show duplicate keys are refused anywhere in the document, even
// inside the "file" value that is otherwise ignored. VidAsAnObject shows an object value printed
// as {} whatever it holds.
INSTANTIATE_TEST_SUITE_P(
    Cli, ApplyInputErrorTest,
    ::testing::Values(
        InputCase{"Empty", "",
                  "not JSON: parse error at line 1, column 1: syntax error while parsing value - "
                  "unexpected end of input; expected '[', '{', or a literal"},
        InputCase{"NotJson", "entries:",
                  "not JSON: parse error at line 1, column 1: syntax error "
                  "while parsing value - invalid literal; last read: 'e'"},
        InputCase{"Truncated", R"({"entries": [)",
                  "not JSON: parse error at line 1, column 14: syntax error while parsing value "
                  "- unexpected end of input; expected '[', '{', or a literal"},
        InputCase{"AnArray", "[]", "is not a JSON object as list --json prints it"},
        InputCase{"NotJsonAfterAnUnknownKey", R"({"bogus": 1, "entries": [)",
                  "not JSON: parse error at line 1, column 26: syntax error while parsing value "
                  "- unexpected end of input; expected '[', '{', or a literal"},
        InputCase{"NoEntries", R"({"file": "x"})", "has no \"entries\" array"},
        InputCase{"EntriesNotAnArray", R"({"entries": {}})", "has no \"entries\" array"},
        InputCase{"UnknownTopLevelKey", R"({"entries": [], "capacitty": 4})",
                  "\"capacitty\" is not a key of a listing"},
        InputCase{"EntryNotAnObject", R"({"entries": ["0781:5567"]})",
                  "entries[0]: is not an object"},
        InputCase{"TypoInAKey",
                  OneEntry(R"("vid": "1", "pid": "2", "protocol": "cb", "writeprotect": false)"),
                  "entries[1]: \"writeprotect\" is not a key of an entry"},
        InputCase{"MissingVid", OneEntry(R"("pid": "2", "protocol": "cb", "writeProtect": false)"),
                  "entries[1]: \"vid\" is missing"},
        InputCase{"MissingPid", OneEntry(R"("vid": "2", "protocol": "cb", "writeProtect": false)"),
                  "entries[1]: \"pid\" is missing"},
        InputCase{"MissingProtocol", OneEntry(R"("vid": "1", "pid": "2", "writeProtect": false)"),
                  "entries[1]: \"protocol\" is missing"},
        InputCase{"MissingWriteProtect", OneEntry(R"("vid": "1", "pid": "2", "protocol": "cb")"),
                  "entries[1]: \"writeProtect\" is missing"},
        InputCase{
            "FiveDigitVid",
            OneEntry(R"("vid": "10781", "pid": "2", "protocol": "cb", "writeProtect": false)"),
            "entries[1]: vid \"10781\" is not 1 to 4 hexadecimal digits in a string"},
        InputCase{"EmptyPid",
                  OneEntry(R"("vid": "1", "pid": "", "protocol": "cb", "writeProtect": false)"),
                  "entries[1]: pid \"\" is not 1 to 4 hexadecimal digits in a string"},
        InputCase{"NotHex",
                  OneEntry(R"("vid": "12G4", "pid": "2", "protocol": "cb", "writeProtect": false)"),
                  "entries[1]: vid \"12G4\" is not 1 to 4 hexadecimal digits in a string"},
        InputCase{"HexPrefix",
                  OneEntry(R"("vid": "1", "pid": "0x2", "protocol": "cb", "writeProtect": false)"),
                  "entries[1]: pid \"0x2\" is not 1 to 4 hexadecimal digits in a string"},
        InputCase{"NumericVid",
                  OneEntry(R"("vid": 1921, "pid": "2", "protocol": "cb", "writeProtect": false)"),
                  "entries[1]: vid 1921 is not 1 to 4 hexadecimal digits in a string"},
        InputCase{"UnknownProtocolName",
                  OneEntry(R"("vid": "1", "pid": "2", "protocol": "scsi", "writeProtect": false)"),
                  "entries[1]: protocol \"scsi\" is not cbi, cbi-fw, initializer, bulk, cb, or "
                  "unknown"},
        InputCase{"ProtocolAsNumber",
                  OneEntry(R"("vid": "1", "pid": "2", "protocol": 3, "writeProtect": false)"),
                  "entries[1]: protocol 3 is not cbi, cbi-fw, initializer, bulk, cb, or unknown"},
        InputCase{"WriteProtectAsText",
                  OneEntry(R"("vid": "1", "pid": "2", "protocol": "cb", "writeProtect": "false")"),
                  "entries[1]: writeProtect \"false\" is not true or false"},
        InputCase{"WriteProtectAsNumber",
                  OneEntry(R"("vid": "1", "pid": "2", "protocol": "cb", "writeProtect": 0)"),
                  "entries[1]: writeProtect 0 is not true or false"},
        InputCase{"CodeOfAnotherProtocol", OneEntry(kFour + R"(, "code": 1)"),
                  "entries[1]: code 1 is not what protocol and writeProtect say"},
        InputCase{"CodeWithAnotherWriteProtect", OneEntry(kFour + R"(, "code": 131)"),
                  "entries[1]: code 131 is not what protocol and writeProtect say"},
        InputCase{"CodeTooLarge", OneEntry(kFour + R"(, "code": 259)"),
                  "entries[1]: code 259 is not a number from 0 to 255"},
        InputCase{"CodeAsText", OneEntry(kFour + R"(, "code": "3")"),
                  "entries[1]: code \"3\" is not a number from 0 to 255"},
        InputCase{"SamePairTwiceByValue",
                  OneEntry(R"("vid": "4b4", "pid": "01", "protocol": "cb", "writeProtect": false)"),
                  "entries[1]: VID_04B4&PID_0001 is in the file twice (also entries[0])"},
        InputCase{"KeyTwiceInAnEntry", OneEntry(kFour + R"(, "protocol": "cb")"),
                  "the key \"protocol\" is given twice in one object"},
        InputCase{"KeyTwiceInAnIgnoredValue", R"({"file": {"a": 1, "a": 2}, "entries": []})",
                  "the key \"a\" is given twice in one object"},
        InputCase{
            "VidAsAnObject",
            OneEntry(R"("vid": {"v": 1}, "pid": "2", "protocol": "cb", "writeProtect": false)"),
            "entries[1]: vid {} is not 1 to 4 hexadecimal digits in a string"},
        InputCase{"KeyTwiceAtTheTop", R"({"entries": [], "entries": []})",
                  "the key \"entries\" is given twice in one object"}),
    [](const auto& info) { return info.param.name; });

// Keys that list --json prints besides the four are information: any value passes, and a
// code that agrees with the entry too.
TEST(ApplyInput, TakesListsInformationKeysAndAnyCase) {
    TempDir dir;
    const std::string driver = SmallDriver().write(dir.file("KESTRIN.SYS"));
    WriteText(dir.file("wanted.json"), R"({"file": "C:\\OTHER\\KESTRIN.SYS", "tableOffset": 0,
        "capacity": 99, "count": "many", "entries": [
        {"slot": 7, "vid": "04b4", "pid": "1", "code": 3, "protocol": "BULK",
         "writeProtect": false, "vendorName": null, "productName": "Stick"},
        {"vid": "1234", "pid": "0002", "code": 129, "protocol": "Cbi", "writeProtect": true},
        {"vid": "ABC", "pid": "10", "code": 2, "protocol": "cb", "writeProtect": false}]})");
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    const CliResult result = RunCli({"apply", "wanted.json", "KESTRIN.SYS"}, environment);

    // stderr in the failure message shows which key or value was refused.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("KESTRIN.SYS: 0 to add, 0 to change, 0 kept, 0 conflicts. No "
                              "changes.\n"),
              std::string::npos)
        << result.out;
}

TEST(ApplyInput, AFileThatCannotBeReadIsAnInputError) {
    TempDir dir;
    const std::string driver = SmallDriver().write(dir.file("KESTRIN.SYS"));
    // A directory with a .json name exists but cannot be read as a file. It must give the same
    // error as a missing file.
    std::filesystem::create_directory(dir.file("folder.json"));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();
    // Each name is copied into a std::string, so the concatenation in the message check below
    // works on a string rather than a C string.
    for (const std::string file : {"missing.json", "folder.json"}) {
        SCOPED_TRACE(file);
        const CliResult result = RunCli({"apply", file, "KESTRIN.SYS"}, environment);
        EXPECT_EQ(result.status, 2);
        // Status 2 and this message, with no parse attempted, for both a missing file and a
        // directory.
        EXPECT_EQ(result.err, "morvex-cli: apply: " + file + " cannot be read\n");
    }
}

// A matching driver is only read: its bytes and its modification time stay, and no open for
// writing is even tried (one that would fail goes unnoticed).
TEST(ApplyIdempotence, AMatchingDriverIsNotOpenedForWriting) {
    for (const auto& [name, listing] :
         {std::pair<std::string, std::vector<Want>>{"matching", kMatching},
          {"kept entries only", {kMatching[2]}}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string driver = SmallDriver().write(dir.file("KESTRIN.SYS"));
        const auto before = ReadFileBytes(driver);
        // Setting the modification time a day back makes any rewrite, even of identical bytes,
        // show as a different time in the exact comparison at the end.
        const auto earlier = std::filesystem::last_write_time(driver) - std::chrono::hours(24);
        std::filesystem::last_write_time(driver, earlier);
        WriteText(dir.file("wanted.json"), Listing(listing));
        FaultyFileSystem files;
        // Any open in read-write mode for an existing file would fail. A successful run, with
        // struck() at 0 and the time unchanged, therefore shows no such open was made.
        files.Inject(Fault::openFails, OpenMode::readWriteExisting);
        CliEnvironment environment;
        environment.workingDirectory = dir.path();
        environment.files = &files;

        const CliResult result = RunCli({"apply", "wanted.json", "KESTRIN.SYS"}, environment);

        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(". No changes.\n"), std::string::npos) << result.out;
        EXPECT_EQ(files.struck(), 0);
        EXPECT_TRUE(ReadFileBytes(driver) == before);
        EXPECT_EQ(std::filesystem::last_write_time(driver), earlier);
    }
}

// Read-only drivers: one that matches is fine, one that needs a change is refused and kept.
TEST(ApplyIdempotence, AReadOnlyDriverMattersOnlyWhenSomethingChanges) {
    // Both the test user's normal rights and a run without write access are tried. The
    // expectations are the same in both, so only whether a change is needed decides the outcome.
    for (const bool withoutWriteAccess : {false, true}) {
        SCOPED_TRACE(withoutWriteAccess ? "without write access" : "as the tests' user");
        TempDir dir;
        const std::string matching = SmallDriver().write(dir.file("MATCHING.SYS"));
        const std::string behind = SmallDriver().write(dir.file("BEHIND.SYS"));
        const auto before = ReadFileBytes(behind);
        MakeReadOnly(dir.path(), matching);
        MakeReadOnly(dir.path(), behind);
        // Absolute paths throughout, so this test needs no workingDirectory.
        const std::string wanted = dir.file("wanted.json");
        CliEnvironment environment;
        environment.withoutWriteAccess = withoutWriteAccess;

        // The same listing file is rewritten between the two runs. Each RunCli reads it when
        // called, so the first run sees kMatching and the second sees kNew1 added.
        WriteText(wanted, Listing(kMatching));
        const CliResult same = RunCli({"apply", wanted, matching}, environment);
        WriteText(wanted, Listing(With(kMatching, {kNew1})));
        const CliResult add = RunCli({"apply", wanted, behind}, environment);

        EXPECT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(same.err, "");
        EXPECT_EQ(add.status, 1);
        // The refusal names the driver path as given and leaves BEHIND.SYS byte-identical.
        EXPECT_EQ(add.err, "morvex-cli: " + behind + ": Can not update driver's image.\n");
        EXPECT_TRUE(ReadFileBytes(behind) == before);
    }
}

// Each driver on its own: one that cannot be read, one with a conflict and one that only
// needs an add; the add is written, the others are untouched, the worst status wins.
TEST(ApplySeveralDrivers, ARefusalStopsNeitherTheOthersNorWritesItsOwn) {
    TempDir dir;
    const DriverFixture fixture = SmallDriver();
    const std::string behind = fixture.write(dir.file("BEHIND.SYS"));
    // One entry, 04B4/0001 with code 0x83: bulk, but write-protected. The file wants it
    // unprotected, which is the one conflict. Its other three entries are adds, giving "3 to add
    // ... 1 conflicts".
    const std::string conflicting = DriverFixture()
                                        .tableAt(kTableAt)
                                        .capacity(6)
                                        .entry(0x04B4, 0x0001, 0x83)
                                        .write(dir.file("CONFLICT.SYS"));
    const auto conflictingBefore = ReadFileBytes(conflicting);
    const auto behindBefore = ReadFileBytes(behind);
    WriteText(dir.file("wanted.json"), Listing(With(kMatching, {kNew1})));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    // Drivers are handled in the order given. The unreadable MISSING.SYS comes between the others,
    // and BEHIND.SYS is named with "./" to show the summary echoes each path as written.
    const CliResult result = RunCli(
        {"apply", "wanted.json", "CONFLICT.SYS", "MISSING.SYS", "./BEHIND.SYS"}, environment);

    // The worst of the three outcomes: the unreadable driver and the conflict each give 1, while
    // the applied add alone would give 0.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: MISSING.SYS: Can not read driver's image.\n");
    // The leading "\n" makes the match start a line, so it cannot match inside a longer path.
    EXPECT_NE(result.out.find("\nCONFLICT.SYS: 3 to add, 0 to change, 0 kept, 1 conflicts. "
                              "Nothing written.\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\n./BEHIND.SYS: 1 to add, 0 to change, 0 kept, 0 conflicts\n"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(ReadFileBytes(conflicting) == conflictingBefore);
    // BEHIND.SYS must get exactly kNew1 at slot 3 (code 0x03) and count 4. The conflicting driver
    // is not written at all, not even its adds.
    EXPECT_TRUE(ReadFileBytes(behind) ==
                WithCount(WithSlot(behindBefore, fixture, 3, 0x0781, 0x5567, 0x03), fixture, 4));
}

struct WorstCase {
    std::string name;
    // An empty inner vector makes a driver with an empty table. Against kMatching it needs three
    // adds and no conflict.
    std::vector<std::vector<Want>> drivers;  // each driver made to hold these entries
    std::vector<std::string> flags;
    int status;
};

void PrintTo(const WorstCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyWorstStatusTest : public ::testing::TestWithParam<WorstCase> {};

// The file wants kMatching; each driver holds its own entries.
TEST_P(ApplyWorstStatusTest, WinsInTheOrderRefusedPendingDone) {
    const WorstCase& c = GetParam();
    TempDir dir;
    WriteText(dir.file("wanted.json"), Listing(kMatching));
    std::vector<std::string> args{"apply", dir.file("wanted.json")};
    for (std::size_t i = 0; i < c.drivers.size(); ++i) {
        DriverFixture fixture = DriverFixture().tableAt(kTableAt).capacity(6);
        for (const Want& want : c.drivers[i]) {
            // Only the protocols used here are mapped. Anything besides "bulk" or "cbi" becomes
            // cb's 0x02, and 0x80 is added for write protect, as in the plan cases' writes.
            const std::uint8_t code = want.protocol == "bulk"  ? 0x03
                                      : want.protocol == "cbi" ? 0x01
                                                               : 0x02;
            // stoul with base 16 reads the listing's hex strings. The casts narrow to the
            // fixture's field widths.
            fixture.entry(static_cast<std::uint16_t>(std::stoul(want.vid, nullptr, 16)),
                          static_cast<std::uint16_t>(std::stoul(want.pid, nullptr, 16)),
                          static_cast<std::uint8_t>(code | (want.writeProtect ? 0x80 : 0)));
        }
        // dir.file gives absolute paths, so RunCli runs without a working directory. Drivers are
        // named D0.SYS, D1.SYS and so on, in case order.
        args.push_back(fixture.write(dir.file("D" + std::to_string(i) + ".SYS")));
    }
    args.insert(args.end(), c.flags.begin(), c.flags.end());

    EXPECT_EQ(RunCli(args).status, c.status);
}

// A driver whose write-protected entry holds another protocol than the file's.
const std::vector<Want> kConflicting = Replacing(1, {"1234", "0002", "cb", true});

// A conflict (1) wins over pending (3), and pending wins over done (0). Under --check an empty
// driver is pending. Without flags an empty driver is applied and counts as done, so
// "AppliedAndDone" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cli, ApplyWorstStatusTest,
    ::testing::Values(
        WorstCase{"CheckPendingBeatsDone", {kMatching, {}}, {"--check"}, 3},
        WorstCase{"CheckConflictBeatsPending", {{}, kConflicting, kMatching}, {"--check"}, 1},
        WorstCase{"CheckAllDone", {kMatching, kMatching}, {"--check"}, 0},
        WorstCase{"DryRunConflictBeatsDone", {kMatching, kConflicting}, {"--dry-run"}, 1},
        WorstCase{"AppliedAndDone", {{}, kMatching}, {}, 0}),
    [](const auto& info) { return info.param.name; });

// --json: one document for the whole call, a plan per driver; the status stays the text's.
TEST(ApplyJson, PrintsOneDocumentWithAPlanPerDriver) {
    TempDir dir;
    const std::string first = SmallDriver().write(dir.file("A.SYS"));
    const std::string second = SmallDriver().write(dir.file("B.SYS"));
    const auto before = ReadFileBytes(second);
    // The file's first entry differs from A's slot 0 in protocol and write protect. Its second
    // matches slot 1, and slot 2 is not named. That gives one change and one kept.
    WriteText(dir.file("wanted.json"), Listing({{"04B4", "0001", "cbi", true}, kMatching[1]}));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    // --check writes nothing, so A reports "pending" rather than done. The missing NONE.SYS still
    // raises the document's status to 1.
    const CliResult result = RunCli(
        {"apply", "wanted.json", "A.SYS", "NONE.SYS", "B.SYS", "--json", "--check"}, environment);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: NONE.SYS: Can not read driver's image.\n");
    const auto document = nlohmann::json::parse(result.out);
    // One element per named driver, in argument order, including the one that could not be read.
    ASSERT_EQ(document["drivers"].size(), 3u);
    EXPECT_EQ(document["status"], 1);
    const auto& a = document["drivers"][0];
    EXPECT_EQ(a["driver"], "A.SYS");
    EXPECT_EQ(a["result"], "pending");
    EXPECT_EQ(a["summary"],
              nlohmann::json({{"add", 0}, {"change", 1}, {"kept", 1}, {"conflicts", 0}}));
    ASSERT_EQ(a["plan"].size(), 3u);
    EXPECT_EQ(a["plan"][0]["mark"], "~");
    // The planned code byte for the change: CBI with write protect, 0x01 | 0x80.
    EXPECT_EQ(a["plan"][0]["code"], 0x81);
    EXPECT_EQ(a["plan"][0]["reason"], "protocolChangedAndWriteProtectSet");
    EXPECT_EQ(a["plan"][0]["was"]["protocol"], "bulk");
    EXPECT_EQ(a["plan"][2]["mark"], "?");
    const auto& none = document["drivers"][1];
    // An unreadable driver carries its own status and error text without the "morvex-cli:" prefix,
    // and a null plan.
    EXPECT_EQ(none["status"], 1);
    EXPECT_EQ(none["error"], "Can not read driver's image.");
    EXPECT_TRUE(none["plan"].is_null());
    EXPECT_EQ(document["drivers"][2]["driver"], "B.SYS");
    // --check leaves B.SYS as it was, though its plan has the same pending change as A.
    EXPECT_TRUE(ReadFileBytes(second) == before);
}

// A plan that cannot be shown is not carried out.
TEST(ApplyOutput, NothingIsWrittenWhenThePlanCannotBeShown) {
    TempDir dir;
    const std::string driver = SmallDriver().write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    WriteText(dir.file("wanted.json"), Listing(With(kMatching, {kNew1})));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();
    // Makes writing to standard output fail, so the plan cannot be printed.
    environment.outputFails = true;

    const CliResult result = RunCli({"apply", "wanted.json", "KESTRIN.SYS"}, environment);

    // The output failure is reported against the driver being handled, and the add that was
    // planned is not written.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: KESTRIN.SYS: Can not write to standard output.\n");
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// Every protocol with and without write protect, codes of no protocol and codes with stray
// bits among them: a driver's own listing applies back as "No changes.", through standard
// input, with or without names.
TEST(ApplyRoundTrip, ADriversOwnListingAppliesBackUnchanged) {
    // 24 slots for the 20 entries below, in a file of kLongFile bytes.
    DriverFixture fixture = DriverFixture().size(kLongFile).tableAt(kTableAt).capacity(24);
    // Each kind is used with and without 0x80, giving PIDs 1 to 20 under VID 0781. This covers
    // every protocol, codes the listing shows as unknown, and codes with extra bits set.
    const std::uint8_t kinds[] = {0x01, 0x41, 0x04, 0x03, 0x02, 0x00, 0x07, 0x42, 0x31, 0x4F};
    std::uint16_t pid = 1;
    for (const std::uint8_t kind : kinds) {
        for (const std::uint8_t protect : {0x00, 0x80}) {
            fixture.entry(0x0781, pid++, static_cast<std::uint8_t>(kind | protect));
        }
    }
    for (const bool names : {false, true}) {
        SCOPED_TRACE(names ? "with names" : "without names");
        TempDir dir;
        const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
        const auto before = ReadFileBytes(driver);
        CliEnvironment environment;
        // A snippet in usb.ids format naming vendor 0781 and its product 0001. With --names, the
        // listing then carries names that apply must accept as information keys.
        environment.usbIds = "0781  SanDisk Corp.\n\t0001  Cruzer\n";
        std::vector<std::string> list{"list", driver, "--json"};
        if (names) {
            list.push_back("--names");
        }
        const CliResult listed = RunCli(list, environment);
        ASSERT_EQ(listed.status, 0) << listed.err;
        // "-" below makes apply read the listing from this standard input.
        environment.standardInput = listed.out;

        const CliResult applied = RunCli({"apply", "-", driver}, environment);

        EXPECT_EQ(applied.status, 0) << applied.err;
        EXPECT_EQ(applied.err, "");
        // Searching back from size() - 2 skips the final newline, so the substring is the whole
        // last line, the summary.
        EXPECT_EQ(applied.out.substr(applied.out.rfind('\n', applied.out.size() - 2) + 1),
                  driver + ": 0 to add, 0 to change, 0 kept, 0 conflicts. No changes.\n");
        EXPECT_TRUE(ReadFileBytes(driver) == before);
    }
}

// Dump, apply to an empty driver, dump again: the same entries, in the same order, with the
// standard code bytes and the new driver's own bytes 5-7.
TEST(ApplyRoundTrip, AListingMakesAnotherDriverListTheSame) {
    TempDir dir;
    DriverFixture source = DriverFixture().tableAt(kTableAt).capacity(16);
    std::uint16_t pid = 1;
    // Standard codes only, with and without 0x80. This is why the listing applied elsewhere can
    // reproduce the same code bytes.
    for (const std::uint8_t code : {0x01, 0x41, 0x04, 0x03, 0x02, 0x81, 0xC1, 0x84, 0x83, 0x82}) {
        source.entry(0x0781, pid++, code);
    }
    const std::string from = source.write(dir.file("FROM.SYS"));
    // A different table offset and capacity, and no entries. All ten entries must be appended, in
    // the listing's order.
    const std::string to = DriverFixture().tableAt(0x300).capacity(12).write(dir.file("TO.SYS"));
    CliEnvironment environment;
    environment.standardInput = RunCli({"list", from, "--json"}).out;

    const CliResult applied = RunCli({"apply", "-", to}, environment);

    EXPECT_EQ(applied.status, 0) << applied.err;
    // Comparing only "entries" leaves out keys such as the file name and table offset, which
    // differ between the two drivers.
    const auto fromList = nlohmann::json::parse(RunCli({"list", from, "--json"}).out)["entries"];
    const auto toList = nlohmann::json::parse(RunCli({"list", to, "--json"}).out)["entries"];
    EXPECT_EQ(toList, fromList);
    environment.standardInput = RunCli({"list", to, "--json"}).out;
    // The copy's own listing applied back to the source is also accepted with status 0.
    EXPECT_EQ(RunCli({"apply", "-", from}, environment).status, 0);
}

}  // namespace
}  // namespace morvex::test

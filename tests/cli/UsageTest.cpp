// The command line itself: usage errors exit 2 with one line and touch nothing; help and
// --version exit 0.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

struct UsageCase {
    std::string name;
    std::vector<std::string> args;  // "{driver}" is replaced
    std::string says;               // a part of the message
    std::function<DriverFixture()> driver = StandardDriver;
};

// Test lists name a case by its name, not by its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// Builds the standard (or the case's own) driver file in a fresh temporary folder, runs the
// command line against it and checks five things. The exit status is 2, standard output is empty
// and standard error is one line starting with "morvex-cli: ". That line holds the case's text,
// and the driver file is byte for byte as before.
TEST_P(UsageErrorTest, ExitsTwoWithOneLineAndWritesNothing) {
    const UsageCase& c = GetParam();
    TempDir dir;
    // write() puts the fixture's bytes at the given path and returns the path the command lines
    // use.
    const std::string driver = c.driver().write(dir.file("KESTRIN.SYS"));
    // The bytes are taken before the run so the last check can show that a usage error leaves the
    // file untouched.
    const auto before = ReadFileBytes(driver);

    // Expand gets both the driver path and the temporary folder, so a case can name either one as
    // "{driver}" or "{dir}".
    const CliResult result = RunCli(Expand(c.args, driver, dir.path()));

    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // rfind with a start of 0 can only match at index 0, so this is a starts-with check on the
    // prefix.
    EXPECT_EQ(result.err.rfind("morvex-cli: ", 0), 0u) << result.err;
    // Exactly one '\n' means one line, and it also means the line ends with a newline.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // Only a part of the message is matched, so a case pins down what names the fault (the option,
    // the slot, the command), not the whole wording.
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// kIds is a valid --vid/--pid pair, and kEntry also adds --protocol, making a complete add entry.
const std::vector<std::string> kIds{"--vid", "1", "--pid", "2"};
const std::vector<std::string> kEntry{"--vid", "1", "--pid", "2", "--protocol", "bulk"};

// Both vectors are taken by value, so the shared kIds and kEntry are never changed. For example,
// With({"add", "{driver}"}, kIds) gives add {driver} --vid 1 --pid 2.
std::vector<std::string> With(std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The name generator makes each case's name its test name, so names must stay unique and made of
// letters and digits. VidTwice puts kIds after its own --vid 3, so --vid comes twice. The
// SlotPastTheCount message expects the standard fixture to hold entries at slots 0 to 3.
// SlotOfAnEmptyTable expects a default DriverFixture to give a table with no entries.
// SlotBeyondAnyNumber checks that a slot too large for any integer is still reported as text.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageErrorTest,
    ::testing::Values(
        UsageCase{"NoCommand",
                  {},
                  "A command is required: list, add, update, report, find, devices or apply"},
        UsageCase{"UnknownCommand", {"remove", "{driver}"}, "remove"},
        UsageCase{"UnknownOption", {"list", "{driver}", "--bogus"}, "--bogus"},
        UsageCase{"MissingDriver", {"list"}, "DRIVER"},
        UsageCase{"ExtraArgument", {"list", "{driver}", "more"}, "more"},
        UsageCase{"JsonIsForList", With({"add", "{driver}", "--json"}, kEntry), "--json"},
        UsageCase{
            "AddWithoutVid", {"add", "{driver}", "--pid", "1", "--protocol", "bulk"}, "--vid"},
        UsageCase{"AddWithoutProtocol", With({"add", "{driver}"}, kIds), "--protocol"},
        UsageCase{"VidWithoutValue",
                  {"add", "{driver}", "--protocol", "cb", "--pid", "1", "--vid"},
                  "--vid"},
        UsageCase{"VidTwice", With({"add", "{driver}", "--vid", "3", "--protocol", "cb"}, kIds),
                  "--vid"},
        UsageCase{"UnknownProtocolListsTheNames",
                  With({"add", "{driver}", "--protocol", "scsi"}, kIds),
                  "cbi,cbi-fw,initializer,bulk,cb"},
        UsageCase{"UpdateUnknownProtocol",
                  {"update", "{driver}", "0", "--protocol", "BULK-ONLY"},
                  "cbi,cbi-fw,initializer,bulk,cb"},
        UsageCase{"SlotNotANumber", {"update", "{driver}", "one", "--vid", "1"}, "SLOT"},
        UsageCase{"SlotWithASign", {"update", "{driver}", "+1", "--vid", "1"}, "SLOT"},
        UsageCase{"SlotNegative", {"update", "{driver}", "-1", "--vid", "1"}, "-1"},
        UsageCase{"SlotMissing", {"update", "{driver}", "--vid", "1"}, "SLOT"},
        UsageCase{"SlotPastTheCount",
                  {"update", "{driver}", "4", "--vid", "1"},
                  "SLOT 4 is not in use in the table; its entries are at SLOT 0 to 3"},
        UsageCase{"SlotBeyondAnyNumber",
                  {"update", "{driver}", "99999999999999999999", "--vid", "1"},
                  "SLOT 99999999999999999999 is not in use"},
        UsageCase{"SlotOfAnEmptyTable",
                  {"update", "{driver}", "0", "--vid", "1"},
                  "SLOT 0 is not in use in the table; it has no entries",
                  [] { return DriverFixture(); }},
        // An empty value after '=' is the empty text: it never takes the next argument.
        UsageCase{"EmptyProtocolAfterTheEquals",
                  {"update", "{driver}", "0", "--protocol=", "--dry-run"},
                  "--protocol"},
        UsageCase{"ReportWithoutOutput", {"report", "{driver}"}, "OUTPUT"},
        UsageCase{"ApplyWithoutDriver", {"apply", "{dir}/wanted.json"}, "DRIVER"},
        UsageCase{"ApplyUnknownOption", {"apply", "-", "{driver}", "--force"}, "--force"}),
    [](const auto& info) { return info.param.name; });

// says lists texts that must each appear somewhere in the help. Their order is not checked.
struct HelpCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> says;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

// Help is not an error: it goes to standard output with status 0, and nothing goes to standard
// error.
TEST_P(HelpTest, PrintsToStandardOutputAndExitsZero) {
    const CliResult result = RunCli(GetParam().args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const auto& text : GetParam().says) {
        EXPECT_NE(result.out.find(text), std::string::npos) << text << " in\n" << result.out;
    }
}

// Add asks with -h rather than --help, so the short form is covered once as well.
INSTANTIATE_TEST_SUITE_P(
    Cli, HelpTest,
    ::testing::Values(
        HelpCase{"Program",
                 {"--help"},
                 {"Usage: morvex-cli", "list", "add", "update", "report", "devices", "apply",
                  "--version", "Exit status", "3 apply --check found changes pending"}},
        HelpCase{"Apply",
                 {"apply", "--help"},
                 {"Usage: morvex-cli apply", "FILE", "DRIVER", "--dry-run", "--check", "--exact",
                  "--json", "3 with --check, changes pending", "order 2, 1, 3, 0"}},
        HelpCase{"List",
                 {"list", "--help"},
                 {"Usage: morvex-cli list", "DRIVER", "--json", "--names", "usb.ids"}},
        HelpCase{"Add",
                 {"add", "-h"},
                 {"Usage: morvex-cli add", "--vid", "--pid", "--protocol", "cbi-fw",
                  "--write-protect", "--dry-run", "--device", "VID:PID"}},
        HelpCase{"Devices",
                 {"devices", "--help"},
                 {"Usage: morvex-cli devices", "--json", "attached USB mass-storage devices"}},
        HelpCase{
            "Update",
            {"update", "--help"},
            {"Usage: morvex-cli update", "SLOT", "--vid", "--pid", "--protocol", "--write-protect",
             "--dry-run", "with none given the entry is applied as it", "nothing after =)"}},
        HelpCase{"Report", {"report", "--help"}, {"Usage: morvex-cli report", "OUTPUT"}}),
    [](const auto& info) { return info.param.name; });

TEST(VersionTest, PrintsTheProgramAndItsVersion) {
    const CliResult result = RunCli({"--version"});
    EXPECT_EQ(result.status, 0);
    // The whole output is compared, including the newline, so any change to the version text
    // breaks this test.
    EXPECT_EQ(result.out, "morvex-cli 1.0.0.1\n");
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace morvex::test

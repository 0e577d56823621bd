// Every refusal end to end: its one line on stderr, exit status 1, nothing on stdout and the
// driver left byte for byte as it was.
#include <functional>

#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// A driver of kLongFile bytes built with tableAt(std::nullopt); each command case that loads it
// expects "Invalid driver's image.", which differs from the unreadable-file message the
// missing-file cases expect.
DriverFixture NoTable() {
    return DriverFixture().size(kLongFile).tableAt(std::nullopt);
}
// Capacity 4 with 3 entries: the program fills a table only to capacity - 1.
DriverFixture OneShortOfCapacity() {
    // Each of the three entries has the same VID and PID (1/1, 2/2, 3/3), and kAddBulk adds VID 1
    // with PID 2, which matches none of them. So only the slot rule can refuse the add.
    return DriverFixture()
        .capacity(4)
        .entry(0x0001, 0x0001, 0x03)
        .entry(0x0002, 0x0002, 0x03)
        .entry(0x0003, 0x0003, 0x03);
}
// Count equals capacity (2 of 2). Like OneShortOfCapacity it must give "Maximum entry over.", so
// both the full table and the table one short of full are refused.
DriverFixture Full() {
    return DriverFixture().capacity(2).entry(0x0001, 0x0001, 0x03).entry(0x0002, 0x0002, 0x03);
}
// A count above the capacity: the header does not describe the slots.
DriverFixture Inconsistent() {
    // Only list uses this fixture. No entries are added, so only the count disagrees with the
    // slots.
    return DriverFixture().capacity(2).count(3);
}

// One refusal scenario. The driver is a factory, so each run builds and writes its own fixture and
// no case can change another's bytes.
struct MessageCase {
    std::string name;
    std::function<DriverFixture()> driver;
    std::vector<std::string> args;  // "{driver}" and "{dir}" are replaced
    // The refusal text alone. The test adds the "morvex-cli: " prefix and the single trailing
    // newline before comparing.
    std::string message;
};

// Test lists name a case by its name, not by its bytes.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, RefusesWithTheDialogsTextAndStatusOne) {
    const MessageCase& c = GetParam();
    TempDir dir;
    // The fixture is written even for cases that name {dir}/NONE.SYS or {dir}. That gives the
    // unchanged-bytes check at the end a real file to compare.
    const std::string driver = c.driver().write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);

    // Expand puts the written path in place of "{driver}" and the temp folder in place of "{dir}"
    // in the case's words.
    const CliResult result = RunCli(Expand(c.args, driver, dir.path()));

    EXPECT_EQ(result.status, 1);
    // Exact equality means the refusal must be the only line on stderr. A second message or a
    // missing newline fails.
    EXPECT_EQ(result.err, "morvex-cli: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    // This holds for dry runs and refused edits alike. The file must match its snapshot byte for
    // byte.
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// Options that pass every option-level check (hex VID 1, PID 2, a known protocol). When they are
// used, the refusal must come from the driver's table.
const std::vector<std::string> kAddBulk{"--vid", "1", "--pid", "2", "--protocol", "bulk"};

// Takes the options by value and inserts "add" and "{driver}" in front. For example, Add(kAddBulk)
// gives {"add", "{driver}", "--vid", "1", "--pid", "2", "--protocol", "bulk"}.
std::vector<std::string> Add(std::vector<std::string> options) {
    options.insert(options.begin(), {"add", "{driver}"});
    return options;
}

// The order of the rules is pinned by cases that break two rules at once. SlotCheckedBeforeHex
// pairs a full table with VID "12G4" and expects the slot message.
// WriteProtectedBeforeTheOtherRules pairs slot 1 with VID "xyz" and expects the write-protect
// message. The closing lambda names each test after its case, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cli, MessageTest,
    ::testing::Values(
        // The file.
        MessageCase{"ListMissingFile",
                    StandardDriver,
                    {"list", "{dir}/NONE.SYS"},
                    "Can not read driver's image."},
        MessageCase{"AddMissingFile",
                    StandardDriver,
                    {"add", "{dir}/NONE.SYS", "--vid", "1", "--pid", "2", "--protocol", "cb"},
                    "Can not read driver's image."},
        MessageCase{
            "ListAFolder", StandardDriver, {"list", "{dir}"}, "Can not read driver's image."},
        MessageCase{
            "ListNoTable", NoTable, {"list", "{driver}", "--json"}, "Invalid driver's image."},
        MessageCase{"AddNoTable", NoTable, Add(kAddBulk), "Invalid driver's image."},
        MessageCase{"UpdateNoTable",
                    NoTable,
                    {"update", "{driver}", "0", "--vid", "1"},
                    "Invalid driver's image."},
        MessageCase{
            "ReportNoTable", NoTable, {"report", "{driver}", "-"}, "Invalid driver's image."},
        MessageCase{"ListInconsistentHeader",
                    Inconsistent,
                    {"list", "{driver}"},
                    "Invalid driver's image."},
        // The table's rules, in the dialog's order: slot, VID, PID, protocol, duplicates.
        MessageCase{"AddOneShortOfCapacity", OneShortOfCapacity, Add(kAddBulk),
                    "Maximum entry over."},
        MessageCase{"AddToAFullTable", Full, Add(kAddBulk), "Maximum entry over."},
        MessageCase{"SlotCheckedBeforeHex", Full,
                    Add({"--vid", "12G4", "--pid", "2", "--protocol", "bulk"}),
                    "Maximum entry over."},
        MessageCase{"DryRunRefusesAlike", OneShortOfCapacity,
                    Add({"--vid", "9", "--pid", "9", "--protocol", "bulk", "--dry-run"}),
                    "Maximum entry over."},
        MessageCase{"VidNotHex", StandardDriver,
                    Add({"--vid", "12G4", "--pid", "2", "--protocol", "bulk"}),
                    "Invalid hex string."},
        MessageCase{"VidWithPrefix", StandardDriver,
                    Add({"--vid", "0x12", "--pid", "2", "--protocol", "bulk"}),
                    "Invalid hex string."},
        MessageCase{"PidWithSpace", StandardDriver,
                    Add({"--vid", "1", "--pid", " 12", "--protocol", "bulk"}),
                    "Invalid hex string."},
        MessageCase{"VidLongerThanTheField", StandardDriver,
                    Add({"--vid", "10001", "--pid", "2", "--protocol", "bulk"}),
                    "Invalid hex string."},
        MessageCase{"UpdatePidLongerThanTheField",
                    StandardDriver,
                    {"update", "{driver}", "0", "--pid", "00001"},
                    "Invalid hex string."},
        MessageCase{"UpdatePidNotHex",
                    StandardDriver,
                    {"update", "{driver}", "0", "--pid", "xyz"},
                    "Invalid hex string."},
        MessageCase{"HexCheckedBeforeProtocol",
                    StandardDriver,
                    {"update", "{driver}", "2", "--vid=-1"},
                    "Invalid hex string."},
        MessageCase{"UpdateUnknownKindKeepsNoProtocol",
                    StandardDriver,
                    {"update", "{driver}", "2", "--vid", "1"},
                    "Invalid protocol type."},
        MessageCase{"UpdateKindZeroKeepsNoProtocol",
                    [] { return StandardDriver().entry(0x5555, 0x5555, 0x00); },
                    {"update", "{driver}", "4", "--write-protect"},
                    "Invalid protocol type."},
        MessageCase{"AddDuplicate", StandardDriver,
                    Add({"--vid", "04b4", "--pid", "1", "--protocol", "cbi"}),
                    "The same VID/PID is already exist."},
        MessageCase{"UpdateToAnotherEntrysPair",
                    StandardDriver,
                    {"update", "{driver}", "3", "--vid", "04B4", "--pid", "0001"},
                    "The same VID/PID is already exist."},
        MessageCase{"TwinEntriesCannotBeReappliedUnchanged",
                    [] { return StandardDriver().entry(0x04B4, 0x0001, 0x01); },
                    {"update", "{driver}", "4", "--protocol", "cbi"},
                    "The same VID/PID is already exist."},
        // With no field option the entry is applied as it stands, and judged the same way.
        MessageCase{"UpdateWithNoFieldOfUnknownKind",
                    StandardDriver,
                    {"update", "{driver}", "2"},
                    "Invalid protocol type."},
        MessageCase{"UpdateWithNoFieldOfATwin",
                    [] { return StandardDriver().entry(0x04B4, 0x0001, 0x01); },
                    {"update", "{driver}", "0"},
                    "The same VID/PID is already exist."},
        MessageCase{"UpdateWithNoFieldOfAWriteProtectedEntry",
                    StandardDriver,
                    {"update", "{driver}", "1"},
                    "The entry is write-protected."},
        MessageCase{"UpdateWriteProtectedEntry",
                    StandardDriver,
                    {"update", "{driver}", "1", "--vid", "1"},
                    "The entry is write-protected."},
        MessageCase{"WriteProtectedBeforeTheOtherRules",
                    StandardDriver,
                    {"update", "{driver}", "1", "--vid", "xyz", "--write-protect"},
                    "The entry is write-protected."},
        MessageCase{"WriteProtectedInADryRun",
                    StandardDriver,
                    {"update", "{driver}", "1", "--protocol", "bulk", "--dry-run"},
                    "The entry is write-protected."},
        // The report.
        MessageCase{"ReportIntoAMissingFolder",
                    StandardDriver,
                    {"report", "{driver}", "{dir}/none/report.txt"},
                    "Text-out failure."},
        MessageCase{"ReportOntoAFolder",
                    StandardDriver,
                    {"report", "{driver}", "{dir}"},
                    "Text-out failure."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test

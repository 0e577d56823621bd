// add and update end to end: the bytes on disk afterwards, the printed entry, the dry runs,
// and read-only drivers and reports.

#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// One successful add or update: the arguments, the slot expected to change and the VID, PID and
// code byte it must then hold, whether the entry count grows, and the exact line printed.
struct EditCase {
    std::string name;
    std::vector<std::string> args;  // "{driver}" stands for the driver's path
    int slot;
    std::uint16_t vid;
    std::uint16_t pid;
    std::uint8_t code;
    // True for an add, whose expected file then also carries the count raised from 4 to 5.
    bool added;
    // The exact stdout line; in the cases below, the codes with 0x80 set (0x83 and 0xC1) are the
    // ones printed with the Write Protected suffix.
    std::string line;
};

// Test lists name a case by its name, not by its bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class EditBytesTest : public ::testing::TestWithParam<EditCase> {};

// Only the slot's first five bytes and, for an add, the count may change; the file keeps its
// length and its tail past 65,536.
TEST_P(EditBytesTest, ChangesOnlyTheSlotAndTheCount) {
    const EditCase& c = GetParam();
    TempDir dir;
    const DriverFixture fixture = StandardDriver();
    const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);

    // Expand puts the file's path in place of {driver} and the temp directory's path in place of
    // {dir}, so the relative-spelling case reaches the same file through another path.
    const CliResult result = RunCli(Expand(c.args, driver, dir.path()));

    // Streaming the error text onto the status check puts the CLI's message in the test log when
    // the command fails.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.line);
    // Expected bytes are built from the pre-run snapshot, so any byte the command touches outside
    // the slot or the count makes the final comparison fail.
    auto expected = WithSlot(before, fixture, c.slot, c.vid, c.pid, c.code);
    if (c.added) {
        // StandardDriver holds four entries, so an add lands in slot 4 and the count goes from 4
        // to 5.
        expected = WithCount(expected, fixture, 5);
    }
    const auto after = ReadFileBytes(driver);
    // The length is asserted first, so a truncated or grown file fails with a size message and
    // stops before the byte comparison.
    ASSERT_EQ(after.size(), kLongFile);
    // Compared with == inside EXPECT_TRUE, so a mismatch reports only that the contents differ,
    // not where.
    EXPECT_TRUE(after == expected);
}

// Code bytes used below: bulk 0x03, CBI 0x01, CB 0x02, Initializer 0x04; --write-protect adds 0x80
// (0x03 becomes 0x83), and CBI-FW with it gives 0xC1. An empty id, given as "" or after =, is
// 0x0000; short hex is zero-padded (1a to 0x001A); hex letters and protocol names are accepted in
// either case. Slot 3 starts with code 0x42, which any update of it rewrites as 0x02.
INSTANTIATE_TEST_SUITE_P(
    Cli, EditBytesTest,
    ::testing::Values(
        EditCase{"AddShortHexAndEmptyPid",
                 {"add", "{driver}", "--vid", "1a", "--pid", "", "--protocol", "bulk"},
                 4,
                 0x001A,
                 0x0000,
                 0x03,
                 true,
                 "4  VID_001A&PID_0000  BULK Only\n"},
        EditCase{"AddWriteProtectedFirmware",
                 {"add", "{driver}", "--vid", "ab", "--pid", "FFFF", "--protocol", "CBI-FW",
                  "--write-protect"},
                 4,
                 0x00AB,
                 0xFFFF,
                 0xC1,
                 true,
                 "4  VID_00AB&PID_FFFF  CBI( with F/W download for KVOR-3 )  (Write Protected)\n"},
        EditCase{"AddInitializer",
                 {"add", "{driver}", "--protocol", "Initializer", "--vid", "0781", "--pid", "5567"},
                 4,
                 0x0781,
                 0x5567,
                 0x04,
                 true,
                 "4  VID_0781&PID_5567  Initializer for KVOR-3\n"},
        EditCase{"AddNonInterrupt",
                 {"add", "{driver}", "--vid", "dead", "--pid", "BeEf", "--protocol", "cb"},
                 4,
                 0xDEAD,
                 0xBEEF,
                 0x02,
                 true,
                 "4  VID_DEAD&PID_BEEF  CB( Non Interrupt Endpoint )\n"},
        EditCase{"AddCbi",
                 {"add", "{driver}", "--vid", "1", "--pid", "2", "--protocol", "CBI"},
                 4,
                 0x0001,
                 0x0002,
                 0x01,
                 true,
                 "4  VID_0001&PID_0002  CBI\n"},
        EditCase{"UpdateVidKeepsTheRest",
                 {"update", "{driver}", "0", "--vid", "0781"},
                 0,
                 0x0781,
                 0x0001,
                 0x03,
                 false,
                 "0  VID_0781&PID_0001  BULK Only\n"},
        EditCase{"UpdateProtocolOnly",
                 {"update", "{driver}", "0", "--protocol", "cbi"},
                 0,
                 0x04B4,
                 0x0001,
                 0x01,
                 false,
                 "0  VID_04B4&PID_0001  CBI\n"},
        EditCase{"UpdateEmptyVidIsZero",
                 {"update", "{driver}", "0", "--vid", ""},
                 0,
                 0x0000,
                 0x0001,
                 0x03,
                 false,
                 "0  VID_0000&PID_0001  BULK Only\n"},
        EditCase{"UpdateWriteProtect",
                 {"update", "{driver}", "0", "--write-protect"},
                 0,
                 0x04B4,
                 0x0001,
                 0x83,
                 false,
                 "0  VID_04B4&PID_0001  BULK Only  (Write Protected)\n"},
        EditCase{"UpdateNormalisesAStrayFirmwareBit",
                 {"update", "{driver}", "3", "--pid", "9"},
                 3,
                 0x0ABC,
                 0x0009,
                 0x02,
                 false,
                 "3  VID_0ABC&PID_0009  CB( Non Interrupt Endpoint )\n"},
        EditCase{"UpdateToItsOwnPairIsNoDuplicate",
                 {"update", "{driver}", "3", "--vid", "0abc", "--pid", "0010", "--protocol", "cb"},
                 3,
                 0x0ABC,
                 0x0010,
                 0x02,
                 false,
                 "3  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"},
        EditCase{"UpdateUnknownKindWithProtocol",
                 {"update", "{driver}", "2", "--protocol", "INITIALIZER"},
                 2,
                 0x0D7D,
                 0x0100,
                 0x04,
                 false,
                 "2  VID_0D7D&PID_0100  Initializer for KVOR-3\n"},
        EditCase{"UpdateWithNoFieldReappliesTheEntry",
                 {"update", "{driver}", "3"},
                 3,
                 0x0ABC,
                 0x0010,
                 0x02,
                 false,
                 "3  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"},
        EditCase{"AddEmptyIdsAfterTheEquals",
                 {"add", "{driver}", "--vid=", "--pid=", "--protocol", "bulk"},
                 4,
                 0x0000,
                 0x0000,
                 0x03,
                 true,
                 "4  VID_0000&PID_0000  BULK Only\n"},
        EditCase{"UpdateEmptyPidAfterTheEqualsBeforeAFlag",
                 {"update", "{driver}", "0", "--pid=", "--write-protect"},
                 0,
                 0x04B4,
                 0x0000,
                 0x83,
                 false,
                 "0  VID_04B4&PID_0000  BULK Only  (Write Protected)\n"},
        EditCase{"UpdateThroughARelativeSpelling",
                 {"update", "{dir}/./KESTRIN.SYS", "0", "--pid", "1234"},
                 0,
                 0x04B4,
                 0x1234,
                 0x03,
                 false,
                 "0  VID_04B4&PID_1234  BULK Only\n"}),
    [](const auto& info) { return info.param.name; });

// Slot 4 lies past the count of four, so it is free even though its bytes read FFFF, FFFF and
// 0x80; the add must overwrite all of them and store code 0x03, not 0x83.
TEST(EditTest, AddTakesAFreeSlotWhoseStaleCodeByteSaysWriteProtected) {
    TempDir dir;
    const DriverFixture fixture = StandardDriver().slot(4, 0xFFFF, 0xFFFF, 0x80);
    const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);

    const CliResult result =
        RunCli({"add", driver, "--vid", "1", "--pid", "2", "--protocol", "bulk"});

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(ReadFileBytes(driver) ==
                WithCount(WithSlot(before, fixture, 4, 1, 2, 0x03), fixture, 5));
}

// A table built at capacity 2 with both slots filled leaves no room for an add, but an update of
// slot 1 to CB still rewrites its code to 0x02; the count stays as it was, hence no WithCount.
TEST(EditTest, AFullTableStillHasItsEntriesUpdated) {
    TempDir dir;
    const DriverFixture fixture = DriverFixture()
                                      .size(kLongFile)
                                      .tableAt(kTableAt)
                                      .capacity(2)
                                      .entry(0x0001, 0x0001, 0x03)
                                      .entry(0x0002, 0x0002, 0x03);
    const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);

    const CliResult result = RunCli({"update", driver, "1", "--protocol", "cb"});

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(ReadFileBytes(driver) == WithSlot(before, fixture, 1, 2, 2, 0x02));
}

// The entry line goes out before the save: an output that cannot take it stops the edit.
TEST(EditTest, AnOutputThatTakesNothingLeavesTheDriverAlone) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    CliEnvironment environment;
    // Standard output refuses every write; the add must then fail with status 1 and leave the
    // driver byte for byte as before.
    environment.outputFails = true;

    const CliResult result =
        RunCli({"add", driver, "--vid", "1", "--pid", "2", "--protocol", "bulk"}, environment);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: Can not write to standard output.\n");
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// A dry-run command and the full stdout it must produce.
struct DryRunCase {
    std::string name;
    std::vector<std::string> args;
    std::string out;  // "{driver}" stands for the driver's path
};

void PrintTo(const DryRunCase& c, std::ostream* os) {
    *os << c.name;
}

class DryRunTest : public ::testing::TestWithParam<DryRunCase> {};

// Offsets follow the table comment below: slot 4 starts at 0x4E2 + 8 * 4 = 0x502 and its five
// bytes end at 0x506; slot 3 starts at 0x4E2 + 24 = 0x4FA. Values are little-endian, so VID 0x001A
// shows as 1A 00 and the count 4 as 04 00.
TEST_P(DryRunTest, ShowsTheBytesASaveWouldWriteAndWritesNothing) {
    const DryRunCase& c = GetParam();
    TempDir dir;
    // Slot 4 zeroed so the old bytes of an add are known.
    const std::string driver = StandardDriver().slot(4, 0, 0, 0).write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);

    // In the cases below, a slot is listed even when its old and new bytes are equal, and an
    // update naming no field still rewrites code 0x42 as 0x02.
    const CliResult result = RunCli(Expand(c.args, driver, dir.path()));

    EXPECT_EQ(result.status, 0) << result.err;
    // The expected text holds {driver} too, so it goes through Expand as a one-element list and
    // that element is compared.
    EXPECT_EQ(result.out, Expand({c.out}, driver, dir.path()).front());
    // Whatever the command prints, the file must stay unchanged.
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// Table at 1234 = 0x4D2: the count at 0x4E0, slot i at 0x4E2 + 8 i.
INSTANTIATE_TEST_SUITE_P(
    Cli, DryRunTest,
    ::testing::Values(
        DryRunCase{
            "Add",
            {"add", "{driver}", "--vid", "1a", "--pid", "", "--protocol", "bulk", "--dry-run"},
            "4  VID_001A&PID_0000  BULK Only\n"
            "Dry run, nothing written to {driver}. A save would write:\n"
            "  slot 4, bytes 0x00000502-0x00000506: 00 00 00 00 00 -> 1A 00 00 00 03\n"
            "  count, bytes 0x000004E0-0x000004E1: 04 00 -> 05 00\n"},
        DryRunCase{"Update",
                   {"update", "--dry-run", "{driver}", "3", "--pid", "9"},
                   "3  VID_0ABC&PID_0009  CB( Non Interrupt Endpoint )\n"
                   "Dry run, nothing written to {driver}. A save would write:\n"
                   "  slot 3, bytes 0x000004FA-0x000004FE: BC 0A 10 00 42 -> BC 0A 09 00 02\n"},
        DryRunCase{"UpdateWithNoField",
                   {"update", "{driver}", "3", "--dry-run"},
                   "3  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"
                   "Dry run, nothing written to {driver}. A save would write:\n"
                   "  slot 3, bytes 0x000004FA-0x000004FE: BC 0A 10 00 42 -> BC 0A 10 00 02\n"},
        DryRunCase{"UpdateToTheSameBytes",
                   {"update", "{driver}", "0", "--protocol", "bulk", "--dry-run"},
                   "0  VID_04B4&PID_0001  BULK Only\n"
                   "Dry run, nothing written to {driver}. A save would write:\n"
                   "  slot 0, bytes 0x000004E2-0x000004E6: B4 04 01 00 03 -> B4 04 01 00 03\n"}),
    [](const auto& info) { return info.param.name; });

// A command run against a read-only driver, with the status and exact error text it must end with.
struct ReadOnlyCase {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string err;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadOnlyDriverTest : public ::testing::TestWithParam<ReadOnlyCase> {};

// A driver (and an earlier report) of mode 0444: the table's rules speak first, then the save.
// Run as the tests' own user (root in CI, whom the system would let write) and as one without
// write access: both are refused alike.
TEST_P(ReadOnlyDriverTest, IsRefusedAtTheSaveAndKeptAsItWas) {
    const ReadOnlyCase& c = GetParam();
    // Each case runs twice, first as the tests' own user and then with write access taken away;
    // both passes must give the same result.
    for (const bool withoutWriteAccess : {false, true}) {
        SCOPED_TRACE(withoutWriteAccess ? "without write access" : "as the tests' user");
        // A fresh temp directory per pass, so the first pass leaves no files or modes behind for
        // the second.
        TempDir dir;
        const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
        const auto before = ReadFileBytes(driver);
        const std::string report = dir.file("old.txt");
        const std::vector<std::uint8_t> earlier{'o', 'l', 'd'};
        // A three-byte report file that exists before the run, so the report case meets an
        // existing read-only file instead of creating one.
        WriteFileBytes(report, earlier);
        // Both files are made read-only only after they are written, since writing them afterwards
        // would itself be refused.
        MakeReadOnly(dir.path(), report);
        MakeReadOnly(dir.path(), driver);

        CliEnvironment environment;
        environment.withoutWriteAccess = withoutWriteAccess;
        const CliResult result = RunCli(Expand(c.args, driver, dir.path()), environment);

        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        // Output is checked only for refused runs; the successful dry run and list print their own
        // text, which these cases do not fix.
        if (c.status != 0) {
            EXPECT_EQ(result.out, "");
        }
        // In every case, refused or not, neither file may change.
        EXPECT_TRUE(ReadFileBytes(driver) == before);
        EXPECT_TRUE(ReadFileBytes(report) == earlier);
    }
}

// RulesFirst: the hex digit G is rejected before any save, so the message is the hex error, not
// the update one. The dry run and the list succeed since neither writes. The report fails with
// Text-out failure and leaves old.txt as it was.
INSTANTIATE_TEST_SUITE_P(
    Cli, ReadOnlyDriverTest,
    ::testing::Values(
        ReadOnlyCase{"Add",
                     {"add", "{driver}", "--vid", "1", "--pid", "2", "--protocol", "bulk"},
                     1,
                     "morvex-cli: Can not update driver's image.\n"},
        ReadOnlyCase{"Update",
                     {"update", "{driver}", "0", "--vid", "1"},
                     1,
                     "morvex-cli: Can not update driver's image.\n"},
        ReadOnlyCase{"RulesFirst",
                     {"add", "{driver}", "--vid", "12G4", "--pid", "2", "--protocol", "bulk"},
                     1,
                     "morvex-cli: Invalid hex string.\n"},
        ReadOnlyCase{
            "DryRunNeedsNoWriteAccess",
            {"add", "{driver}", "--vid", "1", "--pid", "2", "--protocol", "bulk", "--dry-run"},
            0,
            ""},
        ReadOnlyCase{"ListNeedsNoWriteAccess", {"list", "{driver}"}, 0, ""},
        ReadOnlyCase{"ReportOverAReadOnlyFile",
                     {"report", "{driver}", "{dir}/old.txt"},
                     1,
                     "morvex-cli: Text-out failure.\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test

// morvex-cli's saves cut off by a power failure at every moment: each state the driver could
// be left in holds the old table, the new one, or one that counts only complete entries.
#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/PowerCut.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// A free slot's last three bytes, which an add leaves as the driver shipped them.
constexpr std::array<std::uint8_t, 3> kFreeSlotRest{0, 0, 0};

struct CliSaveCase {
    std::string name;
    std::vector<std::string> args;  // "{driver}" stands for the driver's path
    DriverFixture expected;         // the driver as the command must leave it
};

void PrintTo(const CliSaveCase& c, std::ostream* os) {
    *os << c.name;
}

class CliPowerCut : public ::testing::TestWithParam<CliSaveCase> {};

TEST_P(CliPowerCut, LeavesTheOldTableTheNewOneOrOnlyCompleteEntries) {
    TempDir dir;
    const std::string driver = SectorSplitDriver().write(dir.file("KESTRIN.SYS"));
    PowerCutFileSystem files;
    CliEnvironment environment;
    environment.files = &files;

    const CliResult result =
        RunCliInProcess(Expand(GetParam().args, driver, dir.path()), environment);

    ASSERT_EQ(result.status, 0) << result.err;
    const auto after = ReadFileBytes(driver);
    ASSERT_TRUE(after == GetParam().expected.bytes()) << "the command left other bytes";
    const PowerCutSummary summary = SimulatePowerCuts(files, driver, after);
    EXPECT_TRUE(summary.broken.empty()) << ::testing::PrintToString(summary.broken);
    EXPECT_TRUE(summary.tornSlots.empty());
    EXPECT_GE(summary.Count(StateVerdict::oldTable), 1);
    EXPECT_GE(summary.Count(StateVerdict::newTable), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliPowerCut,
    ::testing::Values(CliSaveCase{"Add",
                                  {"add", "{driver}", "--vid", "0781", "--pid", "5567",
                                   "--protocol", "bulk"},
                                  SectorSplitDriver().entry(0x0781, 0x5567, 0x03, kFreeSlotRest)},
                      CliSaveCase{"Update",
                                  {"update", "{driver}", "2", "--vid", "0bda", "--pid", "0109",
                                   "--protocol", "cbi-fw"},
                                  SectorSplitDriver().slot(2, 0x0BDA, 0x0109, 0x41)},
                      CliSaveCase{"WriteProtect",
                                  {"update", "{driver}", "0", "--write-protect"},
                                  SectorSplitDriver().slot(0, 0x04B4, 0x0001, 0x83)},
                      CliSaveCase{"AddWriteProtected",
                                  {"add", "{driver}", "--vid", "05dc", "--pid", "a400",
                                   "--protocol", "cbi", "--write-protect"},
                                  SectorSplitDriver().entry(0x05DC, 0xA400, 0x81, kFreeSlotRest)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test

// The commands over a file layer that fails at each step in turn: a clear one-line refusal
// with status 1, or status 0 for a file that holds exactly what was asked, and never a byte
// of the driver other than its old or its new value.
#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "image/DriverImage.h"
#include "report/TextReport.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// 16 KiB transfers: a load takes several reads and a save several writes, so each fault can
// strike at several steps.
constexpr std::size_t kChunk = 16384;
constexpr int kMaxSteps = 40;
constexpr std::size_t kImageSize = 65536;

class AddFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(AddFaultTest, RefusesInOneLineOrSavesExactly) {
    const Fault fault = GetParam();
    const DriverFixture fixture = StandardDriver();
    const auto before = fixture.bytes();
    const auto edited = WithCount(WithSlot(before, fixture, 4, 0x0781, 0x5567, 0x03), fixture, 5);
    int nth = 1;
    for (; nth <= kMaxSteps; ++nth) {
        SCOPED_TRACE(::testing::Message() << FaultName(fault) << " at step " << nth);
        TempDir dir;
        const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
        FaultyFileSystem files;
        files.LimitTransfers(kChunk);
        // The subject is each step's failure, not durability: real syncs would take seconds.
        files.SkipSync();
        files.Inject(fault, std::nullopt, nth);
        CliEnvironment environment;
        environment.files = &files;

        const CliResult result = RunCli(
            {"add", driver, "--vid", "0781", "--pid", "5567", "--protocol", "bulk"}, environment);

        const auto after = ReadFileBytes(driver);
        ASSERT_EQ(after.size(), kLongFile);
        if (result.status == 0) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, "4  VID_0781&PID_5567  BULK Only\n");
            EXPECT_TRUE(after == edited) << "status 0 for a file that does not hold the edit";
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_TRUE(result.err == "morvex-cli: Can not read driver's image.\n" ||
                        result.err == "morvex-cli: Can not update driver's image.\n")
                << result.err;
            for (std::size_t i = 0; i < after.size(); ++i) {
                ASSERT_TRUE(after[i] == before[i] || (i < kImageSize && after[i] == edited[i]))
                    << "stray byte at " << i;
            }
        }
        if (files.struck() == 0) {
            EXPECT_EQ(result.status, 0);
            break;
        }
    }
    ASSERT_LE(nth, kMaxSteps) << "the fault kept striking";
    EXPECT_GT(nth, 1) << "the fault never struck";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, AddFaultTest, ::testing::ValuesIn(kEveryFault),
                         FaultCaseName());

class ReportFaultTest : public ::testing::TestWithParam<Fault> {};

// The report file, failing at each step: "Text-out failure." or the whole report, and the
// driver untouched either way.
TEST_P(ReportFaultTest, IsATextOutFailureOrTheWholeReport) {
    const Fault fault = GetParam();
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    DriverImage image;
    ASSERT_EQ(image.AllocateBuffer(), BufferOutcome::ready);
    ASSERT_EQ(image.Load(driver), LoadOutcome::loaded);
    const std::string expected = TextReport::FormatReport(image, driver);
    const auto before = ReadFileBytes(driver);
    int nth = 1;
    for (; nth <= kMaxSteps; ++nth) {
        SCOPED_TRACE(::testing::Message() << FaultName(fault) << " at step " << nth);
        const std::string report = dir.file("report" + std::to_string(nth) + ".txt");
        FaultyFileSystem files;
        files.LimitTransfers(64);
        files.SkipSync();
        files.Inject(fault, OpenMode::createOrReplace, nth);
        CliEnvironment environment;
        environment.files = &files;

        const CliResult result = RunCli({"report", driver, report}, environment);

        if (result.status == 0) {
            EXPECT_EQ(result.err, "");
            const auto bytes = ReadFileBytes(report);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "morvex-cli: Text-out failure.\n");
        }
        EXPECT_EQ(result.out, "");
        if (files.struck() == 0) {
            EXPECT_EQ(result.status, 0);
            break;
        }
        EXPECT_EQ(result.status, 1) << "the fault struck and the report was called written";
        EXPECT_TRUE(ReadFileBytes(driver) == before);
    }
    ASSERT_LE(nth, kMaxSteps) << "the fault kept striking";
}

// Every step of a report, its read-back included: a write the system takes but loses is seen.
INSTANTIATE_TEST_SUITE_P(EveryStep, ReportFaultTest, ::testing::ValuesIn(kEveryFault),
                         FaultCaseName());

}  // namespace
}  // namespace morvex::test

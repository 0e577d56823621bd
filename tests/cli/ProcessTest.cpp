// The built program itself: its main on real streams gives what the in-process runs give, and
// a standard output that takes nothing (a full disk) fails the run.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// The in-process tests stand for the program only if its main adds nothing: the same words
// give the same status and the same bytes on both streams.
TEST(MainTest, RunsTheCommandLineAsTheInProcessTestsDo) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    const std::vector<std::vector<std::string>> runs{
        {"list", driver},
        {"report", driver, "-"},
        {"add", driver, "--vid", "1", "--pid", "2", "--protocol", "bulk", "--dry-run"},
        {"update", driver, "1", "--vid", "1"},
        {"list"},
        {"--version"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args.front() + " (" + std::to_string(args.size()) + " words)");
        const CliResult process = RunCliProcess(args);
        const CliResult inProcess = RunCliInProcess(args);
        EXPECT_EQ(process.status, inProcess.status);
        EXPECT_EQ(process.out, inProcess.out);
        EXPECT_EQ(process.err, inProcess.err);
    }
}

TEST(MainTest, AFullStandardOutputIsAFailure) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    CliEnvironment environment;
    environment.standardOutput = full;

    const CliResult list = RunCliProcess({"list", driver}, environment);
    const CliResult report = RunCliProcess({"report", driver, "-"}, environment);
    const CliResult add = RunCliProcess(
        {"add", driver, "--vid", "1", "--pid", "2", "--protocol", "bulk"}, environment);
    ::close(full);

    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "morvex-cli: Can not write to standard output.\n");
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.err, "morvex-cli: Text-out failure.\n");
    EXPECT_EQ(add.status, 1);
    EXPECT_EQ(add.err, "morvex-cli: Can not write to standard output.\n");
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

}  // namespace
}  // namespace morvex::test

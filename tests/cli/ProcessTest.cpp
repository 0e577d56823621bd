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

// apply reads its listing from the program's real standard input: the driver's own listing,
// a changed one (the change written) and text that is not JSON.
TEST(MainTest, ApplyReadsTheListingFromStandardInput) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    const std::string listing = RunCliProcess({"list", driver, "--json"}).out;
    // Slot 0 becomes CB: its protocol changed, its code (which would contradict it) dropped.
    std::string changed = listing;
    changed.replace(changed.find("\"bulk\""), 6, "\"cb\"");
    changed.erase(changed.find("\"code\": 3,"), 10);
    CliEnvironment environment;
    for (const std::string& input : {listing, changed, std::string("{")}) {
        SCOPED_TRACE(input);
        environment.standardInput = input;
        const CliResult process = RunCliProcess({"apply", "-", driver, "--dry-run"}, environment);
        const CliResult inProcess =
            RunCliInProcess({"apply", "-", driver, "--dry-run"}, environment);
        EXPECT_EQ(process.status, inProcess.status);
        EXPECT_EQ(process.out, inProcess.out);
        EXPECT_EQ(process.err, inProcess.err);
    }
    environment.standardInput = changed;
    const CliResult applied = RunCliProcess({"apply", "-", driver}, environment);
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_NE(RunCliProcess({"list", driver}).out.find("0  VID_04B4&PID_0001  CB( Non Interrupt"),
              std::string::npos);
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

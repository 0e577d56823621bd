// report end to end: the core's report byte for byte, to a file or to standard output, and
// never over the driver itself.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "image/DriverImage.h"
#include "report/TextReport.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// Turns the file's bytes into a string with no newline translation, so CRLF line ends reach the
// comparison unchanged.
std::string FileText(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// What the dialog's "Text out" writes for the driver at `path`, shown as `shownPath`.
std::string CoreReport(const std::string& path, const std::string& shownPath) {
    // The buffer must be allocated before Load. The || stops at the first outcome that is not
    // success and throws, which fails the calling test, so no report is ever formatted from a
    // half-loaded image.
    DriverImage image;
    if (image.AllocateBuffer() != BufferOutcome::ready || image.Load(path) != LoadOutcome::loaded) {
        throw std::runtime_error("the core cannot load " + path);
    }
    // shownPath is the path text the report prints. Most callers pass the driver's path twice; the
    // relative-path test passes the absolute spelling.
    return TextReport::FormatReport(image, shownPath);
}

struct ReportCase {
    std::string name;
    std::function<DriverFixture()> driver;
};

// Test lists name a case by its name, not by its bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, WritesTheCoresReportToAFileAndToStandardOutput) {
    TempDir dir;
    const std::string driver = GetParam().driver().write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    // The expected text comes from the core directly, independent of the command-line program, so
    // the program must reproduce it byte for byte.
    const std::string expected = CoreReport(driver, driver);
    // The expected report must hold CRLF line ends. That lets the file and stdout comparisons also
    // check that the program writes those line ends unchanged.
    ASSERT_NE(expected.find("\r\n"), std::string::npos);

    const CliResult toFile = RunCli({"report", driver, dir.file("report.txt")});
    // "-" sends the report to standard output instead of a file.
    const CliResult toOutput = RunCli({"report", driver, "-"});

    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(FileText(dir.file("report.txt")), expected);
    EXPECT_EQ(toOutput.status, 0) << toOutput.err;
    EXPECT_EQ(toOutput.err, "");
    EXPECT_EQ(toOutput.out, expected);
    // Neither run may touch the driver, even though both read it.
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// Three tables are covered: the standard driver, an empty capacity-3 table, and a single entry
// 0xABCD/0xEF01 with kind 0xC1, the case named LongestLine.
INSTANTIATE_TEST_SUITE_P(
    Cli, ReportTest,
    ::testing::Values(ReportCase{"Standard", StandardDriver},
                      ReportCase{"Empty", [] { return DriverFixture().capacity(3); }},
                      ReportCase{"LongestLine",
                                 [] { return DriverFixture().entry(0xABCD, 0xEF01, 0xC1); }}),
    [](const auto& info) { return info.param.name; });

// The program runs in the temp folder and is given "./KESTRIN.SYS". The report must match the
// core's report formatted with the absolute path dir.file("KESTRIN.SYS").
TEST(ReportFileTest, ARelativeDriverPathIsReportedAbsolute) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    const CliResult result = RunCli({"report", "./KESTRIN.SYS", "-"}, environment);

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, CoreReport(driver, dir.file("KESTRIN.SYS")));
}

TEST(ReportFileTest, ReplacesALongerFileWhole) {
    TempDir dir;
    const std::string driver = DriverFixture().capacity(3).write(dir.file("KESTRIN.SYS"));
    const std::string report = dir.file("report.txt");
    // The temporary ofstream is closed at the end of this statement, so the 5000 '#' bytes are on
    // disk before the run. The file must then equal the report exactly, so old bytes left past its
    // end fail the check.
    std::ofstream(report) << std::string(5000, '#');

    const CliResult result = RunCli({"report", driver, report});

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(FileText(report), CoreReport(driver, driver));
}

// Only the bare word "-" means standard output. Here stdout must stay empty and a file named "-"
// in the working folder must hold the report.
TEST(ReportFileTest, DotSlashDashIsAFileNamedDash) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    CliEnvironment environment;
    environment.workingDirectory = dir.path();

    const CliResult result = RunCli({"report", driver, "./-"}, environment);

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(FileText(dir.file("-")), CoreReport(driver, driver));
}

TEST(ReportFileTest, AnOutputThatTakesNothingIsATextOutFailure) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    CliEnvironment environment;
    // With outputFails set, the report's output takes nothing. Writing to "-" must then end in
    // status 1 with the report's own "Text-out failure." message.
    environment.outputFails = true;

    const CliResult result = RunCli({"report", driver, "-"}, environment);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: Text-out failure.\n");
}

struct SameFileCase {
    std::string name;
    std::string output;  // "{dir}" and "{driver}" are replaced
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportOverDriverTest : public ::testing::TestWithParam<SameFileCase> {};

// The report replaces its file: by any name, the driver is not a report file.
TEST_P(ReportOverDriverTest, IsAUsageErrorAndKeepsTheDriver) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    // create_hard_link without an error_code throws on failure, so every case needs hard links.
    // The symlink call takes an error_code and does not throw.
    std::filesystem::create_hard_link(driver, dir.file("hard.sys"));
    std::error_code noLinks;
    std::filesystem::create_symlink(driver, dir.file("soft.sys"), noLinks);
    // A failed symbolic link skips only the SymbolicLink case. The other spellings still run
    // against the driver.
    if (noLinks && GetParam().name == "SymbolicLink") {
        GTEST_SKIP() << "this system makes no symbolic links: " << noLinks.message();
    }
    const auto before = ReadFileBytes(driver);

    const CliResult result =
        RunCli(Expand({"report", "{driver}", GetParam().output}, driver, dir.path()));

    // Status 2 marks this as a usage error, apart from the status 1 that refusals from the driver
    // or file give.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "morvex-cli: report: OUTPUT is the driver file itself; the report would "
              "overwrite it\n");
    EXPECT_TRUE(ReadFileBytes(driver) == before);
}

// Four ways to name the driver as OUTPUT: its own path, a path with "/./", a hard link and a
// symbolic link. Each must be refused.
INSTANTIATE_TEST_SUITE_P(Cli, ReportOverDriverTest,
                         ::testing::Values(SameFileCase{"SamePath", "{driver}"},
                                           SameFileCase{"OtherSpelling", "{dir}/./KESTRIN.SYS"},
                                           SameFileCase{"HardLink", "{dir}/hard.sys"},
                                           SameFileCase{"SymbolicLink", "{dir}/soft.sys"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test

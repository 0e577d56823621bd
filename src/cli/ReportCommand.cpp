// morvex-cli report: the dialog's "Text out" report, to a file or to standard output.
#include "cli/Commands.h"
#include "cli/DriverSession.h"
#include "cli/Messages.h"
#include "cli/Presentation.h"
#include "image/FileSystem.h"
#include "report/TextReport.h"

namespace morvex::cli {
namespace {

// Implements report. RunReport checks that OUTPUT is neither the driver file nor, after loading,
// the disk image that holds it. It then writes TextReport's text to standard output or through
// TextReport::Write. Only the literal "-" selects standard output; any other value, "./-"
// included, is a file name. The first check runs before loading, so that clash is refused with
// kExitUsage without reading the driver.
constexpr std::string_view kStandardOutput = "-";

}  // namespace

CLI::App* SetupReport(CLI::App& app, ReportOptions& options) {
    CLI::App* command = app.add_subcommand("report", "Write the table's text report to OUTPUT");
    command->footer(
        "The report is the one the dialog's \"Text out\" writes, CR LF line ends included. "
        "An existing OUTPUT is replaced; OUTPUT may not be the driver itself.");
    AddDriverArgument(*command, options.driver, options.volume);
    command
        ->add_option("OUTPUT", options.output,
                     "The report file, or - for standard output (./- for a file named -)")
        ->required()
        ->type_name("");
    return command;
}

int RunReport(const ReportOptions& options, Console& console, FileSystem& files) {
    const auto path = AbsoluteFileName(options.driver);
    if (!path) {
        return console.Fail(kExitRefused, message::Of(LoadOutcome::readFailed));
    }
    const bool toStandardOutput = options.output == kStandardOutput;
    if (!toStandardOutput && NameTheSameFile(*path, options.output)) {
        return console.Fail(kExitUsage,
                            "report: OUTPUT is the driver file itself; the report would "
                            "overwrite it");
    }
    DriverSession session(files);
    session.SetVolume(VolumeNumber(options.volume));
    if (const int status = session.Load(options.driver, Access::look, console);
        status != kExitSuccess) {
        return status;
    }
    // Nor may it be the disk image the driver lies in.
    if (!toStandardOutput && session.file() != *path &&
        NameTheSameFile(session.file(), options.output)) {
        return console.Fail(kExitUsage,
                            "report: OUTPUT is the disk image holding the driver; the report "
                            "would overwrite it");
    }
    if (toStandardOutput) {
        // A failed print is reported with the report's own failure message, not
        // kCannotWriteOutput.
        if (!console.Print(TextReport::FormatReport(session.image(), session.path()))) {
            return console.Fail(kExitRefused, message::Of(ReportOutcome::reportFailed));
        }
        return kExitSuccess;
    }
    // A message is present only for a failed write; no message means the file was written.
    if (const auto message = res::MessageFor(
            TextReport::Write(options.output, session.image(), session.path(), files))) {
        return console.Fail(kExitRefused, *message);
    }
    return kExitSuccess;
}

}  // namespace morvex::cli

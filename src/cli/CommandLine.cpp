// The command line: CLI11 parses it, the chosen command runs, and every parse error becomes
// one "morvex-cli: ..." line with exit status 2.
#include <algorithm>
#include <exception>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "cli/Messages.h"
#include "platform/Paths.h"

namespace morvex::cli {

namespace {

constexpr const char* kDriverHelp =
    "The driver file (KESTRIN.SYS), a disk image holding one, or IMAGE::PATH for the file PATH "
    "inside a disk image";

// --volume, for a driver inside a disk image; a non-number is a usage error.
void AddVolumeOption(CLI::App& command, std::optional<std::string>& volume) {
    command
        .add_option("--volume", volume,
                    "The disk image's volume: 1, 2, ... over its primary partitions in table "
                    "order, then its logical ones (a floppy or an unpartitioned disk is 1)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](const std::string& text) {
                const bool digits = !text.empty() && text.size() <= 18 &&
                                    text.find_first_not_of("0123456789") == std::string::npos;
                return digits ? std::string() : "'" + text + "' is not a volume number";
            },
            "N"));
}

}  // namespace

void AddDriverArgument(CLI::App& command, std::string& driver, std::optional<std::string>& volume) {
    command.add_option("DRIVER", driver, kDriverHelp)->required()->type_name("");
    AddVolumeOption(command, volume);
}

void AddDriverArguments(CLI::App& command, std::vector<std::string>& drivers,
                        std::optional<std::string>& volume) {
    command.add_option("DRIVER", drivers, std::string(kDriverHelp) + "; one or more")
        ->required()
        ->type_name("");
    AddVolumeOption(command, volume);
}

namespace {

// The options whose value may be empty text.
constexpr std::string_view kValueOptions[] = {"--vid=", "--pid=", "--protocol=", "--device="};

// "--vid=" means the empty text, as "--vid ''" does. CLI11 reads an empty value after '=' as
// none and takes the next argument instead ("--vid= --dry-run" would make "--dry-run" the
// vendor ID), so such an argument is handed over as the option and an empty argument. After
// "--" every argument is a name, left as it is.
std::vector<std::string> WithEmptyValuesSpelledOut(int argc, const char* const* argv) {
    std::vector<std::string> args;
    bool namesOnly = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        namesOnly = namesOnly || (i > 0 && arg == "--");
        if (i > 0 && !namesOnly &&
            std::ranges::find(kValueOptions, arg) != std::end(kValueOptions)) {
            args.emplace_back(arg.substr(0, arg.size() - 1));
            args.emplace_back();
        } else {
            args.emplace_back(arg);
        }
    }
    return args;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   FileSystem& files) {
    // The program's own file, whose folder holds usb.ids on Windows; argv[0] need not name it.
    std::string self = platform::ProgramPath();
    if (self.empty() && argc > 0 && argv[0] != nullptr) {
        self = argv[0];
    }
    return RunCommandLine(argc, argv, out, err, files, devices::SystemDeviceSource(self));
}

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   FileSystem& files, const devices::DeviceSource& source) {
    return RunCommandLine(argc, argv, std::cin, out, err, files, source);
}

int RunCommandLine(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                   std::ostream& err, FileSystem& files, const devices::DeviceSource& source) {
    CLI::App app(
        "Lists and edits the USB device table of a KESTRIN.SYS DOS driver, with the "
        "rules of the KESTRIN VID/PID Setup dialog. See morvex-cli(1).",
        "morvex-cli");
    app.set_version_flag("--version", std::string("morvex-cli ") + MORVEX_VERSION);
    // At most one command; none is caught below, so that an unknown word is named as such
    // rather than reported as a missing command.
    app.require_subcommand(0, 1);
    app.footer(
        "Exit status: 0 done; 1 refused by the file or by the table's rules (nothing written); "
        "2 wrong command line or input; 3 apply --check found changes pending. Run "
        "'morvex-cli COMMAND --help' for a command's options.");
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return "morvex-cli: " + std::string(error.what()) + " (run 'morvex-cli --help')\n";
    });

    ListOptions list;
    AddOptions add;
    UpdateOptions update;
    ReportOptions report;
    FindOptions find;
    DevicesOptions devices;
    ApplyOptions apply;
    CLI::App* const listCommand = SetupList(app, list);
    CLI::App* const addCommand = SetupAdd(app, add);
    CLI::App* const updateCommand = SetupUpdate(app, update);
    CLI::App* const reportCommand = SetupReport(app, report);
    CLI::App* const findCommand = SetupFind(app, find);
    CLI::App* const devicesCommand = SetupDevices(app, devices);
    CLI::App* const applyCommand = SetupApply(app, apply);

    const std::vector<std::string> args = WithEmptyValuesSpelledOut(argc, argv);
    std::vector<const char*> argPointers;
    for (const std::string& arg : args) {
        argPointers.push_back(arg.c_str());
    }
    try {
        app.parse(static_cast<int>(argPointers.size()), argPointers.data());
    } catch (const CLI::ParseError& error) {
        // CLI11 has its own codes (105, 106, ...); scripts get one: 2. Help and --version
        // are CLI11's "errors" too, with code 0.
        return app.exit(error, out, err) == 0 ? kExitSuccess : kExitUsage;
    }

    Console console(out, err);
    // The core reports by outcome; what can still throw here (memory, the standard library)
    // ends as one line like every other failure, not as an abort.
    try {
        if (listCommand->parsed()) {
            return RunList(list, console, files, source);
        }
        if (addCommand->parsed()) {
            return RunAdd(add, console, files, source);
        }
        if (updateCommand->parsed()) {
            return RunUpdate(update, console, files);
        }
        if (reportCommand->parsed()) {
            return RunReport(report, console, files);
        }
        if (findCommand->parsed()) {
            return RunFind(find, console, files);
        }
        if (devicesCommand->parsed()) {
            return RunDevices(devices, console, source);
        }
        if (applyCommand->parsed()) {
            return RunApply(apply, in, console, files);
        }
    } catch (const std::bad_alloc&) {
        return console.Fail(kExitRefused, message::Of(BufferOutcome::noMemory));
    } catch (const std::exception& error) {
        return console.Fail(kExitRefused, error.what());
    }
    return console.Fail(kExitUsage,
                        "A command is required: list, add, update, report, find, devices or apply "
                        "(run 'morvex-cli --help')");
}

}  // namespace morvex::cli

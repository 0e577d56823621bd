// The commands of morvex-cli: for each, its options, how it joins the command line, and its
// run function.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/Console.h"
#include "devices/DeviceList.h"
#include "image/FileSystem.h"

namespace morvex::cli {

// The DRIVER argument, with --volume N for a driver inside a disk image (a non-number is a
// usage error).
void AddDriverArgument(CLI::App& command, std::string& driver, std::optional<std::string>& volume);
// The same for a command that takes one or more DRIVER arguments; --volume serves every one.
void AddDriverArguments(CLI::App& command, std::vector<std::string>& drivers,
                        std::optional<std::string>& volume);

struct ListOptions {
    std::string driver;
    std::optional<std::string> volume;  // --volume: digits
    bool json = false;
    bool names = false;
};
CLI::App* SetupList(CLI::App& app, ListOptions& options);
int RunList(const ListOptions& options, Console& console, FileSystem& files,
            const devices::DeviceSource& source);

struct AddOptions {
    std::string driver;
    std::optional<std::string> volume;  // --volume: digits
    std::string vid;
    std::string pid;
    std::string protocol;  // one of the protocol names, as given; empty when not given
    std::string device;    // VID:PID of an attached device, instead of --vid and --pid
    bool writeProtect = false;
    bool dryRun = false;
};
CLI::App* SetupAdd(CLI::App& app, AddOptions& options);
int RunAdd(const AddOptions& options, Console& console, FileSystem& files,
           const devices::DeviceSource& source);

struct UpdateOptions {
    std::string driver;
    std::optional<std::string> volume;  // --volume: digits
    std::string slot;  // decimal digits; the range is known only once the table is read
    std::optional<std::string> vid;
    std::optional<std::string> pid;
    std::optional<std::string> protocol;
    bool writeProtect = false;
    bool dryRun = false;
};
CLI::App* SetupUpdate(CLI::App& app, UpdateOptions& options);
int RunUpdate(const UpdateOptions& options, Console& console, FileSystem& files);

struct ReportOptions {
    std::string driver;
    std::optional<std::string> volume;  // --volume: digits
    std::string output;                 // "-" for standard output
};
CLI::App* SetupReport(CLI::App& app, ReportOptions& options);
int RunReport(const ReportOptions& options, Console& console, FileSystem& files);

struct FindOptions {
    std::string image;
    bool json = false;
};
CLI::App* SetupFind(CLI::App& app, FindOptions& options);
int RunFind(const FindOptions& options, Console& console, FileSystem& files);

struct ApplyOptions {
    std::string file;  // the wanted table, as list --json prints it; "-" for standard input
    std::vector<std::string> drivers;
    std::optional<std::string> volume;  // --volume: digits; for every DRIVER in a disk image
    bool dryRun = false;
    bool check = false;
    bool exact = false;
    bool json = false;
};
CLI::App* SetupApply(CLI::App& app, ApplyOptions& options);
// `in` is read when FILE is "-".
int RunApply(const ApplyOptions& options, std::istream& in, Console& console, FileSystem& files);

struct DevicesOptions {
    bool json = false;
};
CLI::App* SetupDevices(CLI::App& app, DevicesOptions& options);
int RunDevices(const DevicesOptions& options, Console& console,
               const devices::DeviceSource& source);

// Parses the command line, runs the chosen command on `files` and returns the exit status.
// main passes the system's streams and file layer; tests pass string streams and, where a
// step should fail, a file layer that fails it, and their own devices and usb.ids.
int RunCommandLine(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                   std::ostream& err, FileSystem& files, const devices::DeviceSource& source);
// The same reading the process's standard input.
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   FileSystem& files, const devices::DeviceSource& source);
// The same with the system's devices and usb.ids.
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   FileSystem& files);

}  // namespace morvex::cli

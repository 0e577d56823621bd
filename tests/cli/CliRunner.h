// Runs morvex-cli's command line for the tests: in this process on string streams by default,
// and as the built program in a child process (POSIX) for what only a process can show.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/AttachedDevice.h"

namespace morvex {
class FileSystem;
}  // namespace morvex

namespace morvex::test {

struct CliResult {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;
    std::string err;
};

struct CliEnvironment {
    std::string workingDirectory;  // empty: the test's own
    // A descriptor to write to instead of the captured output: the program runs in a child
    // process (POSIX).
    int standardOutput = -1;
    // Run as a user who may read but not write files that only root may write (when the
    // tests run as root, who may write anything): a child process on POSIX; on Windows the
    // read-only mark that MakeReadOnly sets holds for every user.
    bool withoutWriteAccess = false;
    // The file layer the commands use in this process; null for the system's. A fault layer
    // makes a chosen step fail.
    FileSystem* files = nullptr;
    // Standard output takes nothing, as a full disk or a closed pipe would not.
    bool outputFails = false;
    // What the commands read as standard input; nothing at all when unset.
    std::optional<std::string> standardInput;
    // The attached devices the commands see (without names: those come from usb.ids); unset
    // for the system's.
    std::optional<std::vector<devices::AttachedDevice>> devices;
    // Why the system could not be asked for its devices, as a failing lister says it; it
    // then lists none.
    std::optional<std::string> devicesFailure;
    // The text of the usb.ids the commands read, written to a file for the run; unset for the
    // system's copy. An empty text is a file without names.
    std::optional<std::string> usbIds;
};

// One run of the command line: in this process, unless `environment` asks for what only a
// child process has (standardOutput, withoutWriteAccess on POSIX).
CliResult RunCli(const std::vector<std::string>& args, const CliEnvironment& environment = {});

// RunCommandLine in this process, on string streams.
CliResult RunCliInProcess(const std::vector<std::string>& args,
                          const CliEnvironment& environment = {});

// Whether the tests run on POSIX, where a file name is any bytes but '/' and zero and ".." is
// read through links; on Windows names hold only certain characters and ".." is read by name.
bool RunsOnPosix();

// The built morvex-cli in a child process, with its own main and streams (POSIX only, like
// everything below).
CliResult RunCliProcess(const std::vector<std::string>& args,
                        const CliEnvironment& environment = {});

// One run of morvex-cli in a child process, started at construction.
class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& args, const CliEnvironment& environment = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Waits for the end and collects the status and both outputs.
    CliResult Wait();

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

// How another program holds a file: as another copy of morvex-cli (or DOSBox-X) does, as
// QEMU holds an image it runs (an OFD fcntl read lock on bytes 100-101, which flock() does
// not see), or with an OFD fcntl write lock on every byte.
enum class LockKind { flock, qemu, ofdWholeFile };

// A forked child that holds `path` locked until destroyed.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path, LockKind kind = LockKind::flock);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

  private:
    pid_t m_pid = -1;
    int m_release = -1;
};

// Whether process `pid` holds an exclusive flock() on `path`, as the kernel lists it; asks
// without taking the lock itself.
bool HoldsExclusiveLock(pid_t pid, const std::string& path);

// Makes the file read-only, and on POSIX the file and its folder readable for the user of
// CliEnvironment::withoutWriteAccess (Windows: the file's read-only mark).
void MakeReadOnly(const std::string& folder, const std::string& file);

}  // namespace morvex::test

// Child processes for what only a process shows (its main, its real streams, another user,
// locks held elsewhere): fork, redirect, exec and collect. POSIX only.
#include "CliRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace morvex::test {
namespace {

// "nobody" on Debian; only used when the tests run as root.
constexpr uid_t kUnprivilegedId = 65534;

// Only async-signal-safe calls between fork and exec: say why and leave.
[[noreturn]] void ChildFails(const char* what) {
    // write is async-signal-safe where stdio is not; its result is ignored because the child
    // leaves with 125 either way.
    const ssize_t ignored = ::write(STDERR_FILENO, what, std::strlen(what));
    (void)ignored;
    ::_exit(125);
}

// Uses pread from offset 0 because the child's writes went through the shared open file
// description and left its position at the end, where read would see nothing. Stops at end of file
// or at an error other than EINTR, returning what it has.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

// MFD_CLOEXEC keeps this descriptor out of the executed program, but dup2 onto 0, 1 or 2 makes a
// copy without the flag, so the redirected streams survive execv.
int CaptureFile(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    return fd;
}

}  // namespace

bool RunsOnPosix() {
    return true;
}

// files and outputFails are objects in this process, which the built program cannot see.
CliResult RunCliProcess(const std::vector<std::string>& args, const CliEnvironment& environment) {
    if (environment.files != nullptr || environment.outputFails) {
        throw std::logic_error("a child process has only the system's file layer and streams");
    }
    return CliProcess(args, environment).Wait();
}

// Only a descriptor as standard output or withoutWriteAccess needs a child process; the default
// environment runs in this process.
CliResult RunCli(const std::vector<std::string>& args, const CliEnvironment& environment) {
    if (environment.standardOutput >= 0 || environment.withoutWriteAccess) {
        return RunCliProcess(args, environment);
    }
    return RunCliInProcess(args, environment);
}

CliProcess::CliProcess(const std::vector<std::string>& args, const CliEnvironment& environment) {
    m_out = CaptureFile("morvex-cli-out");
    m_err = CaptureFile("morvex-cli-err");
    std::vector<std::string> words{MORVEX_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // With the caller's descriptor the child never writes m_out, so result.out comes back empty.
    const int standardOutput = environment.standardOutput >= 0 ? environment.standardOutput : m_out;
    // Standard input: the text asked for, from a file of its own, else nothing at all.
    int input = -1;
    if (environment.standardInput) {
        input = CaptureFile("morvex-cli-in");
        const std::string& text = *environment.standardInput;
        // pwrite leaves the file position at 0, so the child reads its input from the first byte.
        if (::pwrite(input, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            ::close(input);
            throw std::runtime_error("cannot write standard input");
        }
    }
    const bool dropRoot = environment.withoutWriteAccess && ::geteuid() == 0;
    const char* const folder =
        environment.workingDirectory.empty() ? nullptr : environment.workingDirectory.c_str();

    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        // Standard error is redirected first, so later ChildFails messages land in the captured
        // error text.
        if (::dup2(m_err, STDERR_FILENO) < 0 || ::dup2(standardOutput, STDOUT_FILENO) < 0) {
            ::_exit(125);
        }
        // Without text asked for, /dev/null gives an immediate end of file instead of the test
        // runner's own standard input.
        const int nothing = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
        if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0) {
            ChildFails("test harness: no /dev/null\n");
        }
        if (folder != nullptr && ::chdir(folder) != 0) {
            ChildFails("test harness: chdir failed\n");
        }
        // setgroups and setgid need root, which setuid gives up, so they come first; clearing the
        // groups drops root's supplementary ones.
        if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                         ::setuid(kUnprivilegedId) != 0)) {
            ChildFails("test harness: cannot drop root\n");
        }
        ::execv(argv[0], argv.data());
        ChildFails("test harness: exec failed\n");
    }
    if (input >= 0) {
        ::close(input);
    }
}

// A live child here means Wait was never called or threw: it is killed and reaped so no zombie
// remains.
CliProcess::~CliProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) {
        ::close(m_out);
    }
    if (m_err >= 0) {
        ::close(m_err);
    }
}

CliResult CliProcess::Wait() {
    CliResult result;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != m_pid) {
        throw std::runtime_error("waitpid failed");
    }
    // Cleared so the destructor neither kills nor waits for a pid that is reaped and may be
    // reused.
    m_pid = -1;
    // An exit(2) gives 2; death by SIGKILL (9) gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadAll(m_out);
    result.err = ReadAll(m_err);
    return result;
}

namespace {

// Takes the lock a holder of `kind` holds on the open file `fd`, waiting for it.
bool Lock(int fd, LockKind kind) {
    if (kind == LockKind::flock) {
        return ::flock(fd, LOCK_EX) == 0;
    }
    // OFD locks belong to the open file description, so they conflict even with other descriptors
    // of the same process.
    const bool whole = kind == LockKind::ofdWholeFile;
    struct flock lock {};
    lock.l_type = whole ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = whole ? 0 : 100;
    // l_len 0 covers through end of file however far it grows; otherwise only bytes 100 and 101
    // are locked.
    lock.l_len = whole ? 0 : 2;
    return ::fcntl(fd, F_OFD_SETLKW, &lock) == 0;
}

}  // namespace

// The child answers through ready ('1' locked, '0' not), then blocks on release until this object
// closes the write end. O_CLOEXEC keeps the pipes out of programs executed later, whose copy of
// the release end would hide end of file from the holder.
LockHolder::LockHolder(const std::string& path, LockKind kind) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // A write lock needs a descriptor open for writing.
        const int fd =
            ::open(path.c_str(), (kind == LockKind::ofdWholeFile ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        const char answer = (fd >= 0 && Lock(fd, kind)) ? '1' : '0';
        if (::write(ready[1], &answer, 1) != 1) {
            ::_exit(1);
        }
        char ignored;
        // Returns at end of file: the holder closed its end.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = '0';
    // Blocks until the child has locked or failed; got is 0 if it ended without answering.
    const ssize_t got = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    if (got != 1 || answer != '1') {
        throw std::runtime_error("the lock holder could not lock " + path);
    }
}

// Close first: the child leaves only on end of file from release, so waiting first would hang; its
// exit drops the lock.
LockHolder::~LockHolder() {
    ::close(m_release);
    ::waitpid(m_pid, nullptr, 0);
}

bool HoldsExclusiveLock(pid_t pid, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    // Lines read "1: FLOCK  ADVISORY  WRITE 4567 fe:00:10953411 0 EOF".
    std::ifstream locks("/proc/locks");
    // For the sample line, pid 4567 and inode 10953411 give " WRITE 4567 " and ":10953411 "; the
    // trailing spaces stop pid 45 or inode 1095341 from matching.
    const std::string owner = " WRITE " + std::to_string(pid) + " ";
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("FLOCK") != std::string::npos && line.find(owner) != std::string::npos &&
            line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// 0755 lets another user enter the folder; 0444 lets every user read the file and, root aside, no
// one write it.
void MakeReadOnly(const std::string& folder, const std::string& file) {
    if (::chmod(folder.c_str(), 0755) != 0 || ::chmod(file.c_str(), 0444) != 0) {
        throw std::runtime_error("chmod failed");
    }
}

}  // namespace morvex::test

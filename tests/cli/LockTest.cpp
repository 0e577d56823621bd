// Files another process holds locked, and the one open and lock an edit holds from load to save.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "CliRunner.h"
#include "cli/Commands.h"
#include "support/DiskImages.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

const char* LockName(LockKind kind) {
    switch (kind) {
        case LockKind::flock:
            return "flock";
        case LockKind::qemu:
            return "QEMU's OFD read lock on bytes 100-101";
        case LockKind::ofdWholeFile:
            return "an OFD write lock on every byte";
    }
    return "?";
}

struct LockedCase {
    std::string name;
    std::vector<std::string> args;
};

// Test lists name a case by its name, not by its bytes.
void PrintTo(const LockedCase& c, std::ostream* os) {
    *os << c.name;
}

class LockedDriverTest : public ::testing::TestWithParam<LockedCase> {};

TEST_P(LockedDriverTest, IsRefusedAsUnreadableAndLeftAlone) {
    for (const LockKind kind : {LockKind::flock, LockKind::qemu, LockKind::ofdWholeFile}) {
        SCOPED_TRACE(LockName(kind));
        TempDir dir;
        const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
        const auto before = ReadFileBytes(driver);
        CliResult result;
        {
            LockHolder holder(driver, kind);
            result = RunCli(Expand(GetParam().args, driver, dir.path()));
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "morvex-cli: Can not read driver's image.\n");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(ReadFileBytes(driver) == before);
        EXPECT_FALSE(std::ifstream(dir.file("report.txt")).is_open());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, LockedDriverTest,
    ::testing::Values(
        LockedCase{"List", {"list", "{driver}"}},
        LockedCase{"Add", {"add", "{driver}", "--vid", "1", "--pid", "2", "--protocol", "cb"}},
        LockedCase{
            "AddDryRun",
            {"add", "{driver}", "--vid", "1", "--pid", "2", "--protocol", "cb", "--dry-run"}},
        LockedCase{"Update", {"update", "{driver}", "0", "--vid", "1"}},
        LockedCase{"Report", {"report", "{driver}", "{dir}/report.txt"}}),
    [](const auto& info) { return info.param.name; });

struct HeldImageCase {
    std::string name;
    std::vector<std::string> args;  // {image} stands for the image's path
    bool changes;                   // an edit, or its dry run: refused while the image is held
};

void PrintTo(const HeldImageCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldImageTest : public ::testing::TestWithParam<HeldImageCase> {};

// An emulator that runs an image holds it (QEMU by OFD locks, DOSBox-X by flock): looking into
// it still works, since nothing is written; an edit is refused with the reason, and every byte
// of the image stays.
TEST_P(HeldImageTest, IsReadButNeverChanged) {
    const std::string missing = MissingTool({"mkfs.fat", "mcopy"});
    if (!missing.empty()) {
        GTEST_SKIP() << missing << " is not installed (tools/debian-packages.txt)";
    }
    for (const LockKind kind : {LockKind::flock, LockKind::qemu, LockKind::ofdWholeFile}) {
        SCOPED_TRACE(LockName(kind));
        TempDir dir;
        const std::string image = dir.file("boot.img");
        VolumeRecipe recipe;
        recipe.folder = "DOS";
        recipe.holeBytes = 512;
        BuildVolume(image, recipe, StandardDriver().bytes());
        const auto before = ImageBytes(image);
        std::vector<std::string> args = GetParam().args;
        for (auto& arg : args) {
            if (const auto at = arg.find("{image}"); at != std::string::npos) {
                arg.replace(at, 7, image);
            }
        }
        CliResult result;
        {
            LockHolder holder(image, kind);
            result = RunCli(args);
        }
        if (GetParam().changes) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err,
                      "morvex-cli: Can not open the disk image for writing: it is read-only, or "
                      "another program (an emulator?) holds it.\n");
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.out.find("/DOS/KESTRIN.SYS"), std::string::npos) << result.out;
        }
        EXPECT_TRUE(ImageBytes(image) == before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, HeldImageTest,
    ::testing::Values(
        HeldImageCase{"ListInside", {"list", "{image}::/DOS/KESTRIN.SYS"}, false},
        HeldImageCase{"ListSearched", {"list", "{image}", "--json"}, false},
        HeldImageCase{"Report", {"report", "{image}::dos/kestrin.sys", "-"}, false},
        HeldImageCase{"Find", {"find", "{image}"}, false},
        HeldImageCase{
            "AddInside",
            {"add", "{image}::/DOS/KESTRIN.SYS", "--vid", "1", "--pid", "2", "--protocol", "cb"},
            true},
        HeldImageCase{"AddSearched",
                      {"add", "{image}", "--vid", "1", "--pid", "2", "--protocol", "cb"},
                      true},
        HeldImageCase{
            "AddDryRun",
            {"add", "{image}", "--vid", "1", "--pid", "2", "--protocol", "cb", "--dry-run"},
            true},
        HeldImageCase{"Update", {"update", "{image}::/DOS/KESTRIN.SYS", "0", "--vid", "1"}, true}),
    [](const auto& info) { return info.param.name; });

TEST(LockTest, AReportFileHeldByAnotherProcessIsNeitherReplacedNorEmptied) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    const std::string report = dir.file("report.txt");
    std::ofstream(report) << "an earlier report\n";
    CliResult result;
    {
        LockHolder holder(report);
        result = RunCli({"report", driver, report});
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvex-cli: Text-out failure.\n");
    std::stringstream kept;
    kept << std::ifstream(report).rdbuf();
    EXPECT_EQ(kept.str(), "an earlier report\n");
}

// The system call process `pid` is blocked in, as the kernel shows it ("1 0x1 ..." is a write
// to descriptor 1).
std::string SyscallOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    std::getline(file, line);
    return line;
}

struct HeldCase {
    std::string name;
    std::vector<std::string> args;  // "{driver}" and "{dir}" are replaced
    std::string printed;            // all of the output; "{driver}" is replaced
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class EditHoldsTheLockTest : public ::testing::TestWithParam<HeldCase> {};

// Standard output is a pipe filled to the brim, so the edit stops at printing its entry (or
// its plan), which comes after the load and the apply and before the save. There the driver
// must still be locked and untouched; once the pipe drains, the save goes through.
TEST_P(EditHoldsTheLockTest, FromLoadToSave) {
    TempDir dir;
    const DriverFixture fixture = StandardDriver();
    const std::string driver = fixture.write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    std::ofstream(dir.file("wanted.json"))
        << R"({"entries": [{"vid": "1", "pid": "2", "protocol": "bulk", "writeProtect": false}]})";

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(pipe[1], F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t put = ::write(pipe[1], filler.data(), filler.size());
        if (put <= 0) {
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
        filled += static_cast<std::size_t>(put);
    }
    // Blocking again: the flag belongs to the pipe, which the child shares.
    ASSERT_EQ(::fcntl(pipe[1], F_SETFL, 0), 0);

    CliEnvironment environment;
    environment.standardOutput = pipe[1];
    CliProcess cli(Expand(GetParam().args, driver, dir.path()), environment);
    ::close(pipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SyscallOf(cli.pid()).rfind("1 0x1 ", 0) != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never reached its output";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(HoldsExclusiveLock(cli.pid(), driver));
    const int other = ::open(driver.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
    EXPECT_TRUE(ReadFileBytes(driver) == before);

    std::string output;
    char chunk[4096];
    for (ssize_t got; (got = ::read(pipe[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            ASSERT_EQ(errno, EINTR);
            continue;
        }
        output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    const CliResult result = cli.Wait();

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(output.substr(filled), Expand({GetParam().printed}, driver, dir.path()).front());
    EXPECT_TRUE(ReadFileBytes(driver) ==
                WithCount(WithSlot(before, fixture, 4, 1, 2, 0x03), fixture, 5));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, EditHoldsTheLockTest,
    ::testing::Values(
        HeldCase{"Add",
                 {"add", "{driver}", "--vid", "1", "--pid", "2", "--protocol", "bulk"},
                 "4  VID_0001&PID_0002  BULK Only\n"},
        HeldCase{"Apply",
                 {"apply", "{dir}/wanted.json", "{driver}"},
                 "? 0  VID_04B4&PID_0001  BULK Only\n"
                 "? 1  VID_1234&PID_0002  CBI                           (Write Protected)\n"
                 "? 2  VID_0D7D&PID_0100  Unknown\n"
                 "? 3  VID_0ABC&PID_0010  CB( Non Interrupt Endpoint )\n"
                 "+ 4  VID_0001&PID_0002  BULK Only\n"
                 "{driver}: 1 to add, 0 to change, 4 kept, 0 conflicts\n"}),
    [](const auto& info) { return info.param.name; });

// Whether a driver already matches is answered whoever holds it: the first read takes no
// lock and writes nothing. Only a plan with changes needs the driver for itself, and is
// refused while another program holds it; the driver's bytes stay either way.
TEST(LockTest, ApplyAnswersAHeldDriverAndRefusesOnlyToChangeIt) {
    struct Case {
        const char* name;
        const char* wanted;
        std::vector<std::string> options;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"matching", R"({"entries": []})", {}, 0, ""},
        {"pending, checked",
         R"({"entries": [{"vid": "1", "pid": "2", "protocol": "bulk",
                                 "writeProtect": false}]})",
         {"--check"},
         3,
         ""},
        {"to change",
         R"({"entries": [{"vid": "1", "pid": "2", "protocol": "bulk",
                          "writeProtect": false}]})",
         {},
         1,
         ": Can not read driver's image.\n"},
    };
    for (const LockKind kind : {LockKind::flock, LockKind::qemu, LockKind::ofdWholeFile}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(LockName(kind)) + ", " + c.name);
            TempDir dir;
            const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
            const auto before = ReadFileBytes(driver);
            const std::string wanted = dir.file("wanted.json");
            std::ofstream(wanted) << c.wanted;
            std::vector<std::string> args = {"apply", wanted, driver};
            args.insert(args.end(), c.options.begin(), c.options.end());
            CliResult result;
            {
                LockHolder holder(driver, kind);
                result = RunCli(args);
            }
            EXPECT_EQ(result.status, c.status) << result.err;
            EXPECT_EQ(result.err, *c.err == '\0' ? "" : "morvex-cli: " + driver + c.err);
            if (c.status != 1) {
                EXPECT_NE(result.out.find(driver + ": "), std::string::npos) << result.out;
            }
            EXPECT_TRUE(ReadFileBytes(driver) == before);
        }
    }
}

// The system's file layer, with every open it is asked for written down.
class RecordingFileSystem final : public FileSystem {
  public:
    std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode) override {
        opened.push_back(path);
        return SystemFileSystem().Open(path, mode);
    }
    std::vector<std::string> opened;
};

struct OpenOnceCase {
    std::string name;
    std::vector<std::string> args;
};

void PrintTo(const OpenOnceCase& c, std::ostream* os) {
    *os << c.name;
}

class OpensTheDriverOnceTest : public ::testing::TestWithParam<OpenOnceCase> {};

// One open from the load to the save: a second one would mean the file was let go in between,
// when another program could change it unseen.
TEST_P(OpensTheDriverOnceTest, FromLoadToSave) {
    TempDir dir;
    const std::string driver = StandardDriver().write(dir.file("KESTRIN.SYS"));
    const auto before = ReadFileBytes(driver);
    std::vector<std::string> args = Expand(GetParam().args, driver, dir.path());
    args.insert(args.begin(), "morvex-cli");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    RecordingFileSystem files;

    const int status =
        cli::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, files);

    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(files.opened, std::vector<std::string>{driver});
    EXPECT_FALSE(ReadFileBytes(driver) == before) << "the edit was not saved";
}

INSTANTIATE_TEST_SUITE_P(
    Cli, OpensTheDriverOnceTest,
    ::testing::Values(
        OpenOnceCase{"Add", {"add", "{driver}", "--vid", "1", "--pid", "2", "--protocol", "cb"}},
        OpenOnceCase{"Update", {"update", "{driver}", "0", "--vid", "1"}},
        OpenOnceCase{"UpdateWithNoField", {"update", "{driver}", "3"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test

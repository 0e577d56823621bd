// The POSIX file layer: the common contract against each kind of lock a second process holds,
// FIFOs, and read-only files refused whoever runs the program.
#include "image/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "FileLayerContract.h"
#include "support/DriverFixture.h"
#include "support/TempDir.h"

namespace morvex {
namespace {

using test::FileLayerContract;
using test::FileLayerUnderTest;
using test::ReadFileBytes;
using test::TempDir;

// The ways another program holds a file on Linux, as each of them takes its lock.
enum class LockKind {
    flockExclusive,    // flock(LOCK_EX): DOSBox-X, another copy of this program
    ofdWholeFile,      // an OFD fcntl write lock on every byte
    ofdReadOnTwoBytes  // an OFD fcntl read lock on bytes 100-101, as QEMU holds an image
};

// A child process that holds a lock on a file until it is destroyed.
class LockingProcess final : public test::Holding {
  public:
    LockingProcess(const std::string& path, LockKind kind) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            throw std::runtime_error("pipe");
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only this child's own ends stay open, or the release would never arrive.
            ::close(ready[0]);
            ::close(release[1]);
            const char ok = Lock(path, kind) ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char byte;
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char ok = 'n';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        m_locked = ok == 'y';
    }
    ~LockingProcess() override {
        ::close(m_release);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    bool locked() const { return m_locked; }

  private:
    static bool Lock(const std::string& path, LockKind kind) {
        const int fd = ::open(path.c_str(), kind == LockKind::ofdWholeFile ? O_RDWR : O_RDONLY);
        if (fd < 0) {
            return false;
        }
        if (kind == LockKind::flockExclusive) {
            return ::flock(fd, LOCK_EX) == 0;
        }
        struct flock lock {};
        lock.l_type = kind == LockKind::ofdWholeFile ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kind == LockKind::ofdWholeFile ? 0 : 100;
        lock.l_len = kind == LockKind::ofdWholeFile ? 0 : 2;
        return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    }

    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

test::Holder HeldWith(std::string name, LockKind kind) {
    return {std::move(name), [kind](const std::string& path) -> std::unique_ptr<test::Holding> {
                auto holder = std::make_unique<LockingProcess>(path, kind);
                return holder->locked() ? std::move(holder) : nullptr;
            }};
}

// What every system's layer promises (FileLayerContractTest.cpp), against each kind of lock
// that another process can hold.
INSTANTIATE_TEST_SUITE_P(Posix, FileLayerContract,
                         ::testing::Values(FileLayerUnderTest{
                             "System",
                             []() -> FileSystem& { return SystemFileSystem(); },
                             {HeldWith("Flock", LockKind::flockExclusive),
                              HeldWith("OfdWriteLockOnEveryByte", LockKind::ofdWholeFile),
                              HeldWith("OfdReadLockOnBytes100To101",
                                       LockKind::ofdReadOnTwoBytes)}}),
                         test::FileLayerName());

// Beyond a folder (FileLayerContract), nothing but a regular file opens: a FIFO would block a
// load or swallow a save.
TEST(SystemFileSystem, OnlyRegularFilesAreOpened) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(SystemFileSystem().Open(dir.file("fifo"), OpenMode::readExisting), nullptr);
}

// Root may write any file, so the mode bits stop nobody there: the layer itself refuses a
// file whose mode grants write permission to nobody, and only such a file, keeping its bytes.
// (Other users meet the bits in the system; SystemFaultTest runs that case as one.)
TEST(SystemFileSystem, AsRootOnlyAModeWithoutWriteBitsIsRefusedForWriting) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can open files whose mode does not let it write";
    }
    TempDir dir;
    const auto path = dir.file("data");
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    const struct {
        mode_t mode;
        bool writable;
    } cases[] = {{0444, false}, {0400, false}, {0555, false}, {0000, false},
                 {0644, true},  {0200, true},  {0020, true},  {0002, true}};
    for (const auto& c : cases) {
        for (const OpenMode mode : {OpenMode::readWriteExisting, OpenMode::createOrReplace}) {
            SCOPED_TRACE(testing::Message()
                         << "mode 0" << std::oct << c.mode << std::dec
                         << (mode == OpenMode::createOrReplace ? ", replace" : ", update"));
            test::WriteFileBytes(path, bytes);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            auto file = SystemFileSystem().Open(path, mode);
            EXPECT_EQ(file != nullptr, c.writable);
            if (file != nullptr) {
                EXPECT_TRUE(file->Close());
            } else {
                EXPECT_EQ(ReadFileBytes(path), bytes);
            }
            EXPECT_NE(SystemFileSystem().Open(path, OpenMode::readExisting), nullptr);
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        }
    }
}

// A report the layer creates is its own, whatever mode the umask gave it.
TEST(SystemFileSystem, ANewReportIsWrittenWhateverTheUmaskMadeOfItsMode) {
    TempDir dir;
    const auto path = dir.file("report.txt");
    const mode_t earlier = ::umask(0222);
    auto file = SystemFileSystem().Open(path, OpenMode::createOrReplace);
    ::umask(earlier);
    ASSERT_NE(file, nullptr);
    const std::uint8_t byte[] = {42};
    EXPECT_TRUE(WriteFully(*file, 0, byte));
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(ReadFileBytes(path), (std::vector<std::uint8_t>{42}));
}

}  // namespace
}  // namespace morvex

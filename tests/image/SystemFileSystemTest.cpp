// The POSIX file layer: the common contract against a lock held by a second process, FIFOs,
// and read-only files refused whoever runs the program.
#include "image/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "FileLayerContract.h"
#include "support/DriverFixture.h"
#include "support/TempDir.h"

namespace morvex {
namespace {

using test::FileLayerContract;
using test::FileLayerUnderTest;
using test::ReadFileBytes;
using test::TempDir;

// A child process that holds an exclusive lock on a file until it is destroyed.
class LockingProcess final : public test::Holding {
  public:
    explicit LockingProcess(const std::string& path) {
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
            const int fd = ::open(path.c_str(), O_RDONLY);
            const char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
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
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

// What every system's layer promises (FileLayerContractTest.cpp), against a lock that another
// process holds.
INSTANTIATE_TEST_SUITE_P(Posix, FileLayerContract,
                         ::testing::Values(FileLayerUnderTest{
                             "System",
                             []() -> FileSystem& { return SystemFileSystem(); },
                             {{"LockingProcess",
                               [](const std::string& path) -> std::unique_ptr<test::Holding> {
                                   auto holder = std::make_unique<LockingProcess>(path);
                                   return holder->locked() ? std::move(holder) : nullptr;
                               }}}}),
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

// The POSIX file layer: the common contract against a lock held by a second process, and FIFOs.
#include "image/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "FileLayerContract.h"
#include "support/TempDir.h"

namespace morvex {
namespace {

using test::FileLayerContract;
using test::FileLayerUnderTest;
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

}  // namespace
}  // namespace morvex

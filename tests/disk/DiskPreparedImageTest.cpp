// The image layer on the images every system's tests share (built on Linux; on Windows, under
// Wine, copied from the Linux side): an edit through the system's own file layer, the search,
// and refusals with the image unchanged.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiskTestSupport.h"
#include "disk/DiskFileSystem.h"
#include "disk/DiskImage.h"
#include "support/DialogImages.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

using disk::DiskOutcome;

// Each test gets its own TempDir, so prepared images from one test never reach another.
class DiskPreparedImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef _WIN32
        // On Windows this check is skipped, because the images come ready-made rather than being
        // built by the image tools.
        MORVEX_NEED_IMAGE_TOOLS();
#endif
    }

    // Returns the path of a fresh copy of the named prepared image, placed under `dir` with the
    // same file name, so each test edits its own copy.
    std::string Image(std::string_view name) {
        return PreparedImage(name, dir.file(std::string(name)));
    }

    TempDir dir;
};

TEST_F(DiskPreparedImageTest, AnEditChangesTheDriversClustersAsAPlainCopysEditDoesAndNothingElse) {
    const std::string image = Image("one.img");
    const auto before = ReadFileBytes(image);
    const auto pieces = DriverPieces(image);
    const auto driver = FloppyDriver().bytes();
    // One piece per 512-byte block of the driver, rounding up: a 1300-byte driver gives (1300 +
    // 511) / 512 = 3 pieces.
    ASSERT_EQ(pieces.size(), (driver.size() + 511) / 512);
    // The table's slot 0 (bytes 2046-2053) lies across pieces that are not neighbours.
    ASSERT_NE(pieces[4], pieces[3] + 512);

    disk::DiskFileSystem files(SystemFileSystem(), image);
    // The edit goes through DiskFileSystem over the system file layer, so it must find the
    // driver's clusters inside the image itself.
    EXPECT_EQ(EditDriver(files, "/KESTRIN.SYS"), SaveOutcome::saved);

    // The same edit applied to an ordinary file, which gives the bytes the driver must end up
    // with.
    const auto edited = EditedPlainCopy(driver, dir.file("PLAIN.SYS"));
    // If the edit changed nothing, the comparison below would pass without testing anything.
    ASSERT_NE(edited, driver);
    // Starts from the untouched image and writes each 512-byte block of the edited driver at its
    // piece's offset. The last block may be short: with 1300 edited bytes, i = 2 copies min(512,
    // 276) = 276 bytes.
    std::vector<std::uint8_t> expected = before;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t length = std::min<std::size_t>(512, edited.size() - i * 512);
        std::copy_n(edited.begin() + static_cast<std::ptrdiff_t>(i * 512), length,
                    expected.begin() + static_cast<std::ptrdiff_t>(pieces[i]));
    }
    // A whole-image comparison, so any byte written outside the driver's pieces fails the test.
    EXPECT_EQ(ReadFileBytes(image), expected);
}

// Each expected line is path, capacity and count joined by spaces, in the order the search reports
// them. none.img expects an empty list.
TEST_F(DiskPreparedImageTest, TheSearchFindsEveryDriverAndOnlyDrivers) {
    const struct {
        std::string_view image;
        std::vector<std::string> found;
    } cases[] = {
        {"one.img", {"/KESTRIN.SYS 16 2"}},
        {"two.img", {"/SMALL.SYS 8 1", "/DOS/KESTRIN.SYS 16 2"}},
        {"none.img", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string image = Image(c.image);
        auto handle = SystemFileSystem().Open(image, OpenMode::readExisting);
        ASSERT_NE(handle, nullptr);
        std::unique_ptr<disk::DiskImage> opened;
        ASSERT_EQ(disk::DiskImage::Open(*handle, opened), DiskOutcome::ok);
        std::vector<disk::DriverCandidate> found;
        ASSERT_EQ(disk::FindDriversOnEveryVolume(*opened, found), DiskOutcome::ok);
        std::vector<std::string> lines;
        for (const auto& candidate : found) {
            // Every prepared image is expected to report its drivers on volume 1 only.
            EXPECT_EQ(candidate.volume, 1);
            lines.push_back(candidate.path + " " + std::to_string(candidate.capacity) + " " +
                            std::to_string(candidate.count));
        }
        EXPECT_EQ(lines, c.found);
        // The handle is closed at the end of each case, before the next image is opened.
        handle->Close();
    }
}

// Image() runs while `cases` is built, so both copies exist before their bytes are captured.
TEST_F(DiskPreparedImageTest, ADirtyVolumeAndAnImageHeldOpenElsewhereAreRefusedUntouched) {
    const struct {
        std::string image;
        DiskOutcome outcome;
    } cases[] = {{Image("dirty.img"), DiskOutcome::volumeDirty},
                 {Image("one.img"), DiskOutcome::imageNotWritable}};
    std::vector<std::vector<std::uint8_t>> before;
    for (const auto& c : cases) {
        before.push_back(ReadFileBytes(c.image));
    }
    // Held as another program holds it: exclusively (share mode 0; flock and an OFD lock).
    auto holder = SystemFileSystem().Open(cases[1].image, OpenMode::readWriteExisting);
    ASSERT_NE(holder, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        disk::DiskFileSystem files(SystemFileSystem(), c.image);
        // Opening for writing must fail, and LastOutcome then gives the reason.
        EXPECT_EQ(files.Open("/KESTRIN.SYS", OpenMode::readWriteExisting), nullptr);
        EXPECT_EQ(files.LastOutcome(), c.outcome);
        // Going through the edit path as well must report writeFailed rather than a partial save.
        EXPECT_EQ(EditDriver(files, "/KESTRIN.SYS"), SaveOutcome::writeFailed);
    }
    // The lock is released before comparing, so reading the images back is not blocked by the
    // holder.
    ASSERT_TRUE(holder->Close());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ReadFileBytes(cases[i].image), before[i]) << cases[i].image;
    }
}

}  // namespace
}  // namespace morvex::test

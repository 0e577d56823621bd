// What the file layer promises on every system, run against each system's layer: a file held
// by another program is refused and left alone, existing modes never create, a save never
// truncates, a report replaces, and a folder is never taken for a file.
#include "FileLayerContract.h"

#include <filesystem>

#include "image/DriverImage.h"
#include "report/TextReport.h"
#include "support/DriverFixture.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

constexpr OpenMode kEveryMode[] = {OpenMode::readExisting, OpenMode::readShared,
                                   OpenMode::readWriteExisting, OpenMode::createOrReplace};

TEST_P(FileLayerContract, AFileHeldElsewhereIsRefusedAndLeftAlone) {
    for (const Holder& holder : GetParam().holders) {
        SCOPED_TRACE(holder.name);
        TempDir dir;
        const auto fixture = DriverFixture().entry(1, 2, 3);
        const auto path = fixture.write(dir.file("KESTRIN.SYS"));
        DriverImage image(files());
        image.AllocateBuffer();
        ASSERT_EQ(image.Load(path), LoadOutcome::loaded);
        ASSERT_TRUE(image.SetEntry(0, 0xFFFF, 0xFFFF, 0x01));
        {
            const auto held = holder.hold(path);
            ASSERT_NE(held, nullptr);
            DriverImage other(files());
            other.AllocateBuffer();
            EXPECT_EQ(other.Load(path), LoadOutcome::readFailed);
            EXPECT_EQ(image.Save(path), SaveOutcome::writeFailed);
        }
        EXPECT_EQ(ReadFileBytes(path), fixture.bytes());
        // Once released, the same image saves.
        EXPECT_EQ(image.Save(path), SaveOutcome::saved);
        EXPECT_NE(ReadFileBytes(path), fixture.bytes());
    }
}

TEST_P(FileLayerContract, AReportFileHeldElsewhereKeepsItsBytes) {
    for (const Holder& holder : GetParam().holders) {
        SCOPED_TRACE(holder.name);
        TempDir dir;
        const auto driver = DriverFixture().entry(1, 2, 3).write(dir.file("KESTRIN.SYS"));
        const auto report = dir.file("report.txt");
        WriteFileBytes(report, {'k', 'e', 'e', 'p'});
        DriverImage image(files());
        image.AllocateBuffer();
        ASSERT_EQ(image.Load(driver), LoadOutcome::loaded);
        {
            const auto held = holder.hold(report);
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(TextReport::Write(report, image, driver, files()),
                      ReportOutcome::reportFailed);
        }
        EXPECT_EQ(ReadFileBytes(report), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    }
}

TEST_P(FileLayerContract, ExistingModesNeverCreate) {
    TempDir dir;
    for (const OpenMode mode :
         {OpenMode::readExisting, OpenMode::readShared, OpenMode::readWriteExisting}) {
        EXPECT_EQ(files().Open(dir.file("none"), mode), nullptr);
        EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
    }
}

// A shared read (a disk image only looked into) takes no lock: a second reader gets the file
// alongside, and on POSIX a writer does too, whose bytes the reader then reads. (On Windows a
// writer asks for share mode 0, which no open handle leaves room for.)
TEST_P(FileLayerContract, ASharedReadTakesNoLock) {
    TempDir dir;
    const auto path = dir.file("disk.img");
    WriteFileBytes(path, {1, 2, 3, 4, 5});
    auto reader = files().Open(path, OpenMode::readShared);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Length(), std::optional<std::uint64_t>(5));
    auto second = files().Open(path, OpenMode::readShared);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Close());
    std::vector<std::uint8_t> expected{1, 2, 3, 4, 5};
#ifndef _WIN32
    {
        auto writer = files().Open(path, OpenMode::readWriteExisting);
        ASSERT_NE(writer, nullptr);
        const std::uint8_t nine[] = {9};
        EXPECT_TRUE(WriteFully(*writer, 2, nine));
        EXPECT_TRUE(writer->Sync());
        EXPECT_TRUE(writer->Close());
    }
    expected[2] = 9;
#endif
    std::uint8_t got[5] = {};
    EXPECT_EQ(ReadFully(*reader, 0, got), std::optional<std::size_t>(5));
    EXPECT_EQ(std::vector<std::uint8_t>(got, got + 5), expected);
    EXPECT_TRUE(reader->Close());
}

TEST_P(FileLayerContract, ReadWriteDoesNotTruncateAndCreateReplaces) {
    TempDir dir;
    const auto path = dir.file("data");
    WriteFileBytes(path, {1, 2, 3, 4, 5});
    {
        auto file = files().Open(path, OpenMode::readWriteExisting);
        ASSERT_NE(file, nullptr);
        const std::uint8_t nine[] = {9};
        EXPECT_TRUE(WriteFully(*file, 1, nine));
        EXPECT_TRUE(file->Sync());
        EXPECT_TRUE(file->Close());
    }
    EXPECT_EQ(ReadFileBytes(path), (std::vector<std::uint8_t>{1, 9, 3, 4, 5}));
    {
        auto file = files().Open(path, OpenMode::createOrReplace);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->Close());
    }
    EXPECT_TRUE(ReadFileBytes(path).empty());
}

TEST_P(FileLayerContract, AFolderIsNeverOpenedAsAFile) {
    TempDir dir;
    for (const OpenMode mode : kEveryMode) {
        EXPECT_EQ(files().Open(dir.path(), mode), nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

}  // namespace
}  // namespace morvex::test

// Finding things in an image: volumes and their numbers, a file by any spelling, the drivers
// a search offers (reading nothing else), and an image told from a driver by its content.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "DiskTestSupport.h"
#include "disk/DiskFileSystem.h"
#include "disk/DiskImage.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

using disk::DiskOutcome;

std::unique_ptr<disk::DiskImage> OpenImage(FileHandle& handle) {
    std::unique_ptr<disk::DiskImage> image;
    EXPECT_EQ(disk::DiskImage::Open(handle, image), DiskOutcome::ok);
    return image;
}

std::vector<std::uint8_t> SmallDriver(std::int16_t capacity, int entries) {
    DriverFixture fixture;
    fixture.capacity(capacity);
    for (int i = 0; i < entries; ++i) {
        fixture.entry(static_cast<std::uint16_t>(0x1000 + i), 0x2000, 0x01);
    }
    return fixture.bytes();
}

TEST(VolumeTest, NumbersPrimariesInTableOrderThenLogicalsInChainOrder) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    VolumeRecipe recipe;
    for (const char* name : {"p1.vol", "p2.vol", "l1.vol", "l2.vol"}) {
        BuildVolume(dir.file(name), recipe, SmallDriver(4, 1));
    }
    // Table order differs from disk order, the extended entry sits between the primaries,
    // and an empty entry is no volume. The logicals are added to the extended one after.
    BuildPartitionedDisk(
        dir.file("hd.img"), 24u << 20,
        "label: dos\n"
        "start=20480, size=2880, type=1\n"
        "start=6144, size=14000, type=5\n"
        "start=2048, size=2880, type=1\n",
        {{20480ull * 512, dir.file("p1.vol")}, {2048ull * 512, dir.file("p2.vol")}});
    Shell("printf '%s' " +
          Quoted("start=6208, size=2880, type=1\nstart=10304, size=2880, type=1\n") +
          " | sfdisk --no-reread --no-tell-kernel -q -a " + Quoted(dir.file("hd.img")));
    PatchFile(dir.file("hd.img"), 6208ull * 512, ImageBytes(dir.file("l1.vol")));
    PatchFile(dir.file("hd.img"), 10304ull * 512, ImageBytes(dir.file("l2.vol")));
    const std::string layout = Shell("sfdisk -d " + Quoted(dir.file("hd.img")));
    ASSERT_NE(layout.find("img5 : start=        6208"), std::string::npos) << layout;
    ASSERT_NE(layout.find("img6 : start=       10304"), std::string::npos) << layout;

    auto handle = SystemFileSystem().Open(dir.file("hd.img"), OpenMode::readExisting);
    ASSERT_NE(handle, nullptr);
    const auto image = OpenImage(*handle);
    ASSERT_NE(image, nullptr);
    std::vector<std::pair<int, std::uint64_t>> seen;
    for (const auto& volume : image->Volumes()) {
        seen.emplace_back(volume.number, volume.offset / 512);
        std::unique_ptr<disk::FatVolume> fat;
        EXPECT_EQ(image->OpenFat(volume.number, fat), DiskOutcome::ok) << volume.number;
    }
    const std::vector<std::pair<int, std::uint64_t>> expected{
        {1, 20480}, {2, 2048}, {3, 6208}, {4, 10304}};
    EXPECT_EQ(seen, expected);
}

// Partition table entries written byte by byte into `disk`, with each table's signature.
void PutTableEntry(std::vector<std::uint8_t>& disk, std::uint64_t sector, int index,
                   std::uint8_t type, std::uint32_t start, std::uint32_t length) {
    const std::uint64_t at = sector * 512 + 446 + static_cast<std::uint64_t>(index) * 16;
    disk[at + 4] = type;
    for (int i = 0; i < 4; ++i) {
        disk[at + 8 + i] = static_cast<std::uint8_t>(start >> (8 * i));
        disk[at + 12 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    disk[sector * 512 + 510] = 0x55;
    disk[sector * 512 + 511] = 0xAA;
}

// A disk held in memory whose sector `unreadable` fails to read, as a failing medium's would.
class DiskWithABadSector final : public disk::VirtualDisk {
  public:
    DiskWithABadSector(std::vector<std::uint8_t> bytes, std::uint64_t unreadable)
        : m_bytes(std::move(bytes)), m_unreadable(unreadable) {}
    disk::ContainerKind Kind() const override { return disk::ContainerKind::raw; }
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool Read(std::uint64_t offset, std::span<std::uint8_t> dest) override {
        if (offset > m_bytes.size() || dest.size() > m_bytes.size() - offset ||
            (offset < (m_unreadable + 1) * 512 && m_unreadable * 512 < offset + dest.size())) {
            return false;
        }
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), dest.size(),
                    dest.begin());
        return true;
    }
    bool CanWrite(std::uint64_t, std::uint64_t) override { return false; }
    bool Write(std::uint64_t, std::span<const std::uint8_t>) override { return false; }

  private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_unreadable;
};

// An extended partition whose second EBR cannot be read: no answer, rather than a disk that
// seems to end its logical volumes early. A link past the disk's end just ends the chain.
TEST(VolumeTest, AnUnreadableLinkOfTheChainIsNoAnswer) {
    std::vector<std::uint8_t> bytes(1u << 20, 0);
    PutTableEntry(bytes, 0, 0, 0x05, 100, 1900);
    PutTableEntry(bytes, 100, 0, 0x01, 10, 50);    // logical at 110
    PutTableEntry(bytes, 100, 1, 0x05, 200, 100);  // next EBR at 300
    PutTableEntry(bytes, 300, 0, 0x01, 10, 50);    // logical at 310
    DiskWithABadSector sound(bytes, 5000);
    const auto all = disk::FindVolumes(sound);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 2u);

    DiskWithABadSector failing(bytes, 300);
    EXPECT_FALSE(disk::FindVolumes(failing).has_value());

    PutTableEntry(bytes, 300, 1, 0x05, 5000, 100);  // a third EBR past the end of the disk
    DiskWithABadSector ending(bytes, 5000);
    const auto ended = disk::FindVolumes(ending);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->size(), 2u);
}

// A disk image written byte by byte: an MBR with one extended entry whose EBRs link in a loop.
TEST(VolumeTest, AnExtendedChainThatLoopsEndsAtTheFirstRepeat) {
    TempDir dir;
    std::vector<std::uint8_t> disk(4u << 20, 0);
    PutTableEntry(disk, 0, 0, 0x05, 100, 4000);
    PutTableEntry(disk, 100, 0, 0x01, 10, 50);    // logical at 110
    PutTableEntry(disk, 100, 1, 0x05, 200, 100);  // next EBR at 300
    PutTableEntry(disk, 300, 0, 0x01, 10, 50);    // logical at 310
    PutTableEntry(disk, 300, 1, 0x05, 200, 100);  // links to itself
    WriteFileBytes(dir.file("loop.img"), disk);
    auto handle = SystemFileSystem().Open(dir.file("loop.img"), OpenMode::readExisting);
    ASSERT_NE(handle, nullptr);
    std::unique_ptr<disk::VirtualDisk> virtualDisk;
    ASSERT_EQ(disk::OpenContainer(*handle, disk.size(), virtualDisk), DiskOutcome::ok);
    const auto volumes = disk::FindVolumes(*virtualDisk);
    ASSERT_TRUE(volumes.has_value());
    ASSERT_EQ(volumes->size(), 2u);
    EXPECT_EQ((*volumes)[0].offset, 110u * 512);
    EXPECT_EQ((*volumes)[1].offset, 310u * 512);
}

// A disk of `size` bytes whose every read fails, as a failing medium's would.
class UnreadableDisk final : public disk::VirtualDisk {
  public:
    explicit UnreadableDisk(std::uint64_t size) : m_size(size) {}
    disk::ContainerKind Kind() const override { return disk::ContainerKind::raw; }
    std::uint64_t Size() const override { return m_size; }
    bool Read(std::uint64_t, std::span<std::uint8_t>) override { return false; }
    bool CanWrite(std::uint64_t, std::uint64_t) override { return false; }
    bool Write(std::uint64_t, std::span<const std::uint8_t>) override { return false; }

  private:
    std::uint64_t m_size;
};

// A first sector that cannot be read gives no answer (an image that could not be read is not
// "a file of another kind"); one that is not there at all is no volume.
TEST(VolumeTest, AnUnreadableFirstSectorIsNoAnswer) {
    for (const auto& [size, readable] :
         {std::pair<std::uint64_t, bool>{1474560, false}, {512, false}, {511, true}, {0, true}}) {
        SCOPED_TRACE(size);
        UnreadableDisk disk(size);
        const auto volumes = disk::FindVolumes(disk);
        EXPECT_EQ(volumes.has_value(), readable);
        if (volumes) {
            EXPECT_TRUE(volumes->empty());
        }
    }
}

// The file layer has no size query: the length is found by reading, and must come out exact
// on both sides of every probe's boundary.
TEST(FileLengthTest, IsExactAroundEveryProbeBoundary) {
    TempDir dir;
    for (const std::uint64_t length : {0ull, 1ull, 2ull, 511ull, 65535ull, 65536ull, 65537ull,
                                       70000ull, 131071ull, 131072ull, 200001ull}) {
        WriteFileBytes(dir.file("f"), std::vector<std::uint8_t>(length, 0x5A));
        auto handle = SystemFileSystem().Open(dir.file("f"), OpenMode::readExisting);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(disk::FileLength(*handle), std::optional<std::uint64_t>(length));
    }
}

struct Spelling {
    std::string path;
    DiskOutcome expected;
    std::string found;  // the entry's short-name path when found
};

TEST(NameTest, ShortNamesIgnoreCaseEitherSlashAndLongNamesMatchToo) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    VolumeRecipe recipe;
    recipe.folder = "DOS";
    BuildVolume(dir.file("a.img"), recipe, ImageDriver().bytes());
    WriteFileBytes(dir.file("long.bin"), SmallDriver(4, 1));
    Shell("mmd -i " + Quoted(dir.file("a.img")) + " ::/Drivers");
    Shell("mcopy -i " + Quoted(dir.file("a.img")) + " " + Quoted(dir.file("long.bin")) +
          " ::/Drivers/LongDriverName.sys");
    const std::vector<Spelling> spellings{
        {"/DOS/KESTRIN.SYS", DiskOutcome::ok, "/DOS/KESTRIN.SYS"},
        {"dos/kestrin.sys", DiskOutcome::ok, "/DOS/KESTRIN.SYS"},
        {"\\DOS\\KESTRIN.SYS", DiskOutcome::ok, "/DOS/KESTRIN.SYS"},
        {"Dos\\Kestrin.Sys", DiskOutcome::ok, "/DOS/KESTRIN.SYS"},
        {"//DOS//KESTRIN.SYS", DiskOutcome::ok, "/DOS/KESTRIN.SYS"},
        {"/drivers/longdrivername.SYS", DiskOutcome::ok, "/DRIVERS/LONGDR~1.SYS"},
        {"/DRIVERS/LONGDR~1.SYS", DiskOutcome::ok, "/DRIVERS/LONGDR~1.SYS"},
        {"/DOS/KESTRIN", DiskOutcome::fileNotFound, ""},
        {"/DOS/KESTRIN.SY", DiskOutcome::fileNotFound, ""},
        {"/KESTRIN.SYS", DiskOutcome::fileNotFound, ""},
    };
    disk::DiskFileSystem files(SystemFileSystem(), dir.file("a.img"));
    for (const Spelling& spelling : spellings) {
        const bool opened = files.Open(spelling.path, OpenMode::readExisting) != nullptr;
        EXPECT_EQ(opened, spelling.expected == DiskOutcome::ok) << spelling.path;
        EXPECT_EQ(files.LastOutcome(), spelling.expected) << spelling.path;
        EXPECT_EQ(files.LastPath(), spelling.found) << spelling.path;
    }
}

// Records every range read from the files it opens.
class RecordingFileSystem final : public FileSystem {
  public:
    std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode) override {
        auto inner = SystemFileSystem().Open(path, mode);
        if (inner == nullptr) {
            return nullptr;
        }
        return std::make_unique<Handle>(std::move(inner), reads);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;  // offset, bytes

  private:
    class Handle final : public FileHandle {
      public:
        Handle(std::unique_ptr<FileHandle> inner,
               std::vector<std::pair<std::uint64_t, std::uint64_t>>& reads)
            : m_inner(std::move(inner)), m_reads(reads) {}
        std::optional<std::size_t> ReadAt(std::uint64_t offset,
                                          std::span<std::uint8_t> dest) override {
            m_reads.emplace_back(offset, dest.size());
            return m_inner->ReadAt(offset, dest);
        }
        std::optional<std::size_t> WriteAt(std::uint64_t offset,
                                           std::span<const std::uint8_t> src) override {
            return m_inner->WriteAt(offset, src);
        }
        bool Sync() override { return m_inner->Sync(); }
        bool Close() override { return m_inner->Close(); }
        std::optional<std::uint64_t> Length() override { return m_inner->Length(); }

      private:
        std::unique_ptr<FileHandle> m_inner;
        std::vector<std::pair<std::uint64_t, std::uint64_t>>& m_reads;
    };
};

TEST(SearchTest, OffersOnlySysFilesWithATableAndReadsNoOtherFileData) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = dir.file("a.img");
    VolumeRecipe recipe;
    recipe.folder = "DOS";
    const auto tableDriver = SmallDriver(8, 1);
    recipe.others = {
        {"DOS/NOTABLE.SYS", DriverFixture().tableAt(std::nullopt).bytes()},
        {"README.TXT", tableDriver},  // a table, but not a *.SYS file
        {"OLD.SYS", tableDriver},     // deleted below
        {"FAR.SYS", DriverFixture().size(80000).tableAt(70000).bytes()},
        {"BIG.DAT", std::vector<std::uint8_t>(400000, 0x42)},
        {"SECOND.SYS", tableDriver},
    };
    BuildVolume(image, recipe, ImageDriver().bytes());
    const std::string i = "-i " + Quoted(image);
    Shell("mdel " + i + " ::/OLD.SYS");
    Shell("mmd " + i + " ::/FOLDER.SYS");
    Shell("mlabel " + i + " ::DRIVER.SYS");
    Shell("mmd " + i + " ::/Second");
    Shell("mmove " + i + " ::/SECOND.SYS ::/Second/SECOND.SYS");

    RecordingFileSystem recording;
    auto handle = recording.Open(image, OpenMode::readExisting);
    ASSERT_NE(handle, nullptr);
    const auto opened = OpenImage(*handle);
    ASSERT_NE(opened, nullptr);
    std::unique_ptr<disk::FatVolume> fat;
    ASSERT_EQ(opened->OpenFat(1, fat), DiskOutcome::ok);
    recording.reads.clear();
    std::vector<disk::DriverCandidate> found;
    ASSERT_EQ(disk::FindDrivers(*fat, 1, found), DiskOutcome::ok);
    std::vector<std::tuple<std::string, int, int>> got;
    for (const auto& candidate : found) {
        EXPECT_EQ(candidate.volume, 1);
        got.emplace_back(candidate.path, candidate.capacity, candidate.count);
    }
    std::sort(got.begin(), got.end());
    const std::vector<std::tuple<std::string, int, int>> expected{{"/DOS/KESTRIN.SYS", 16, 3},
                                                                  {"/SECOND/SECOND.SYS", 8, 1}};
    EXPECT_EQ(got, expected);

    // Nothing of BIG.DAT was read, nor of FAR.SYS past its first 64 KiB.
    const auto clustersOf = [&](const std::string& path) {
        disk::DirEntry entry;
        std::vector<std::uint32_t> chain;
        EXPECT_EQ(fat->Find(path, entry), DiskOutcome::ok);
        EXPECT_EQ(fat->FileChain(entry, chain), DiskOutcome::ok);
        return chain;
    };
    const auto big = clustersOf("/BIG.DAT");
    auto far = clustersOf("/FAR.SYS");
    far.erase(far.begin(), far.begin() + 65536 / fat->ClusterBytes());
    std::uint64_t total = 0;
    for (const auto& [offset, bytes] : recording.reads) {
        total += bytes;
        for (const auto& chain : {big, far}) {
            for (const std::uint32_t cluster : chain) {
                const std::uint64_t start = fat->ClusterOffset(cluster);
                EXPECT_FALSE(offset < start + fat->ClusterBytes() && start < offset + bytes)
                    << "read " << offset << "+" << bytes << " touches cluster " << cluster;
            }
        }
    }
    EXPECT_LT(total, 4 * 65536u + 32768u);
}

// A folder that no tool writes, but a damaged or hand-made volume holds: the search offers a
// driver by its path, so only a driver that its path leads back to; any other would have the
// path open another file (here the root's driver) or none.
struct BrokenFolder {
    std::string name;
    std::function<void(const std::string& volume, const FatLayout& layout)> plant;
    std::vector<std::string> offered;
};

void PrintTo(const BrokenFolder& broken, std::ostream* os) {
    *os << broken.name;
}

void RenameRootEntry(const std::string& volume, const FatLayout& layout, std::string_view from,
                     std::string_view to) {
    PatchFile(volume, RootEntryOffset(volume, layout, from), {to.begin(), to.end()});
}

class BrokenFolderTest : public ::testing::TestWithParam<BrokenFolder> {};

TEST_P(BrokenFolderTest, SearchOffersOnlyDriversTheirPathsLeadBackTo) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = dir.file("a.img");
    VolumeRecipe recipe;
    recipe.folder = "DOS";
    recipe.others = {{"ROOT.SYS", SmallDriver(8, 1)}};
    BuildVolume(image, recipe, ImageDriver().bytes());
    GetParam().plant(image, ReadFatLayout(image));

    auto handle = SystemFileSystem().Open(image, OpenMode::readExisting);
    ASSERT_NE(handle, nullptr);
    const auto opened = OpenImage(*handle);
    ASSERT_NE(opened, nullptr);
    std::unique_ptr<disk::FatVolume> fat;
    ASSERT_EQ(opened->OpenFat(1, fat), DiskOutcome::ok);
    std::vector<disk::DriverCandidate> found;
    ASSERT_EQ(disk::FindDrivers(*fat, 1, found), DiskOutcome::ok);
    std::vector<std::string> paths;
    for (const auto& candidate : found) {
        paths.push_back(candidate.path);
        disk::DirEntry named;
        EXPECT_EQ(fat->Find(candidate.path, named), DiskOutcome::ok) << candidate.path;
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, GetParam().offered);
}

std::vector<BrokenFolder> BrokenFolders() {
    return {
        // The folder's name is eleven blanks: its driver's path, "//KESTRIN.SYS", names no file.
        {"BlankFolderName",
         [](const std::string& v, const FatLayout& l) {
             RenameRootEntry(v, l, "DOS        ", "           ");
         },
         {"/ROOT.SYS"}},
        // A separator inside a name: "/A\B/KESTRIN.SYS" is a path of three parts.
        {"SeparatorInFolderName",
         [](const std::string& v, const FatLayout& l) {
             RenameRootEntry(v, l, "DOS        ", "A\\B        ");
         },
         {"/ROOT.SYS"}},
        // The same name twice in one folder: the path opens the first entry only.
        {"NameTwiceInAFolder",
         [](const std::string& v, const FatLayout& l) {
             const std::uint64_t entry = RootEntryOffset(v, l, "ROOT    SYS");
             const auto bytes = ImageBytes(v);
             std::vector<std::uint8_t> copy(
                 bytes.begin() + static_cast<std::ptrdiff_t>(entry),
                 bytes.begin() + static_cast<std::ptrdiff_t>(entry) + 32);
             std::uint64_t free = entry;
             while (bytes[free] != 0) {
                 free += 32;
             }
             PatchFile(v, free, copy);
         },
         {"/DOS/KESTRIN.SYS", "/ROOT.SYS"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Planted, BrokenFolderTest, ::testing::ValuesIn(BrokenFolders()),
                         [](const auto& info) { return info.param.name; });

struct Recognised {
    std::string name;
    std::function<std::string(const TempDir&)> make;
    std::optional<bool> expected;
    // Only the file's end tells: its first 64 KiB alone say "no image".
    bool toldByTheEnd = false;
};

void PrintTo(const Recognised& r, std::ostream* os) {
    *os << r.name;
}

// The driver in the image's first 64 KiB, where a driver reader would find its table.
std::string FloppyWithDriverUpFront(const TempDir& dir) {
    VolumeRecipe recipe;
    BuildVolume(dir.file("a.img"), recipe, SmallDriver(4, 1));
    return dir.file("a.img");
}

// A fixed VHD whose first sector is blank (no partition table, no boot sector) over a disk of
// `bytes`, with a driver at 4 KiB where a driver reader would find its table; with the footer
// one byte short, as Virtual PC wrote it before 2004, when `oldFooter`.
std::string BlankVhd(const TempDir& dir, std::size_t bytes, bool oldFooter = false) {
    std::vector<std::uint8_t> raw(bytes);
    const auto driver = SmallDriver(4, 1);
    std::copy(driver.begin(), driver.end(), raw.begin() + 4096);
    WriteFileBytes(dir.file("blank.raw"), raw);
    ConvertImage(dir.file("blank.raw"), dir.file("blank.vhd"),
                 "-f raw -O vpc -o subformat=fixed,force_size=on");
    if (oldFooter) {
        std::filesystem::resize_file(dir.file("blank.vhd"), bytes + 511);
    }
    return dir.file("blank.vhd");
}

std::vector<Recognised> RecognisedCases() {
    return {
        {"Floppy", FloppyWithDriverUpFront, true},
        {"PartitionedDisk",
         [](const TempDir& dir) {
             BuildPartitionedDisk(dir.file("hd.img"), 4u << 20,
                                  "label: dos\nstart=2048, size=2880, type=1\n",
                                  {{2048 * 512, FloppyWithDriverUpFront(dir)}});
             return dir.file("hd.img");
         },
         true},
        {"FixedVhd",
         [](const TempDir& dir) {
             ConvertImage(FloppyWithDriverUpFront(dir), dir.file("a.vhd"),
                          "-f raw -O vpc -o subformat=fixed,force_size=on");
             return dir.file("a.vhd");
         },
         true},
        {"Qcow2",
         [](const TempDir& dir) {
             ConvertImage(FloppyWithDriverUpFront(dir), dir.file("a.qcow2"), "-f raw -O qcow2");
             return dir.file("a.qcow2");
         },
         true},
        {"ElToritoCd",
         [](const TempDir& dir) {
             BuildElToritoIso(FloppyWithDriverUpFront(dir), dir.file("cd.iso"));
             return dir.file("cd.iso");
         },
         true},
        {"Driver", [](const TempDir& dir) { return ImageDriver().write(dir.file("K.SYS")); },
         false},
        {"DriverEndingItsFirstSectorWith55AA",
         [](const TempDir& dir) {
             return DriverFixture().bytesAt(510, {0x55, 0xAA}).write(dir.file("K.SYS"));
         },
         false},
        {"Missing", [](const TempDir& dir) { return dir.file("none.img"); }, std::nullopt},
        {"BlankFixedVhdOf1MiB", [](const TempDir& dir) { return BlankVhd(dir, 1u << 20); }, true,
         true},
        {"BlankFixedVhdOfExactly64KiB",
         [](const TempDir& dir) { return BlankVhd(dir, 65536 - 512); }, true, true},
        {"BlankFixedVhdWithAnOldFooter",
         [](const TempDir& dir) { return BlankVhd(dir, 3u << 20, true); }, true, true},
        {"DriverLongerThan64KiB",
         [](const TempDir& dir) {
             return DriverFixture().size(300000).tableAt(1000).write(dir.file("K.SYS"));
         },
         false},
    };
}

class RecognitionTest : public ::testing::TestWithParam<Recognised> {};

TEST_P(RecognitionTest, TellsAnImageFromADriverByContent) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string path = GetParam().make(dir);
    EXPECT_EQ(disk::IsDiskImage(SystemFileSystem(), path), GetParam().expected);
    if (!GetParam().expected) {
        return;
    }
    // The judgement from the first 64 KiB, as a driver's load reads them, agrees; where they do
    // not decide, the file's last 512 bytes are read once, and nothing else.
    auto head = ImageBytes(path);
    const std::uint64_t length = head.size();
    head.resize(std::min<std::size_t>(head.size(), 65536));
    EXPECT_EQ(disk::LooksLikeDiskImage(head), *GetParam().expected && !GetParam().toldByTheEnd);
    RecordingFileSystem recording;
    auto file = recording.Open(path, OpenMode::readExisting);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(disk::LooksLikeDiskImage(*file, head), GetParam().expected);
    using Reads = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    if (length > 65536 && !disk::LooksLikeDiskImage(head)) {
        EXPECT_EQ(recording.reads, (Reads{{length - 512, 512}}));
    } else {
        EXPECT_EQ(recording.reads, Reads{});
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RecognitionTest, ::testing::ValuesIn(RecognisedCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvex::test

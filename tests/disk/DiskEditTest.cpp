// A driver edited inside every kind of image: only the table's bytes change, mcopy reads the
// same file a plain copy's edit gives, fsck.fat finds nothing, and a power cut at any moment
// of the save leaves a table the driver can use.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DiskTestSupport.h"
#include "disk/DiskFileSystem.h"
#include "disk/DiskImage.h"
#include "support/FaultyFileSystem.h"
#include "support/PowerCut.h"
#include "support/PowerCutImage.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

using disk::DiskOutcome;

struct Built {
    std::string image;
    std::string inner;          // the driver's path inside
    std::optional<int> volume;  // given to the file layer; empty: found by searching
    int expectedVolume = 1;
    disk::ContainerKind container = disk::ContainerKind::raw;
    bool fragmented = false;  // the table's slot 0 straddles two clusters apart on the disk
    // The FAT volume of `image` as a file of its own, for mcopy and fsck.fat.
    std::function<std::string(const std::string& image)> volumeFile;
};

struct ImageKind {
    std::string name;
    std::function<Built(const TempDir&, const std::vector<std::uint8_t>&)> build;
};

void PrintTo(const ImageKind& kind, std::ostream* os) {
    *os << kind.name;
}

std::function<std::string(const std::string&)> Itself() {
    return [](const std::string& image) { return image; };
}

std::function<std::string(const std::string&)> PartOf(std::uint64_t offset, std::uint64_t length,
                                                      std::string format = "") {
    return [=](const std::string& image) {
        std::string raw = image;
        if (!format.empty()) {
            raw = image + ".raw";
            ConvertImage(image, raw, "-f " + format + " -O raw");
        }
        const std::string volume = image + ".volume";
        SliceFile(raw, offset, length, volume);
        return volume;
    };
}

constexpr std::uint64_t kPrimaryAt = 63 * 512;
constexpr std::uint64_t kPrimaryBytes = 130000ull * 512;
constexpr std::uint64_t kLogicalAt = 16128ull * 512;
constexpr std::uint64_t kLogicalBytes = 114944ull * 512;
constexpr std::uint64_t kDiskBytes = 64ull << 20;

// A 64 MiB disk: FAT16 with 2 KiB clusters in a primary at sector 63, the driver fragmented.
std::string Fat16Disk(const TempDir& dir, const std::vector<std::uint8_t>& driver) {
    VolumeRecipe recipe;
    recipe.format = "-F 16 -s 4";
    recipe.kib = kPrimaryBytes / 1024;
    recipe.folder = "DOS";
    recipe.holeBytes = 2048;
    BuildVolume(dir.file("primary.vol"), recipe, driver);
    const std::string disk = dir.file("hd.img");
    BuildPartitionedDisk(disk, kDiskBytes, "label: dos\nstart=63, size=130000, type=6\n",
                         {{kPrimaryAt, dir.file("primary.vol")}});
    return disk;
}

std::vector<ImageKind> Kinds() {
    using disk::ContainerKind;
    return {
        {"FloppyContiguous",
         [](const TempDir& dir, const std::vector<std::uint8_t>& driver) {
             BuildVolume(dir.file("a.img"), VolumeRecipe{}, driver);
             return Built{.image = dir.file("a.img"),
                          .inner = "/KESTRIN.SYS",
                          .volume = 1,
                          .volumeFile = Itself()};
         }},
        {"FloppyFragmented",
         [](const TempDir& dir, const std::vector<std::uint8_t>& driver) {
             VolumeRecipe recipe;
             recipe.folder = "DOS";
             recipe.holeBytes = 512;
             BuildVolume(dir.file("a.img"), recipe, driver);
             return Built{.image = dir.file("a.img"),
                          .inner = "/DOS/KESTRIN.SYS",
                          .volume = std::nullopt,
                          .fragmented = true,
                          .volumeFile = Itself()};
         }},
        {"PrimaryFat16",
         [](const TempDir& dir, const std::vector<std::uint8_t>& driver) {
             return Built{.image = Fat16Disk(dir, driver),
                          .inner = "/DOS/KESTRIN.SYS",
                          .volume = 1,
                          .fragmented = true,
                          .volumeFile = PartOf(kPrimaryAt, kPrimaryBytes)};
         }},
        {"LogicalFat32",
         [](const TempDir& dir, const std::vector<std::uint8_t>& driver) {
             VolumeRecipe recipe;
             recipe.format = "-F 32 -s 1";
             recipe.kib = kLogicalBytes / 1024;
             recipe.folder = "DOS";
             recipe.holeBytes = 512;
             BuildVolume(dir.file("logical.vol"), recipe, driver);
             // Volume 1 is an unformatted primary: the search must pass over it.
             BuildPartitionedDisk(dir.file("hd.img"), kDiskBytes,
                                  "label: dos\nstart=63, size=16002, type=6\n"
                                  "start=16065, size=115007, type=5\n"
                                  "start=16128, size=114944, type=c\n",
                                  {{kLogicalAt, dir.file("logical.vol")}});
             return Built{.image = dir.file("hd.img"),
                          .inner = "/DOS/KESTRIN.SYS",
                          .volume = std::nullopt,
                          .expectedVolume = 2,
                          .fragmented = true,
                          .volumeFile = PartOf(kLogicalAt, kLogicalBytes)};
         }},
        {"FixedVhd",
         [](const TempDir& dir, const std::vector<std::uint8_t>& driver) {
             ConvertImage(Fat16Disk(dir, driver), dir.file("hd.vhd"),
                          "-f raw -O vpc -o subformat=fixed,force_size=on");
             return Built{.image = dir.file("hd.vhd"),
                          .inner = "/DOS/KESTRIN.SYS",
                          .volume = 1,
                          .container = ContainerKind::vhdFixed,
                          .fragmented = true,
                          .volumeFile = PartOf(kPrimaryAt, kPrimaryBytes, "vpc")};
         }},
        {"DynamicVhd",
         [](const TempDir& dir, const std::vector<std::uint8_t>& driver) {
             ConvertImage(Fat16Disk(dir, driver), dir.file("hd.vhd"),
                          "-f raw -O vpc -o subformat=dynamic");
             return Built{.image = dir.file("hd.vhd"),
                          .inner = "/DOS/KESTRIN.SYS",
                          .volume = std::nullopt,
                          .container = ContainerKind::vhdDynamic,
                          .fragmented = true,
                          .volumeFile = PartOf(kPrimaryAt, kPrimaryBytes, "vpc")};
         }},
        {"ElToritoFloppy",
         [](const TempDir& dir, const std::vector<std::uint8_t>& driver) {
             VolumeRecipe recipe;
             recipe.folder = "DOS";
             recipe.holeBytes = 512;
             BuildVolume(dir.file("boot.img"), recipe, driver);
             BuildElToritoIso(dir.file("boot.img"), dir.file("cd.iso"));
             const std::uint64_t at =
                 FindInside(ImageBytes(dir.file("cd.iso")), ImageBytes(dir.file("boot.img")), 2048);
             return Built{.image = dir.file("cd.iso"),
                          .inner = "/DOS/KESTRIN.SYS",
                          .volume = 1,
                          .container = ContainerKind::elTorito,
                          .fragmented = true,
                          .volumeFile = PartOf(at, 1474560)};
         }},
        {"Sectors2048",
         [](const TempDir& dir, const std::vector<std::uint8_t>& driver) {
             VolumeRecipe recipe;
             recipe.format = "-F 16 -S 2048 -s 4";
             recipe.kib = 65536;
             BuildVolume(dir.file("big.img"), recipe, driver);
             return Built{.image = dir.file("big.img"),
                          .inner = "/KESTRIN.SYS",
                          .volume = 1,
                          .volumeFile = Itself()};
         }},
    };
}

class DiskEditTest : public ::testing::TestWithParam<ImageKind> {};

TEST_P(DiskEditTest, ChangesOnlyTheTableAndKeepsTheVolumeClean) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const auto driver = ImageDriver().bytes();
    const Built built = GetParam().build(dir, driver);
    const auto expected = EditedPlainCopy(driver, dir.file("plain.sys"));
    const auto before = ImageBytes(built.image);
    if (built.fragmented) {
        // The image really splits the table: slot 0's two clusters are apart on the disk.
        auto handle = SystemFileSystem().Open(built.image, OpenMode::readExisting);
        ASSERT_NE(handle, nullptr);
        std::unique_ptr<disk::DiskImage> image;
        ASSERT_EQ(disk::DiskImage::Open(*handle, image), DiskOutcome::ok);
        disk::Located located;
        std::vector<std::uint32_t> chain;
        ASSERT_EQ(image->Locate(built.inner, built.volume, located), DiskOutcome::ok);
        ASSERT_EQ(located.fat->FileChain(located.entry, chain), DiskOutcome::ok);
        const std::size_t index = 2048 / located.fat->ClusterBytes();
        EXPECT_NE(chain.at(index), chain.at(index - 1) + 1);
    }

    disk::DiskFileSystem files(SystemFileSystem(), built.image, built.volume);
    ASSERT_EQ(EditDriver(files, built.inner), SaveOutcome::saved)
        << static_cast<int>(files.LastOutcome());
    EXPECT_EQ(files.LastVolume(), built.expectedVolume);

    // Exactly as many bytes changed as in the plain copy: nothing in a FAT, a folder, a
    // partition table or a container's own data.
    const auto after = ImageBytes(built.image);
    const auto plainChanges = DifferingOffsets(driver, expected).size();
    ASSERT_GT(plainChanges, 0u);
    EXPECT_EQ(DifferingOffsets(before, after).size(), plainChanges);

    const std::string volume = built.volumeFile(built.image);
    EXPECT_EQ(ExtractWithMcopy(volume, built.inner), expected);
    EXPECT_EQ(FsckComplaints(volume), "");

    std::unique_ptr<disk::DiskImage> image;
    auto handle = SystemFileSystem().Open(built.image, OpenMode::readExisting);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(disk::DiskImage::Open(*handle, image), DiskOutcome::ok);
    EXPECT_EQ(image->Container(), built.container);
}

INSTANTIATE_TEST_SUITE_P(Images, DiskEditTest, ::testing::ValuesIn(Kinds()),
                         [](const auto& info) { return info.param.name; });

// Saves inside images cut off by a power failure at every moment. The driver's table lies as
// ImageDriver has it: the count in one sector, slot 0 across the next boundary (a cluster
// break as well), slots 1 onward in the sector after.
struct ImageSave {
    std::string name;
    std::function<bool(DriverImage&)> edit;
    std::set<int> tears;  // the entries a cut must be seen to tear, and no others
};

bool Append(DriverImage& image, std::uint16_t vid, std::uint16_t pid, std::uint8_t code) {
    return image.SetEntry(image.GetCount(), vid, pid, code) && image.IncrementCount();
}

bool WriteProtect(DriverImage& image, int slot) {
    const DeviceEntry entry = image.GetEntry(slot);
    return image.SetEntry(slot, entry.vid, entry.pid, entry.code | kWriteProtectBit);
}

const ImageSave kImageSaves[] = {
    {"Append", [](DriverImage& image) { return Append(image, 0x0781, 0x5567, 0x03); }, {}},
    {"Update", [](DriverImage& image) { return image.SetEntry(1, 0x0BDA, 0x0109, 0x41); }, {}},
    {"WriteProtect", [](DriverImage& image) { return WriteProtect(image, 2); }, {}},
    {"SeveralEdits",
     [](DriverImage& image) {
         return image.SetEntry(1, 0x0BDA, 0x0109, 0x41) && WriteProtect(image, 2) &&
                Append(image, 0x0781, 0x5567, 0x03) && Append(image, 0x05DC, 0xA400, 0x01);
     },
     {}},
    // The one exception, inside an image as on a plain file.
    {"UpdateAcrossSectors",
     [](DriverImage& image) { return image.SetEntry(0, 0xAAAA, 0xBBBB, 0x82); },
     {0}},
};

// Every save on the small images; on the 64 MiB ones, where each state is copied whole, the
// two that matter most: several edits in one save, and the update that may tear.
TEST_P(DiskEditTest, APowerCutLeavesTheOldTableTheNewOneOrOnlyCompleteEntries) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const Built built = GetParam().build(dir, ImageDriver().bytes());
    const bool small = std::filesystem::file_size(built.image) <= (4u << 20);
    for (const ImageSave& save : kImageSaves) {
        if (!small && save.name != "SeveralEdits" && save.name != "UpdateAcrossSectors") {
            continue;
        }
        SCOPED_TRACE(save.name);
        const std::string image = dir.file(save.name + ".img");
        std::filesystem::copy_file(built.image, image);
        PowerCutFileSystem recorded;
        {
            disk::DiskFileSystem files(recorded, image, built.volume);
            DriverImage driver(files);
            ASSERT_EQ(driver.AllocateBuffer(), BufferOutcome::ready);
            auto held = files.Open(built.inner, OpenMode::readWriteExisting);
            ASSERT_NE(held, nullptr) << static_cast<int>(files.LastOutcome());
            ASSERT_EQ(driver.LoadFrom(*held), LoadOutcome::loaded);
            ASSERT_TRUE(save.edit(driver));
            ASSERT_EQ(driver.SaveTo(*held), SaveOutcome::saved);
            ASSERT_TRUE(held->Close());
        }
        const auto after = ImageBytes(image);
        ExpectOnlySafeStates(
            SimulatePowerCuts(recorded, image, after, DriverInsideImage(built.inner, built.volume)),
            save.tears);
    }
}

class DiskFaultStepTest : public ::testing::TestWithParam<Fault> {};

// A failing step of the image file's own layer is never reported as a save.
TEST_P(DiskFaultStepTest, ReportsASaveOnlyWhenTheImageHoldsTheEdit) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const auto driver = ImageDriver().bytes();
    VolumeRecipe recipe;
    recipe.holeBytes = 512;
    BuildVolume(dir.file("a.img"), recipe, driver);
    const auto expected = EditedPlainCopy(driver, dir.file("plain.sys"));
    const auto before = ImageBytes(dir.file("a.img"));

    FaultyFileSystem faulty;
    faulty.Inject(GetParam(), OpenMode::readWriteExisting);
    disk::DiskFileSystem files(faulty, dir.file("a.img"));
    const SaveOutcome outcome = EditDriver(files, "/KESTRIN.SYS");
    EXPECT_GT(faulty.struck(), 0);
    const auto held = ExtractWithMcopy(dir.file("a.img"), "/KESTRIN.SYS");
    if (outcome == SaveOutcome::saved) {
        EXPECT_EQ(held, expected);
    } else {
        // Whatever got through is the edit's bytes or the old ones, nothing else.
        EXPECT_LE(DifferingOffsets(before, ImageBytes(dir.file("a.img"))).size(),
                  DifferingOffsets(driver, expected).size());
    }
    // Every other fault stops the save: only a close that fails after the bytes went through,
    // or a write ignored where it wrote the bytes already there, may leave the edit saved.
    if (GetParam() != Fault::closeFails && GetParam() != Fault::writeIgnored) {
        const bool stillGood = GetParam() == Fault::none;
        EXPECT_EQ(outcome == SaveOutcome::saved, stillGood) << FaultName(GetParam());
    }
    EXPECT_EQ(FsckComplaints(dir.file("a.img")), "");
}

INSTANTIATE_TEST_SUITE_P(EveryFault, DiskFaultStepTest, ::testing::ValuesIn(kEveryFault),
                         FaultCaseName());

}  // namespace
}  // namespace morvex::test

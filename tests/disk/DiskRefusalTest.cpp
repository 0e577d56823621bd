// Every doubt about an image, a volume or the driver's chain is a refusal with its reason, and
// the image stays byte for byte as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "DiskOutcomeTexts.h"
#include "DiskTestSupport.h"
#include "disk/DiskFileSystem.h"
#include "disk/DiskImage.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

using disk::DiskOutcome;

// Whether opening for reading is refused too: a broken chain is, a doubt about writing is not.
enum class Reading { allowed, refused };

// The state a fault is planted in: a volume file with the driver (fragmented, in the root)
// and OTHER.TXT after it.
struct Planting {
    // Path of the volume image file the faults are written into.
    std::string volume;
    FatLayout layout;
    // In chain order, from the directory entry's first cluster. The cases index it up to [5], so
    // the driver needs at least six clusters.
    std::vector<std::uint32_t> chain;  // the driver's clusters
    std::uint64_t driverEntry = 0;     // offset of its root entry (FAT12/16)
    std::vector<std::uint32_t> other;  // OTHER.TXT's clusters
    std::uint64_t otherEntry = 0;
};

// One parameterised case: how to build the volume, how to corrupt it, and the refusal expected for
// it.
struct VolumeFault {
    std::string name;
    // Passed unchanged as the mkfs.fat options when the volume is built.
    std::string format;  // mkfs.fat options
    // Volume size in KiB.
    std::uint64_t kib;
    std::function<void(const Planting&)> plant;
    DiskOutcome expected;
    Reading reading;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const VolumeFault& fault, std::ostream* os) {
    *os << fault.name;
}

// Little-endian low two bytes; anything above bit 15 is dropped. For example, 0x1234 gives {0x34,
// 0x12}.
std::vector<std::uint8_t> Le16(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

// Reads the byte at `at` and writes it back with bit 0 set, leaving its other bits as they were.
std::function<void(const Planting&)> SetBootBit(std::uint64_t at) {
    return [at](const Planting& p) {
        auto byte = ImageBytes(p.volume).at(at);
        PatchFile(p.volume, at, {static_cast<std::uint8_t>(byte | 0x01)});
    };
}

// Clears only `bits` in FAT entry 1 and keeps every other bit of that entry.
std::function<void(const Planting&)> ClearEntryOneBits(std::uint32_t bits) {
    return [bits](const Planting& p) {
        SetFatEntry(p.volume, p.layout, 1, GetFatEntry(p.volume, p.layout, 1) & ~bits);
    };
}

const std::string kFloppy = "-F 12";
const std::string kFat16 = "-F 16 -s 4";
const std::string kFat32 = "-F 32 -s 1";

std::vector<VolumeFault> VolumeFaults() {
    return {
        {"ReadOnlyAttribute", kFloppy, 1440,
         [](const Planting& p) { Shell("mattrib -i " + Quoted(p.volume) + " +r ::/KESTRIN.SYS"); },
         DiskOutcome::readOnlyFile, Reading::allowed},
        {"ChainLoops", kFloppy, 1440,
         [](const Planting& p) {
             // The driver's last cluster now points back to its first, so following the chain
             // never reaches an end marker.
             SetFatEntry(p.volume, p.layout, p.chain.back(), p.chain.front());
         },
         DiskOutcome::chainLoops, Reading::refused},
        {"ChainShorterThanSize", kFloppy, 1440,
         [](const Planting& p) { SetFatEntry(p.volume, p.layout, p.chain[1], 0xFFF); },
         DiskOutcome::chainTooShort, Reading::refused},
        {"SizeShorterThanChain", kFloppy, 1440,
         [](const Planting& p) {
             // The size is read from bytes 28 to 30 of the entry, and the fourth byte is written
             // as 0 below.
             const auto size = ImageBytes(p.volume);
             const std::uint32_t stored = size[p.driverEntry + 28] |
                                          (size[p.driverEntry + 29] << 8) |
                                          (size[p.driverEntry + 30] << 16);
             // Shrinks the recorded size by 1024 bytes while the chain stays the same, so the
             // chain holds more clusters than the new size needs.
             const std::uint32_t shorter = stored - 1024;
             PatchFile(p.volume, p.driverEntry + 28,
                       {static_cast<std::uint8_t>(shorter), static_cast<std::uint8_t>(shorter >> 8),
                        static_cast<std::uint8_t>(shorter >> 16), 0});
         },
         DiskOutcome::chainTooLong, Reading::refused},
        {"FreeClusterInChain", kFloppy, 1440,
         [](const Planting& p) { SetFatEntry(p.volume, p.layout, p.chain[3], 0); },
         DiskOutcome::chainFreeCluster, Reading::refused},
        {"BadClusterInChain", kFloppy, 1440,
         [](const Planting& p) { SetFatEntry(p.volume, p.layout, p.chain[3], 0xFF7); },
         DiskOutcome::chainBadCluster, Reading::refused},
        {"ClusterOutOfRange", kFloppy, 1440,
         [](const Planting& p) {
             // Clusters are numbered from 2 to clusters + 1 (the last entry, as used below), so
             // clusters + 2 is the first number past the end.
             SetFatEntry(p.volume, p.layout, p.chain[3], p.layout.clusters + 2);
         },
         DiskOutcome::chainOutOfRange, Reading::refused},
        {"ReservedValueInChain", kFloppy, 1440,
         [](const Planting& p) { SetFatEntry(p.volume, p.layout, p.chain[3], 0xFF0); },
         DiskOutcome::chainOutOfRange, Reading::refused},
        {"OtherChainRunsIn", kFloppy, 1440,
         [](const Planting& p) { SetFatEntry(p.volume, p.layout, p.other.back(), p.chain[5]); },
         DiskOutcome::crossLinked, Reading::allowed},
        {"OtherEntryStartsInside", kFloppy, 1440,
         [](const Planting& p) { PatchFile(p.volume, p.otherEntry + 26, Le16(p.chain[5])); },
         DiskOutcome::crossLinked, Reading::allowed},
        // A chain from the FAT's last entry: past the first pieces the FAT is read in, and
        // among free entries that are passed over several at once.
        {"LastEntryRunsInFat16", kFat16, 16384,
         [](const Planting& p) {
             // The FAT's last entry, a chain that belongs to no file, is joined into the driver's
             // sixth cluster.
             SetFatEntry(p.volume, p.layout, p.layout.clusters + 1, p.chain[5]);
         },
         DiskOutcome::crossLinked, Reading::allowed},
        {"LastEntryRunsInFat32", kFat32, 40960,
         [](const Planting& p) {
             SetFatEntry(p.volume, p.layout, p.layout.clusters + 1, p.chain[5]);
         },
         DiskOutcome::crossLinked, Reading::allowed},
        {"FirstFreeEntryRunsInFat32", kFat32, 40960,
         [](const Planting& p) {
             // Scans upward from entry 2 to the first free entry, which is then pointed at the
             // driver's last cluster.
             std::uint32_t n = 2;
             while (GetFatEntry(p.volume, p.layout, n) != 0) {
                 ++n;
             }
             SetFatEntry(p.volume, p.layout, n, p.chain.back());
         },
         DiskOutcome::crossLinked, Reading::allowed},
        {"FatCopiesDiffer", kFloppy, 1440,
         [](const Planting& p) {
             // Writes the last entry with 0xFFF using the extra 0x2 argument, so that only the
             // stated copy changes and the FAT copies stop agreeing.
             SetFatEntry(p.volume, p.layout, p.layout.clusters + 1, 0xFFF, 0x2);
         },
         DiskOutcome::fatCopiesDiffer, Reading::allowed},
        {"DirtyFlagFat12", kFloppy, 1440, SetBootBit(37), DiskOutcome::volumeDirty,
         Reading::allowed},
        {"DirtyFlagFat16", kFat16, 16384, SetBootBit(37), DiskOutcome::volumeDirty,
         Reading::allowed},
        {"CleanShutdownBitFat16", kFat16, 16384, ClearEntryOneBits(0x8000),
         DiskOutcome::notCleanlyUnmounted, Reading::allowed},
        {"HardErrorBitFat16", kFat16, 16384, ClearEntryOneBits(0x4000), DiskOutcome::hardErrors,
         Reading::allowed},
        {"FatCopiesDifferFat16", kFat16, 16384,
         [](const Planting& p) { SetFatEntry(p.volume, p.layout, p.layout.clusters, 7, 0x2); },
         DiskOutcome::fatCopiesDiffer, Reading::allowed},
        {"DirtyFlagFat32", kFat32, 40960, SetBootBit(65), DiskOutcome::volumeDirty,
         Reading::allowed},
        {"CleanShutdownBitFat32", kFat32, 40960, ClearEntryOneBits(0x08000000),
         DiskOutcome::notCleanlyUnmounted, Reading::allowed},
        {"HardErrorBitFat32", kFat32, 40960, ClearEntryOneBits(0x04000000), DiskOutcome::hardErrors,
         Reading::allowed},
        {"MirroredFat32CopiesDiffer", kFat32, 40960,
         [](const Planting& p) { SetFatEntry(p.volume, p.layout, p.layout.clusters, 7, 0x2); },
         DiskOutcome::fatCopiesDiffer, Reading::allowed},
    };
}

// Builds the volume of `format` with the driver fragmented in its root and OTHER.TXT.
Planting BuildPlanting(const TempDir& dir, const std::string& format, std::uint64_t kib) {
    VolumeRecipe recipe;
    recipe.format = format;
    recipe.kib = kib;
    // The 512-byte hole is what leaves the driver fragmented, as the comment above says.
    recipe.holeBytes = 512;
    // 1500 bytes of 0x4F, which is enough to give OTHER.TXT a chain of more than one cluster.
    recipe.others = {{"OTHER.TXT", std::vector<std::uint8_t>(1500, 0x4F)}};
    Planting p;
    p.volume = dir.file("vol.img");
    BuildVolume(p.volume, recipe, ImageDriver().bytes());
    p.layout = ReadFatLayout(p.volume);
    const auto bytes = ImageBytes(p.volume);
    // The first cluster is read from bytes 26 and 27 for the low half and 20 and 21 for the high
    // half. Low bytes 0x05 0x00 with zero high bytes give cluster 5.
    const auto first = [&](std::uint64_t entry) {
        return static_cast<std::uint32_t>(bytes[entry + 26] | (bytes[entry + 27] << 8) |
                                          (bytes[entry + 20] << 16) | (bytes[entry + 21] << 24));
    };
    // Root names are passed in the padded 11-character 8.3 form, without the dot.
    p.driverEntry = RootEntryOffset(p.volume, p.layout, "KESTRIN SYS");
    p.otherEntry = RootEntryOffset(p.volume, p.layout, "OTHER   TXT");
    p.chain = ChainOf(p.volume, p.layout, first(p.driverEntry));
    p.other = ChainOf(p.volume, p.layout, first(p.otherEntry));
    return p;
}

class VolumeFaultTest : public ::testing::TestWithParam<VolumeFault> {};

TEST_P(VolumeFaultTest, IsRefusedWithItsReasonAndNothingWritten) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    // A new volume is built for each case, so earlier faults never carry over.
    const Planting planting = BuildPlanting(dir, GetParam().format, GetParam().kib);
    // The fixture is sound before the fault: the same edit goes through on a copy.
    std::filesystem::copy_file(planting.volume, dir.file("sound.img"));
    disk::DiskFileSystem sound(SystemFileSystem(), dir.file("sound.img"));
    // The edit must succeed on a copy of the unfaulted volume. Otherwise a refusal below could
    // come from the fixture rather than from the planted fault.
    ASSERT_EQ(EditDriver(sound, "/KESTRIN.SYS"), SaveOutcome::saved);

    GetParam().plant(planting);
    // The snapshot is taken after planting, so only writes made by the code under test can change
    // it.
    const auto before = ImageBytes(planting.volume);
    disk::DiskFileSystem files(SystemFileSystem(), planting.volume);
    EXPECT_EQ(files.Open("/KESTRIN.SYS", OpenMode::readWriteExisting), nullptr);
    EXPECT_EQ(files.LastOutcome(), GetParam().expected);
    EXPECT_EQ(EditDriver(files, "/KESTRIN.SYS"), SaveOutcome::writeFailed);
    EXPECT_EQ(ImageBytes(planting.volume), before);

    // A read-only open is tried as well, because chain faults refuse reading too while other
    // faults still allow it.
    const bool readable = files.Open("/KESTRIN.SYS", OpenMode::readExisting) != nullptr;
    EXPECT_EQ(readable, GetParam().reading == Reading::allowed);
    // LastOutcome is checked only after a refused read. A successful read may change or clear it.
    if (!readable) {
        EXPECT_EQ(files.LastOutcome(), GetParam().expected);
    }
    // Each refusal has a line of its own to show.
    EXPECT_TRUE(res::MessageFor(GetParam().expected).has_value());
}

// Each instance is named after its case, so failures show names such as
// Planted/VolumeFaultTest.ChainLoops/….
INSTANTIATE_TEST_SUITE_P(Planted, VolumeFaultTest, ::testing::ValuesIn(VolumeFaults()),
                         [](const auto& info) { return info.param.name; });

TEST(VolumeFaultTest, UnmirroredFat32UsesTheActiveCopyAlone) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const Planting p = BuildPlanting(dir, kFat32, 40960);
    // Mirroring off, FAT 0 active: copy 1 may hold anything.
    PatchFile(p.volume, 40, {0x80, 0x00});
    // This is the same divergence that MirroredFat32CopiesDiffer expects to be refused. Here it
    // must be ignored, because only the active copy counts.
    SetFatEntry(p.volume, p.layout, p.layout.clusters, 7, 0x2);
    disk::DiskFileSystem files(SystemFileSystem(), p.volume);
    // On failure the raw outcome number is printed to show which refusal happened.
    EXPECT_EQ(EditDriver(files, "/KESTRIN.SYS"), SaveOutcome::saved)
        << static_cast<int>(files.LastOutcome());
}

}  // namespace
}  // namespace morvex::test

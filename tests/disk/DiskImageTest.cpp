// Images as a whole: containers that are refused, volumes and their numbers, names inside a
// volume, the search for drivers, and telling an image from a driver by its content.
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

// Builds a raw FAT floppy image with a DOS folder and the image driver, which every case here
// reaches as /DOS/KESTRIN.SYS; the name lets one test build several volumes in the same directory.
std::string Floppy(const TempDir& dir, const std::string& name = "a.img") {
    VolumeRecipe recipe;
    recipe.folder = "DOS";
    BuildVolume(dir.file(name), recipe, ImageDriver().bytes());
    return dir.file(name);
}

// Reads four bytes at `at` as a big-endian number, the byte order of VHD headers and block tables;
// at() throws std::out_of_range when the bytes run past the buffer, so a wrong offset stops the
// build instead of reading past it.
std::uint32_t Be32At(const std::vector<std::uint8_t>& b, std::uint64_t at) {
    return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) |
           (std::uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

// Rewrites a VHD footer field (big-endian) and its checksum, at the end and, for a dynamic
// VHD, in the copy at offset 0.
void PatchVhdFooter(const std::string& path, std::uint64_t field, std::uint32_t value) {
    const auto size = std::filesystem::file_size(path);
    // A dynamic VHD keeps a footer copy at offset 0 as well as in its last 512 bytes; each place
    // is checked for the "conectix" cookie, so a fixed VHD, with no copy at 0, is patched at its
    // end only.
    for (const std::uint64_t at : {std::uint64_t{0}, size - 512}) {
        auto footer = ImageBytes(path);
        if (std::string(footer.begin() + static_cast<std::ptrdiff_t>(at),
                        footer.begin() + static_cast<std::ptrdiff_t>(at) + 8) != "conectix") {
            continue;
        }
        // The value is stored big-endian: for 4 the four bytes become 00 00 00 04.
        for (int i = 0; i < 4; ++i) {
            footer[at + field + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
        // The VHD checksum is the ones' complement of the sum of all 512 footer bytes, with its
        // own bytes 64 to 67 counted as zero; summing after the field change makes the new
        // checksum match the new field.
        std::uint32_t sum = 0;
        for (std::uint64_t i = 0; i < 512; ++i) {
            sum += (i >= 64 && i < 68) ? 0 : footer[at + i];
        }
        sum = ~sum;
        // Only the changed field and the checksum are written back, so the rest of the file stays
        // as the converter left it.
        PatchFile(path, at + field,
                  {footer.begin() + static_cast<std::ptrdiff_t>(at + field),
                   footer.begin() + static_cast<std::ptrdiff_t>(at + field + 4)});
        PatchFile(path, at + 64,
                  {static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                   static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)});
    }
}

// One refused-image case: build makes the image in the temporary directory and returns its path,
// inner is the path the edit opens inside, volume goes to DiskFileSystem (none lets it choose),
// and expected is what LastOutcome must report.
struct ImageFault {
    std::string name;
    // Builds the image; returns it and the path to open inside.
    std::function<std::string(const TempDir&)> build;
    std::string inner = "/DOS/KESTRIN.SYS";
    std::optional<int> volume;
    DiskOutcome expected;
};

// Lets GoogleTest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const ImageFault& fault, std::ostream* os) {
    *os << fault.name;
}

std::vector<ImageFault> ImageFaults() {
    // Cases without a build of their own reuse the plain floppy and differ only in inner path or
    // volume: volume 2 of an unpartitioned floppy, an absent name, a path going on below a file,
    // and a folder or the root, which are not files.
    return {
        {"Qcow2",
         [](const TempDir& dir) {
             // The qcow2, VMDK and VDI containers are converted from a working floppy, so the
             // refusal can only come from the container kind, not its contents.
             ConvertImage(Floppy(dir), dir.file("a.qcow2"), "-f raw -O qcow2");
             return dir.file("a.qcow2");
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::qcowImage},
        {"Vmdk",
         [](const TempDir& dir) {
             ConvertImage(Floppy(dir), dir.file("a.vmdk"), "-f raw -O vmdk");
             return dir.file("a.vmdk");
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::vmdkImage},
        {"Vdi",
         [](const TempDir& dir) {
             ConvertImage(Floppy(dir), dir.file("a.vdi"), "-f raw -O vdi");
             return dir.file("a.vdi");
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::vdiImage},
        {"DifferencingVhd",
         [](const TempDir& dir) {
             ConvertImage(Floppy(dir), dir.file("a.vhd"), "-f raw -O vpc -o subformat=dynamic");
             // Field 60 of the VHD footer is the disk type; 4 marks a differencing disk, one that
             // depends on a parent image.
             PatchVhdFooter(dir.file("a.vhd"), 60, 4);
             return dir.file("a.vhd");
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::differencingVhd},
        {"VhdChecksumWrong",
         [](const TempDir& dir) {
             ConvertImage(Floppy(dir), dir.file("a.vhd"),
                          "-f raw -O vpc -o subformat=fixed,force_size=on");
             const auto size = std::filesystem::file_size(dir.file("a.vhd"));
             // Offset size - 512 + 67 is the footer's last checksum byte, and size - 445 is that
             // same byte read back; XOR 1 flips its lowest bit, so the footer no longer matches
             // its checksum.
             PatchFile(dir.file("a.vhd"), size - 512 + 67,
                       {static_cast<std::uint8_t>(ImageBytes(dir.file("a.vhd"))[size - 445] ^ 1)});
             return dir.file("a.vhd");
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::brokenContainer},
        {"CdWithoutFloppyEmulation",
         [](const TempDir& dir) {
             // -no-emul-boot gives the CD a boot entry without floppy emulation, so there is no
             // floppy inside to edit.
             BuildElToritoIso(Floppy(dir), dir.file("cd.iso"), "-no-emul-boot");
             return dir.file("cd.iso");
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::unsupportedElTorito},
        {"PlainDriver",
         [](const TempDir& dir) { return ImageDriver().write(dir.file("KESTRIN.SYS")); },
         "/KESTRIN.SYS", std::nullopt, DiskOutcome::notADiskImage},
        {"NoSuchVolume", [](const TempDir& dir) { return Floppy(dir); }, "/DOS/KESTRIN.SYS", 2,
         DiskOutcome::noSuchVolume},
        {"NoSuchFile", [](const TempDir& dir) { return Floppy(dir); }, "/DOS/OTHER.SYS",
         std::nullopt, DiskOutcome::fileNotFound},
        {"FileBelowAFile", [](const TempDir& dir) { return Floppy(dir); }, "/DOS/KESTRIN.SYS/X",
         std::nullopt, DiskOutcome::fileNotFound},
        {"Folder", [](const TempDir& dir) { return Floppy(dir); }, "/DOS", std::nullopt,
         DiskOutcome::notAFile},
        {"Root", [](const TempDir& dir) { return Floppy(dir); }, "/", std::nullopt,
         DiskOutcome::notAFile},
        {"OnTwoVolumes",
         [](const TempDir& dir) {
             // Two copies of the same floppy, so /DOS/KESTRIN.SYS exists on both partitions below
             // and, with no volume chosen, the path is ambiguous.
             Floppy(dir, "one.vol");
             Floppy(dir, "two.vol");
             // Both partitions hold 2880 sectors, one 1.44 MB floppy; the copies are written at
             // 2048 * 512 = 1 MiB and 8192 * 512 = 4 MiB into the 8 MiB disk.
             BuildPartitionedDisk(
                 dir.file("hd.img"), 8u << 20,
                 "label: dos\nstart=2048, size=2880, type=1\n"
                 "start=8192, size=2880, type=1\n",
                 {{2048 * 512, dir.file("one.vol")}, {8192 * 512, dir.file("two.vol")}});
             return dir.file("hd.img");
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::fileOnSeveralVolumes},
        {"VolumeWithoutFat",
         [](const TempDir& dir) {
             // The partition is in the table but the empty list writes nothing into it, so volume
             // 1 has no FAT to open.
             BuildPartitionedDisk(dir.file("hd.img"), 4u << 20,
                                  "label: dos\nstart=2048, size=2880, type=1\n", {});
             return dir.file("hd.img");
         },
         "/DOS/KESTRIN.SYS", 1, DiskOutcome::noFatVolume},
        {"OverlappingPartitions",
         [](const TempDir& dir) {
             // Only the first partition receives a floppy; the patch below writes 00 09 00 00,
             // little-endian 0x900 = 2304, into the second entry's start field at 446 + 16 + 8,
             // which lies inside the first volume's sectors 2048 to 4927.
             BuildPartitionedDisk(dir.file("hd.img"), 8u << 20,
                                  "label: dos\nstart=2048, size=2880, type=1\n"
                                  "start=8192, size=2880, type=1\n",
                                  {{2048 * 512, Floppy(dir)}});
             // The second entry made to start inside the first volume.
             PatchFile(dir.file("hd.img"), 446 + 16 + 8, {0x00, 0x09, 0x00, 0x00});
             return dir.file("hd.img");
         },
         "/DOS/KESTRIN.SYS", 1, DiskOutcome::overlappingVolume},
        {"VolumeOverAnExtendedTable",
         [](const TempDir& dir) {
             // The extended partition starts at 6144 and its logical at 6208 is added by sfdisk
             // below; the later patch writes 0x2000 = 8192 into the first entry's length field at
             // 446 + 12, so the primary spans sectors 2048 to 10239 and covers the EBR at 6144.
             BuildPartitionedDisk(dir.file("hd.img"), 8u << 20,
                                  "label: dos\nstart=2048, size=2880, type=1\n"
                                  "start=6144, size=6000, type=5\n",
                                  {{2048 * 512, Floppy(dir)}});
             Shell(
                 "printf 'start=6208, size=2880, type=1\\n' | sfdisk --no-reread "
                 "--no-tell-kernel -q -a " +
                 Quoted(dir.file("hd.img")));
             // The primary grown over the EBR at sector 6144.
             PatchFile(dir.file("hd.img"), 446 + 12, {0x00, 0x20, 0x00, 0x00});
             return dir.file("hd.img");
         },
         "/DOS/KESTRIN.SYS", 1, DiskOutcome::overlappingVolume},
        {"VhdBlockOverItsBlockTable",
         [](const TempDir& dir) {
             const std::string vhd = dir.file("a.vhd");
             ConvertImage(Floppy(dir), vhd, "-f raw -O vpc -o subformat=dynamic");
             const auto bytes = ImageBytes(vhd);
             // Bytes 16 to 23 of the footer copy at 0 give where the dynamic header is, and the
             // header's own bytes 16 to 23 give the block table's offset, each read as two
             // big-endian halves.
             const std::uint64_t header =
                 (std::uint64_t{Be32At(bytes, 16)} << 32) | Be32At(bytes, 20);
             const std::uint64_t table =
                 (std::uint64_t{Be32At(bytes, header + 16)} << 32) | Be32At(bytes, header + 20);
             // Writing the table's own sector number as its first entry makes block 0's data start
             // on top of the block table.
             const std::uint32_t sector = static_cast<std::uint32_t>(table / 512);
             PatchFile(
                 vhd, table,
                 {static_cast<std::uint8_t>(sector >> 24), static_cast<std::uint8_t>(sector >> 16),
                  static_cast<std::uint8_t>(sector >> 8), static_cast<std::uint8_t>(sector)});
             return vhd;
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::brokenContainer},
        {"CdFloppyOverItsCatalogue",
         [](const TempDir& dir) {
             BuildElToritoIso(Floppy(dir), dir.file("cd.iso"));
             const auto bytes = ImageBytes(dir.file("cd.iso"));
             // Sector 17 of the CD holds the boot record, whose bytes from 0x47 give the
             // catalogue's sector, read little-endian; three bytes cover any sector below 2^24.
             const std::uint64_t catalog = bytes[17 * 2048 + 0x47] |
                                           (bytes[17 * 2048 + 0x48] << 8) |
                                           (bytes[17 * 2048 + 0x49] << 16);
             // The default entry follows the 32-byte validation entry and keeps its start sector
             // at its byte 8; pointing it at the catalogue's own sector makes the emulated floppy
             // overlap the catalogue.
             PatchFile(dir.file("cd.iso"), catalog * 2048 + 32 + 8,
                       {static_cast<std::uint8_t>(catalog), static_cast<std::uint8_t>(catalog >> 8),
                        static_cast<std::uint8_t>(catalog >> 16), 0});
             return dir.file("cd.iso");
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::brokenContainer},
        {"DynamicVhdSectorNotStored",
         [](const TempDir& dir) {
             const std::string vhd = dir.file("a.vhd");
             ConvertImage(Floppy(dir), vhd, "-f raw -O vpc -o subformat=dynamic");
             // Find the driver's first cluster on the virtual disk, then clear its sector's bit.
             auto handle = SystemFileSystem().Open(vhd, OpenMode::readExisting);
             std::unique_ptr<disk::DiskImage> image;
             disk::Located located;
             std::vector<std::uint32_t> chain;
             // The image is opened through the library itself to learn where the driver's first
             // cluster lies; if any step fails, the throw makes the case error out rather than
             // patch a wrong byte.
             if (disk::DiskImage::Open(*handle, image) != DiskOutcome::ok ||
                 image->Locate("/DOS/KESTRIN.SYS", 1, located) != DiskOutcome::ok ||
                 located.fat->FileChain(located.entry, chain) != DiskOutcome::ok) {
                 throw std::runtime_error("the dynamic VHD does not open");
             }
             // The cluster's offset is used as a byte offset on the virtual disk, the space the
             // block table divides into blocks.
             const std::uint64_t at = located.fat->ClusterOffset(chain[0]);
             // Closed before ImageBytes reads the file, so no handle of the library stays open
             // while the file is patched.
             handle->Close();
             const auto bytes = ImageBytes(vhd);
             const std::uint64_t header =
                 (std::uint64_t{Be32At(bytes, 16)} << 32) | Be32At(bytes, 20);
             const std::uint64_t table =
                 (std::uint64_t{Be32At(bytes, header + 16)} << 32) | Be32At(bytes, header + 20);
             const std::uint32_t blockSize = Be32At(bytes, header + 32);
             // The table holds one 4-byte sector number per block, and each block begins with a
             // bitmap of one bit per sector, most significant bit first; with a 2 MiB block and at
             // = 2 MiB + 5 * 512, block 1's entry is used, the sector is 5, and bit 0x80 >> 5 =
             // 0x04 of the first bitmap byte is cleared.
             const std::uint64_t bitmap =
                 std::uint64_t{Be32At(bytes, table + at / blockSize * 4)} * 512;
             const std::uint64_t sector = at % blockSize / 512;
             PatchFile(vhd, bitmap + sector / 8,
                       {static_cast<std::uint8_t>(bytes[bitmap + sector / 8] &
                                                  ~(0x80u >> (sector % 8)))});
             return vhd;
         },
         "/DOS/KESTRIN.SYS", std::nullopt, DiskOutcome::unallocatedSectors},
    };
}

class ImageFaultTest : public ::testing::TestWithParam<ImageFault> {};

TEST_P(ImageFaultTest, IsRefusedWithItsReasonAndNothingWritten) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    // The snapshot is taken after building, so the comparison covers only what the edit attempt
    // might write.
    const std::string image = GetParam().build(dir);
    const auto before = ImageBytes(image);
    disk::DiskFileSystem files(SystemFileSystem(), image, GetParam().volume);
    // EditDriver reports writeFailed for every refusal; the specific reason is only in
    // LastOutcome.
    EXPECT_EQ(EditDriver(files, GetParam().inner), SaveOutcome::writeFailed);
    EXPECT_EQ(files.LastOutcome(), GetParam().expected);
    EXPECT_EQ(ImageBytes(image), before);
    const auto line = res::MessageFor(GetParam().expected);
    ASSERT_TRUE(line.has_value());
    // The check treats every outcome from differencingVhd to vdiImage in enum order as a container
    // the user could convert, so its message must name the qemu-img conversion.
    if (GetParam().expected >= DiskOutcome::differencingVhd &&
        GetParam().expected <= DiskOutcome::vdiImage) {
        EXPECT_NE(line->find("qemu-img convert -O raw"), std::string_view::npos) << *line;
    }
}

// Each instance is named after its case, so the names must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Refused, ImageFaultTest, ::testing::ValuesIn(ImageFaults()),
                         [](const auto& info) { return info.param.name; });

// Root can still open a 0444 file for writing, so the refusal expected here cannot rest on open
// failing; the image has to be judged unwritable by its mode.
TEST(ImageAccessTest, AnImageNobodyMayWriteIsRefusedEvenToRoot) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = Floppy(dir);
    ::chmod(image.c_str(), 0444);
    const auto before = ImageBytes(image);
    disk::DiskFileSystem files(SystemFileSystem(), image);
    EXPECT_EQ(EditDriver(files, "/DOS/KESTRIN.SYS"), SaveOutcome::writeFailed);
    EXPECT_EQ(files.LastOutcome(), DiskOutcome::imageNotWritable);
    EXPECT_EQ(ImageBytes(image), before);
    // Reading needs no write permission.
    EXPECT_NE(files.Open("/DOS/KESTRIN.SYS", OpenMode::readExisting), nullptr);
}

TEST(ImageAccessTest, AnImageAnotherProgramLocksIsRefused) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = Floppy(dir);
    // flock() belongs to the open file description: a second open conflicts even here.
    const int held = ::open(image.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // LOCK_NB makes the test fail at once instead of waiting if the file were already locked.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const auto before = ImageBytes(image);
    disk::DiskFileSystem files(SystemFileSystem(), image);
    EXPECT_EQ(EditDriver(files, "/DOS/KESTRIN.SYS"), SaveOutcome::writeFailed);
    EXPECT_EQ(files.LastOutcome(), DiskOutcome::imageNotWritable);
    ::close(held);
    EXPECT_EQ(ImageBytes(image), before);
    // The same DiskFileSystem saves once the lock is released, so an earlier refusal is not
    // remembered.
    EXPECT_EQ(EditDriver(files, "/DOS/KESTRIN.SYS"), SaveOutcome::saved);
}

TEST(ImageAccessTest, FilesAreNeverCreatedInside) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = Floppy(dir);
    const auto before = ImageBytes(image);
    disk::DiskFileSystem files(SystemFileSystem(), image);
    // Creating is refused outright, and the unchanged bytes show nothing was allocated on the way.
    EXPECT_EQ(files.Open("/REPORT.TXT", OpenMode::createOrReplace), nullptr);
    EXPECT_EQ(files.LastOutcome(), DiskOutcome::cannotCreate);
    EXPECT_EQ(ImageBytes(image), before);
}

// Writes past the file's size would need a new cluster or a new size in its entry.
TEST(ImageAccessTest, WritesStayInsideTheFile) {
    MORVEX_NEED_IMAGE_TOOLS();
    TempDir dir;
    const std::string image = Floppy(dir);
    const auto before = ImageBytes(image);
    disk::DiskFileSystem files(SystemFileSystem(), image);
    auto file = files.Open("/DOS/KESTRIN.SYS", OpenMode::readWriteExisting);
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> two{1, 2};
    // The driver is 70000 bytes, as the reads below show: a write at 70000 starts past the end and
    // two bytes at 69999 would end one byte past it; both fail whole, nothing written in part.
    EXPECT_FALSE(file->WriteAt(70000, two).has_value());
    EXPECT_FALSE(file->WriteAt(69999, two).has_value());
    std::vector<std::uint8_t> tail(10);
    // Reads are clipped instead: 10 bytes asked at 69995 return the 5 before the end, and a read
    // at the end returns 0 rather than failing.
    EXPECT_EQ(file->ReadAt(69995, tail), std::optional<std::size_t>(5));
    EXPECT_EQ(file->ReadAt(70000, tail), std::optional<std::size_t>(0));
    // The image is compared after Close, so nothing was held back for a later flush either.
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(ImageBytes(image), before);
    // A handle opened for reading writes nothing at all.
    auto reader = files.Open("/DOS/KESTRIN.SYS", OpenMode::readExisting);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->WriteAt(0, two).has_value());
    EXPECT_EQ(ImageBytes(image), before);
}

}  // namespace
}  // namespace morvex::test

// DiskImages: disk images built at test time with the system's own tools (mkfs.fat, mtools,
// sfdisk, qemu-img, genisoimage), without root, and the bytes planted in them to damage them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex::test {

// The first of `tools` not on PATH; empty when all are there.
std::string MissingTool(std::initializer_list<std::string_view> tools);

// Skips the running GoogleTest test when a tool that builds or checks images is missing. On
// Windows the tests read images made beforehand on the build machine, so nothing is missing.
#ifndef _WIN32
#define MORVEX_NEED_IMAGE_TOOLS()                                                       \
    do {                                                                                \
        const std::string missing = ::morvex::test::MissingTool(                        \
            {"mkfs.fat", "fsck.fat", "mcopy", "sfdisk", "qemu-img", "genisoimage"});    \
        if (!missing.empty()) {                                                         \
            GTEST_SKIP() << missing << " is not installed (tools/debian-packages.txt)"; \
        }                                                                               \
    } while (false)
#else
#define MORVEX_NEED_IMAGE_TOOLS() \
    do {                          \
    } while (false)
#endif

// `text` quoted for /bin/sh.
std::string Quoted(const std::string& text);

// Runs `command` through /bin/sh (mtools told to skip its geometry checks); throws with the
// command and its output unless it exits with 0. Returns the output (standard output and error).
std::string Shell(const std::string& command);
// The same, returning the exit status and leaving the output in `output`.
int ShellStatus(const std::string& command, std::string& output);

struct VolumeRecipe {
    std::string format = "-F 12";  // mkfs.fat's options besides -C
    std::uint64_t kib = 1440;      // the volume's size
    std::string folder;            // where the driver goes: "" (the root) or "DOS"
    std::string name = "KESTRIN.SYS";
    // Before the driver is copied, files of `holeBytes` are written and every other one
    // deleted, so the driver lands in holes: a break at every multiple of `holeBytes`.
    std::uint32_t holeBytes = 0;
    // Further files copied after the driver: name inside the volume, bytes.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> others;
};

// Makes a FAT volume file at `path` holding `driver` as the recipe says.
void BuildVolume(const std::string& path, const VolumeRecipe& recipe,
                 const std::vector<std::uint8_t>& driver);

// A disk of `bytes` at `path`: the partition table from an sfdisk script, then each volume
// file copied in at its byte offset.
void BuildPartitionedDisk(const std::string& path, std::uint64_t bytes,
                          const std::string& sfdiskScript,
                          const std::vector<std::pair<std::uint64_t, std::string>>& volumes);

// qemu-img conversions: to a fixed or dynamic VHD, to qcow2, and back to raw.
void ConvertImage(const std::string& from, const std::string& to, const std::string& options);

// A bootable CD with `floppy` as its El Torito boot image (genisoimage -b), floppy emulation
// unless `options` say otherwise (-no-emul-boot).
void BuildElToritoIso(const std::string& floppy, const std::string& iso,
                      const std::string& options = "");

// The `length` bytes at `offset` of `path`, as a file at `to`.
void SliceFile(const std::string& path, std::uint64_t offset, std::uint64_t length,
               const std::string& to);

// Where `part` lies inside `whole`, searched at multiples of `step`; throws when nowhere.
std::uint64_t FindInside(const std::vector<std::uint8_t>& whole,
                         const std::vector<std::uint8_t>& part, std::uint64_t step);

// The file `innerPath` of the FAT volume file `volume`, copied out with mcopy.
std::vector<std::uint8_t> ExtractWithMcopy(const std::string& volume, const std::string& innerPath);

// fsck.fat -n on a volume file: empty when clean, else its report.
std::string FsckComplaints(const std::string& volume);

// The geometry of a FAT volume file, read from its boot sector for planting faults.
struct FatLayout {
    int bits = 12;
    std::uint64_t bytesPerSector = 512;
    std::uint64_t fatOffset = 0;  // FAT 0
    std::uint64_t fatBytes = 0;
    int fats = 2;
    std::uint64_t rootOffset = 0;  // FAT12/16
    std::uint64_t dataOffset = 0;
    std::uint64_t clusterBytes = 0;
    std::uint32_t clusters = 0;
};
// `volumeOffset`: where the volume starts inside the file at `path`.
FatLayout ReadFatLayout(const std::string& path, std::uint64_t volumeOffset = 0);
std::uint32_t GetFatEntry(const std::string& path, const FatLayout& layout, std::uint32_t n,
                          int copy = 0, std::uint64_t volumeOffset = 0);
// Sets entry `n` in the FAT copies of `copies` (bit i: copy i).
void SetFatEntry(const std::string& path, const FatLayout& layout, std::uint32_t n,
                 std::uint32_t value, unsigned copies = 0x3, std::uint64_t volumeOffset = 0);
// The chain from `first` until an end mark (at most `limit` clusters).
std::vector<std::uint32_t> ChainOf(const std::string& path, const FatLayout& layout,
                                   std::uint32_t first, std::size_t limit = 100000,
                                   std::uint64_t volumeOffset = 0);

// The root folder's 32-byte entry whose 11-byte short name is `shortName` ("KESTRIN SYS"):
// its offset in the file. On FAT32, only the root folder's first cluster is searched.
std::uint64_t RootEntryOffset(const std::string& path, const FatLayout& layout,
                              std::string_view shortName, std::uint64_t volumeOffset = 0);

// The whole file, read in one piece (images run to many MiB).
std::vector<std::uint8_t> ImageBytes(const std::string& path);

// Writes `bytes` at `offset` of an existing file.
void PatchFile(const std::string& path, std::uint64_t offset,
               const std::vector<std::uint8_t>& bytes);

// The offsets at which two files of one length differ.
std::vector<std::uint64_t> DifferingOffsets(const std::vector<std::uint8_t>& a,
                                            const std::vector<std::uint8_t>& b);

}  // namespace morvex::test

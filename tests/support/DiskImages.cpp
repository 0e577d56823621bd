// Building disk images with the system's tools, and planting faults in their FATs.
#include "support/DiskImages.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/DriverFixture.h"

namespace morvex::test {
namespace {

// Builds the value from the highest byte down, so each shift moves the earlier bytes up: bytes
// {0x34, 0x12} at 0 with `bytes` 2 give 0x1234. b.at throws std::out_of_range when the range runs
// past the vector.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::uint64_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | b.at(at + static_cast<std::uint64_t>(i));
    }
    return value;
}

// Demands exactly `length` bytes. A short read, as at the end of the file, counts as failure and
// throws, so a caller never gets a partly filled vector. The file is closed on both paths before
// any throw.
std::vector<std::uint8_t> ReadRange(const std::string& path, std::uint64_t offset,
                                    std::uint64_t length) {
    std::vector<std::uint8_t> bytes(length);
    FILE* file = std::fopen(path.c_str(), "rb");
    const bool ok = file != nullptr && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                    std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr) {
        std::fclose(file);
    }
    if (!ok) {
        throw std::runtime_error("can not read the range asked of " + path);
    }
    return bytes;
}

}  // namespace

// A tool counts as present when the shell finds it on PATH or as an executable in /usr/sbin or
// /sbin. ShellStatus adds those two folders to PATH, so the command later runs the same one. Tools
// are tried in the order given, and the first absent one is returned.
std::string MissingTool(std::initializer_list<std::string_view> tools) {
    for (const std::string_view tool : tools) {
        std::string output;
        if (ShellStatus("command -v " + std::string(tool) + " || test -x /usr/sbin/" +
                            std::string(tool) + " || test -x /sbin/" + std::string(tool),
                        output) != 0) {
            return std::string(tool);
        }
    }
    return {};
}

// Inside single quotes /bin/sh expands nothing. Each quote in the text becomes '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The command's standard error is merged into the pipe by 2>&1, so `output` holds both streams
// interleaved. Returns the exit code, or -1 when the shell did not exit normally (a signal).
// Throws only when popen cannot start at all.
int ShellStatus(const std::string& command, std::string& output) {
    // mkfs.fat and fsck.fat live in /usr/sbin, outside an ordinary user's PATH.
    const std::string full =
        "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 " + command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("can not run " + command);
    }
    output.clear();
    char buffer[4096];
    // The pipe is drained until fread returns 0 at end of stream, before pclose waits for the
    // command to finish.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Shell(const std::string& command) {
    std::string output;
    // Any status but 0 throws, including the -1 of a command ended by a signal.
    if (ShellStatus(command, output) != 0) {
        throw std::runtime_error("failed: " + command + "\n" + output);
    }
    return output;
}

// The order matters. The filler files are copied and every other one deleted before the driver, so
// mtools places the driver in the freed holes. The recipe's other files come after it, so they
// cannot take those holes first.
void BuildVolume(const std::string& path, const VolumeRecipe& recipe,
                 const std::vector<std::uint8_t>& driver) {
    // The image starts from nothing: no bytes of an earlier build survive.
    std::filesystem::remove(path);
    Shell("mkfs.fat -C " + recipe.format + " " + Quoted(path) + " " + std::to_string(recipe.kib));
    const std::string image = "-i " + Quoted(path);
    const std::string scratch = path + ".parts";
    std::filesystem::create_directories(scratch);
    if (recipe.holeBytes != 0) {
        // Files of one hole each, in a folder of their own (a floppy's root holds 224
        // entries); deleting every other one leaves the holes the driver is copied into.
        const std::size_t holes = driver.size() / recipe.holeBytes + 2;
        // Example: a 70,000-byte driver with 512-byte holes gives 70000/512 + 2 = 138 holes, one
        // more than the 137 pieces it needs. So 276 files are written.
        std::string names;
        // Each filler file is filled with its own index, truncated to a byte, so neighbouring
        // files hold different bytes.
        for (std::size_t i = 0; i < holes * 2; ++i) {
            const std::string name = scratch + "/F" + std::to_string(i) + ".DAT";
            WriteFileBytes(
                name, std::vector<std::uint8_t>(recipe.holeBytes, static_cast<std::uint8_t>(i)));
            names += " " + Quoted(name);
        }
        Shell("mmd " + image + " ::/FILL");
        Shell("mcopy " + image + names + " ::/FILL/");
        std::string odd;
        // F1, F3 and so on are deleted, and the even-numbered files stay allocated between them.
        // So no two freed runs touch, and the driver cannot be laid out in one piece.
        for (std::size_t i = 1; i < holes * 2; i += 2) {
            odd += " ::/FILL/F" + std::to_string(i) + ".DAT";
        }
        Shell("mdel " + image + odd);
        // mtools allocates from FAT32's next-free hint: forget it, or the driver is contiguous.
        const FatLayout layout = ReadFatLayout(path);
        // The boot sector's 16-bit field at offset 48 names the FSInfo sector. Its next-free field
        // at byte 492 is set to 0xFFFFFFFF, meaning unknown, so allocation searches from the start
        // and meets the holes.
        if (layout.bits == 32) {
            const auto boot = ReadRange(path, 0, 512);
            const std::uint64_t info = Le(boot, 48, 2) * layout.bytesPerSector;
            PatchFile(path, info + 492, {0xFF, 0xFF, 0xFF, 0xFF});
        }
    }
    std::string target = "::/";
    // With a folder, it is created first, since mcopy does not create the folder of a target path.
    if (!recipe.folder.empty()) {
        Shell("mmd " + image + " ::/" + recipe.folder);
        target += recipe.folder + "/";
    }
    const std::string driverFile = scratch + "/driver.bin";
    WriteFileBytes(driverFile, driver);
    Shell("mcopy " + image + " " + Quoted(driverFile) + " " + Quoted(target + recipe.name));
    // Each extra file reuses one scratch name; it is rewritten before each mcopy. It goes to "::/"
    // + name, and -o overwrites a same-named file in the volume without a prompt.
    for (const auto& [name, bytes] : recipe.others) {
        const std::string other = scratch + "/other.bin";
        WriteFileBytes(other, bytes);
        Shell("mcopy -o " + image + " " + Quoted(other) + " " + Quoted("::/" + name));
    }
    // The scratch copies are no longer needed once mcopy has placed their bytes in the volume.
    std::filesystem::remove_all(scratch);
}

void BuildPartitionedDisk(const std::string& path, std::uint64_t bytes,
                          const std::string& sfdiskScript,
                          const std::vector<std::pair<std::uint64_t, std::string>>& volumes) {
    std::filesystem::remove(path);
    // truncate makes the whole disk at its final size. sfdisk then writes only the partition
    // table, told not to involve the kernel because the target is a plain file.
    Shell("truncate -s " + std::to_string(bytes) + " " + Quoted(path));
    Shell("printf '%s' " + Quoted(sfdiskScript) + " | sfdisk --no-reread --no-tell-kernel -q " +
          Quoted(path));
    // Each volume file's bytes overwrite the disk from its offset. Nothing here checks that the
    // offsets match the script's partitions or that a volume fits.
    for (const auto& [offset, volume] : volumes) {
        PatchFile(path, offset, ImageBytes(volume));
    }
}

void ConvertImage(const std::string& from, const std::string& to, const std::string& options) {
    std::filesystem::remove(to);
    // The input is always read as raw; `options` choose the output format and its settings.
    Shell("qemu-img convert -f raw " + options + " " + Quoted(from) + " " + Quoted(to));
}

void BuildElToritoIso(const std::string& floppy, const std::string& iso,
                      const std::string& options) {
    // genisoimage takes -b and -c relative to the folder it packs. So the floppy is copied into a
    // folder named after the ISO as boot.img, and boot.cat is the catalog it adds. The folder is
    // removed afterwards.
    const std::string root = iso + ".root";
    std::filesystem::create_directories(root);
    std::filesystem::copy_file(floppy, root + "/boot.img",
                               std::filesystem::copy_options::overwrite_existing);
    Shell("genisoimage -quiet -o " + Quoted(iso) + " -b boot.img -c boot.cat " + options + " " +
          Quoted(root));
    std::filesystem::remove_all(root);
}

void SliceFile(const std::string& path, std::uint64_t offset, std::uint64_t length,
               const std::string& to) {
    // A range running past the end of `path` throws in ReadRange, and nothing is written to `to`.
    WriteFileBytes(to, ReadRange(path, offset, length));
}

std::uint64_t FindInside(const std::vector<std::uint8_t>& whole,
                         const std::vector<std::uint8_t>& part, std::uint64_t step) {
    // Tries offsets 0, step, 2×step and so on while `part` still fits, and returns the first
    // match. An earlier copy of the same bytes wins, and an empty `part` matches at 0. `step` must
    // be nonzero, or `at` never advances.
    for (std::uint64_t at = 0; at + part.size() <= whole.size(); at += step) {
        if (std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(at))) {
            return at;
        }
    }
    throw std::runtime_error("not found inside");
}

std::vector<std::uint8_t> ExtractWithMcopy(const std::string& volume,
                                           const std::string& innerPath) {
    const std::string out = volume + ".extracted";
    std::filesystem::remove(out);
    // -n lets mcopy replace a host file without asking. The output is removed before and after, so
    // a stale extract is never read back.
    Shell("mcopy -n -i " + Quoted(volume) + " " + Quoted("::" + innerPath) + " " + Quoted(out));
    auto bytes = ReadFileBytes(out);
    std::filesystem::remove(out);
    return bytes;
}

std::string FsckComplaints(const std::string& volume) {
    std::string output;
    // -n checks without changing the volume. Any nonzero exit counts as a complaint, and a fixed
    // message stands in for silent output, so failure never yields an empty string.
    if (ShellStatus("fsck.fat -n " + Quoted(volume), output) == 0) {
        return {};
    }
    return output.empty() ? std::string("fsck.fat failed") : output;
}

FatLayout ReadFatLayout(const std::string& path, std::uint64_t volumeOffset) {
    const auto boot = ReadRange(path, volumeOffset, 512);
    FatLayout layout;
    // These are the standard boot sector fields: bytes per sector at 11, sectors per cluster at
    // 13, reserved sectors at 14, FAT count at 16 and root entries at 17. Total sectors are at 19,
    // or at 32 when that is 0; sectors per FAT are at 22, or FAT32's field at 36 when that is 0.
    layout.bytesPerSector = Le(boot, 11, 2);
    layout.clusterBytes = layout.bytesPerSector * boot[13];
    const std::uint64_t reserved = Le(boot, 14, 2);
    layout.fats = boot[16];
    const std::uint64_t rootEntries = Le(boot, 17, 2);
    const std::uint64_t total = Le(boot, 19, 2) != 0 ? Le(boot, 19, 2) : Le(boot, 32, 4);
    const std::uint64_t fatSectors = Le(boot, 22, 2) != 0 ? Le(boot, 22, 2) : Le(boot, 36, 4);
    // The root rounds up to whole sectors: 224 entries × 32 = 7168 bytes, which is 14 sectors of
    // 512. On FAT32 the root entry count is 0, so rootOffset equals dataOffset.
    const std::uint64_t rootSectors =
        (rootEntries * 32 + layout.bytesPerSector - 1) / layout.bytesPerSector;
    layout.fatOffset = reserved * layout.bytesPerSector;
    layout.fatBytes = fatSectors * layout.bytesPerSector;
    layout.rootOffset =
        layout.fatOffset + static_cast<std::uint64_t>(layout.fats) * layout.fatBytes;
    // Example: 1 reserved sector, 2 FATs of 9 sectors and a 14-sector root give 33 sectors, so
    // dataOffset is 16896. With 2880 sectors and 1 sector per cluster, that is 2847 clusters.
    const std::uint64_t meta = reserved + layout.fats * fatSectors + rootSectors;
    layout.dataOffset = meta * layout.bytesPerSector;
    layout.clusters = static_cast<std::uint32_t>((total - meta) / boot[13]);
    // The FAT type follows from the cluster count alone, using the FAT specification's limits. The
    // division drops a partial cluster at the end.
    layout.bits = layout.clusters < 4085 ? 12 : layout.clusters < 65525 ? 16 : 32;
    return layout;
}

std::uint32_t GetFatEntry(const std::string& path, const FatLayout& layout, std::uint32_t n,
                          int copy, std::uint64_t volumeOffset) {
    // FAT copies lie back to back, so copy k starts k × fatBytes past FAT 0.
    const std::uint64_t fat =
        volumeOffset + layout.fatOffset + static_cast<std::uint64_t>(copy) * layout.fatBytes;
    switch (layout.bits) {
        case 12: {
            // A FAT12 entry takes 1.5 bytes, so entry n starts at byte n + n/2. Even n is the low
            // 12 bits of the two bytes, odd n the high 12. Example: n = 3 reads bytes 4 and 5 and
            // shifts right by 4.
            const auto b = ReadRange(path, fat + n + n / 2, 2);
            const std::uint32_t word = Le(b, 0, 2);
            return (n & 1) != 0 ? word >> 4 : word & 0xFFF;
        }
        case 16:
            return Le(ReadRange(path, fat + n * 2ull, 2), 0, 2);
        default:
            // FAT32's top 4 bits are reserved and masked off the value returned.
            return Le(ReadRange(path, fat + n * 4ull, 4), 0, 4) & 0x0FFFFFFF;
    }
}

void SetFatEntry(const std::string& path, const FatLayout& layout, std::uint32_t n,
                 std::uint32_t value, unsigned copies, std::uint64_t volumeOffset) {
    // Only copies whose bit is set in `copies` are written; bits at or above layout.fats are
    // ignored. So 0x1 damages FAT 0 alone and leaves the copies disagreeing.
    for (int copy = 0; copy < layout.fats; ++copy) {
        if ((copies & (1u << copy)) == 0) {
            continue;
        }
        const std::uint64_t fat =
            volumeOffset + layout.fatOffset + static_cast<std::uint64_t>(copy) * layout.fatBytes;
        switch (layout.bits) {
            case 12: {
                const std::uint64_t at = fat + n + n / 2;
                std::uint32_t word = Le(ReadRange(path, at, 2), 0, 2);
                // Read, change, write: the 4 bits belonging to the neighbouring entry in the same
                // bytes are kept. That is the low nibble for odd n and the top nibble for even n.
                word = (n & 1) != 0 ? (word & 0x000F) | ((value & 0xFFF) << 4)
                                    : (word & 0xF000) | (value & 0xFFF);
                PatchFile(path, at,
                          {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)});
                break;
            }
            case 16:
                PatchFile(
                    path, fat + n * 2ull,
                    {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
                break;
            default:
                // All 32 bits come from `value`; the reserved top 4 bits already in the FAT are
                // not kept.
                PatchFile(path, fat + n * 4ull,
                          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 24)});
        }
    }
}

std::vector<std::uint32_t> ChainOf(const std::string& path, const FatLayout& layout,
                                   std::uint32_t first, std::size_t limit,
                                   std::uint64_t volumeOffset) {
    // Follows FAT 0 and stops at a value below 2 (free or reserved), at an end mark, or at `limit`
    // clusters. So a chain planted to loop back on itself still ends. The end mark itself is not
    // included.
    const std::uint32_t end = layout.bits == 12 ? 0xFF8 : layout.bits == 16 ? 0xFFF8 : 0x0FFFFFF8;
    std::vector<std::uint32_t> chain;
    for (std::uint32_t c = first; c >= 2 && c < end && chain.size() < limit;
         c = GetFatEntry(path, layout, c, 0, volumeOffset)) {
        chain.push_back(c);
    }
    return chain;
}

std::uint64_t RootEntryOffset(const std::string& path, const FatLayout& layout,
                              std::string_view shortName, std::uint64_t volumeOffset) {
    // On FAT12/16 the whole fixed root region between rootOffset and dataOffset is scanned.
    std::uint64_t root = volumeOffset + layout.rootOffset;
    std::uint64_t length = layout.dataOffset - layout.rootOffset;
    if (layout.bits == 32) {
        // The root folder's first cluster: enough for the few files a fixture puts there.
        const auto boot = ReadRange(path, volumeOffset, 512);
        // FAT32's root starts at the cluster in the boot sector's field at 44. Data clusters are
        // numbered from 2, hence the -2.
        root = volumeOffset + layout.dataOffset + (Le(boot, 44, 4) - 2) * layout.clusterBytes;
        length = layout.clusterBytes;
    }
    const auto bytes = ReadRange(path, root, length);
    // Only the first shortName.size() bytes of each 32-byte entry are compared. The first match
    // wins, and its offset is returned from the start of the file, volumeOffset included.
    for (std::uint64_t at = 0; at + 32 <= bytes.size(); at += 32) {
        if (std::equal(shortName.begin(), shortName.end(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
            return root + at;
        }
    }
    throw std::runtime_error("no root entry " + std::string(shortName));
}

std::vector<std::uint8_t> ImageBytes(const std::string& path) {
    // std::filesystem::file_size throws for a missing file before anything is read.
    return ReadRange(path, 0, std::filesystem::file_size(path));
}

void PatchFile(const std::string& path, std::uint64_t offset,
               const std::vector<std::uint8_t>& bytes) {
    // The mode "r+b" requires the file to exist and does not truncate it. Writing past its end
    // extends it.
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) {
        throw std::runtime_error("can not open " + path);
    }
    const bool ok = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                    std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked too, because buffered bytes may fail only when they are flushed.
    if (std::fclose(file) != 0 || !ok) {
        throw std::runtime_error("can not patch " + path);
    }
}

std::vector<std::uint64_t> DifferingOffsets(const std::vector<std::uint8_t>& a,
                                            const std::vector<std::uint8_t>& b) {
    std::vector<std::uint64_t> offsets;
    const std::size_t common = std::min(a.size(), b.size());
    // Each search restarts one past the last difference and records its index until the shorter
    // length is reached. Example: {1,2,3} and {1,9,3,4} give {1, 3}.
    for (auto at =
             std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
         at.first != a.begin() + static_cast<std::ptrdiff_t>(common);
         at = std::mismatch(at.first + 1, a.begin() + static_cast<std::ptrdiff_t>(common),
                            at.second + 1)) {
        offsets.push_back(static_cast<std::uint64_t>(at.first - a.begin()));
    }
    // When the lengths differ, every index past the shorter end counts as a difference.
    for (std::size_t i = common; i < std::max(a.size(), b.size()); ++i) {
        offsets.push_back(i);
    }
    return offsets;
}

}  // namespace morvex::test

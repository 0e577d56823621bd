// Opening an image as a disk, finding a file on its volumes and searching it for drivers.
#include "disk/DiskImage.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "disk/Bytes.h"
#include "image/EntryTable.h"

namespace morvex::disk {

// Maps each kind to the name the header lists, for reports and messages.
std::string_view ContainerName(ContainerKind kind) {
    switch (kind) {
        case ContainerKind::raw:
            return "raw";
        case ContainerKind::vhdFixed:
            return "vhd-fixed";
        case ContainerKind::vhdDynamic:
            return "vhd-dynamic";
        case ContainerKind::elTorito:
            return "el-torito";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer;
    // that value is named as raw.
    return "raw";
}

// `out` is cleared first and the new image is built in a local, moved into `out` only at the end,
// so on every refusal `out` stays empty.
DiskOutcome DiskImage::Open(FileHandle& image, std::unique_ptr<DiskImage>& out) {
    out.reset();
    const auto length = FileLength(image);
    if (!length) {
        return DiskOutcome::imageUnreadable;
    }
    // The nothrow form makes an allocation failure a noMemory outcome instead of an exception.
    std::unique_ptr<DiskImage> opened(new (std::nothrow) DiskImage);
    if (opened == nullptr) {
        return DiskOutcome::noMemory;
    }
    if (const DiskOutcome outcome = OpenContainer(image, *length, opened->m_disk);
        outcome != DiskOutcome::ok) {
        return outcome;
    }
    // An allocation failure while the volume list is built is returned as noMemory rather than
    // escaping.
    try {
        auto volumes = FindVolumes(*opened->m_disk);
        if (!volumes) {
            return DiskOutcome::imageUnreadable;
        }
        opened->m_volumes = std::move(*volumes);
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    // A recognised container with no volumes is still opened; only a raw file with none is refused
    // here, which is what lets IsDiskImage answer false.
    if (opened->m_volumes.empty() && opened->Container() == ContainerKind::raw) {
        return DiskOutcome::notADiskImage;
    }
    out = std::move(opened);
    return DiskOutcome::ok;
}

DiskOutcome DiskImage::OpenFat(int volume, std::unique_ptr<FatVolume>& out) {
    // Volume numbers are 1-based: with two volumes, 0 and 3 are noSuchVolume and 2 reads
    // m_volumes[1].
    if (volume < 1 || static_cast<std::size_t>(volume) > m_volumes.size()) {
        return DiskOutcome::noSuchVolume;
    }
    // Overlapping volumes are refused before any FAT parsing of their bytes.
    if (m_volumes[static_cast<std::size_t>(volume) - 1].overlaps) {
        return DiskOutcome::overlappingVolume;
    }
    return FatVolume::Open(*m_disk, m_volumes[static_cast<std::size_t>(volume) - 1], out);
}

DiskOutcome DiskImage::Locate(std::string_view path, std::optional<int> volume, Located& out) {
    // With a number given, that volume's answer is returned as it is, failure included;
    // `out.volume` is set even when the open fails.
    if (volume) {
        out.volume = *volume;
        if (const DiskOutcome opened = OpenFat(*volume, out.fat); opened != DiskOutcome::ok) {
            return opened;
        }
        return out.fat->Find(path, out.entry);
    }
    // Without a number, every volume is asked; one that can not answer (no FAT, damaged) is
    // passed over, and its reason told only when no volume has the file.
    std::optional<DiskOutcome> firstFailure;
    // Counts every volume with the file although only the first is kept. For example, a file on
    // volumes 1 and 3 leaves volume 1 in `out` but returns fileOnSeveralVolumes.
    int found = 0;
    for (const Volume& candidate : m_volumes) {
        std::unique_ptr<FatVolume> fat;
        DirEntry entry;
        DiskOutcome outcome = OpenFat(candidate.number, fat);
        if (outcome == DiskOutcome::ok) {
            outcome = fat->Find(path, entry);
        }
        if (outcome == DiskOutcome::ok) {
            if (++found == 1) {
                out.volume = candidate.number;
                out.fat = std::move(fat);
                out.entry = std::move(entry);
            }
        } else if (outcome != DiskOutcome::noFatVolume && outcome != DiskOutcome::fileNotFound &&
                   !firstFailure) {
            // noFatVolume and fileNotFound are ordinary answers, not failures; only the first
            // other reason is kept.
            firstFailure = outcome;
        }
    }
    if (found > 1) {
        return DiskOutcome::fileOnSeveralVolumes;
    }
    if (found == 1) {
        return DiskOutcome::ok;
    }
    // With no match, a real failure outranks fileNotFound, so a damaged volume is reported instead
    // of a plain miss.
    return firstFailure.value_or(DiskOutcome::fileNotFound);
}

// Appends to `out` without clearing it. Matching files are gathered by the walk first, and their
// contents are read only after it ends.
DiskOutcome FindDrivers(FatVolume& fat, int volume, std::vector<DriverCandidate>& out) {
    std::vector<DirEntry> files;
    try {
        const DiskOutcome walked = fat.Walk([&](const DirEntry& entry) {
            const std::string_view extension = entry.Extension();
            // OR-ing 0x20 folds ASCII upper case to lower, so "SYS", "sys" and "Sys" all match:
            // 'S' is 0x53, and 0x53 | 0x20 is 0x73, 's'.
            if (!entry.IsFolder() && extension.size() == 3 && (extension[0] | 0x20) == 's' &&
                (extension[1] | 0x20) == 'y' && (extension[2] | 0x20) == 's') {
                files.push_back(entry);
            }
        });
        if (walked != DiskOutcome::ok) {
            return walked;
        }
        std::vector<std::uint8_t> head;
        std::vector<std::uint32_t> chain;
        for (const DirEntry& file : files) {
            // A file whose chain is broken is skipped and does not end the search.
            if (fat.FileChain(file, chain) != DiskOutcome::ok) {
                continue;
            }
            // At most kImageBufferSize bytes are read: a 1,000-byte file reads 1,000, and a larger
            // one reads only the buffer's worth.
            head.resize(std::min<std::size_t>(file.size, kImageBufferSize));
            const bool read = fat.ReadChain(chain, 0, head);
            // A failed read ends the whole search, unlike a bad chain or a missing table.
            if (!read) {
                return DiskOutcome::imageUnreadable;
            }
            const std::int32_t table = FindTableMarker(head);
            // An offset of 0 is taken as no table found.
            if (table == 0 || !IsTableConsistent(head, static_cast<std::size_t>(table))) {
                continue;
            }
            // A candidate is offered as its path, so only one its path leads back to: a damaged
            // folder may hold a blank name, a separator inside a name or one name twice, and
            // the path would then open another file or none.
            DirEntry named;
            const DiskOutcome lookup = fat.Find(file.path, named);
            // Only a read failure or a lack of memory stops the search; any other lookup result
            // just drops this file.
            if (lookup == DiskOutcome::imageUnreadable || lookup == DiskOutcome::noMemory) {
                return lookup;
            }
            if (lookup != DiskOutcome::ok || named.entryOffset != file.entryOffset) {
                continue;
            }
            const EntryTable header = ReadEntryTable(head, static_cast<std::size_t>(table));
            // The capacity and count come from the table's header in the bytes already read, so
            // nothing more is read for them.
            out.push_back({volume, file.path, header.capacity, header.count});
        }
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    return DiskOutcome::ok;
}

DiskOutcome FindDriversOnEveryVolume(DiskImage& image, std::vector<DriverCandidate>& out) {
    const int volumes = static_cast<int>(image.Volumes().size());
    for (int number = 1; number <= volumes; ++number) {
        std::unique_ptr<FatVolume> fat;
        DiskOutcome outcome = image.OpenFat(number, fat);
        // The size before this volume lets a volume that fails partway take back the candidates it
        // had already added.
        const std::size_t before = out.size();
        if (outcome == DiskOutcome::ok) {
            outcome = FindDrivers(*fat, number, out);
        }
        if (outcome == DiskOutcome::noMemory) {
            return outcome;
        }
        if (outcome != DiskOutcome::ok) {
            // Shrinking never allocates.
            out.resize(before);
        }
    }
    return DiskOutcome::ok;
}

std::string InsideImagePath(const std::string& image, const std::string& path) {
    // For example, "/images/boot.img" and "DOS/KESTRIN.SYS" give
    // "/images/boot.img::DOS/KESTRIN.SYS".
    return image + "::" + path;
}

std::optional<bool> IsDiskImage(FileSystem& files, const std::string& path) {
    // An image that can not be opened gives nothing rather than false; the file is closed before
    // the answer is returned.
    auto file = files.Open(path, OpenMode::readExisting);
    if (file == nullptr) {
        return std::nullopt;
    }
    const auto image = IsDiskImage(*file);
    file->Close();
    return image;
}

std::optional<bool> IsDiskImage(FileHandle& file) {
    std::unique_ptr<DiskImage> image;
    // Only the outcome matters: the opened image is destroyed on return.
    switch (DiskImage::Open(file, image)) {
        case DiskOutcome::imageUnreadable:
        case DiskOutcome::noMemory:
            return std::nullopt;
        case DiskOutcome::notADiskImage:
            return false;
        default:
            // A container or volume was recognised, even where it is refused.
            return true;
    }
}

bool LooksLikeDiskImage(std::span<const std::uint8_t> head) {
    for (const std::string_view magic :
         {std::string_view("QFI\xFB"), std::string_view("KDMV"), std::string_view("COWD"),
          std::string_view("# Disk DescriptorFile"), std::string_view("conectix")}) {
        if (HasText(head, 0, magic)) {
            return true;
        }
    }
    // The four bytes are read little-endian at 0x40, so the head must reach 0x44.
    if (head.size() >= 0x44 && Le32(head, 0x40) == 0xBEDA107Fu) {
        return true;
    }
    // 16 * 2048 + 1 is offset 32,769: one byte into sector 16 of 2048-byte sectors.
    if (HasText(head, 16 * 2048 + 1, "CD001")) {
        return true;
    }
    // Only a head shorter than the buffer is the whole file, so only then is its end the footer's
    // place. A 10,240-byte file is checked at 9,728 and 9,729.
    if (head.size() < kImageBufferSize) {
        for (const std::size_t footer : {std::size_t{512}, std::size_t{511}}) {
            if (head.size() >= footer && HasText(head, head.size() - footer, "conectix")) {
                return true;
            }
        }
    }
    // A boot sector or partition table needs a full first sector of 512 bytes.
    return head.size() >= 512 &&
           (IsSaneBootSector(head) ||
            IsPartitionTable(head, std::numeric_limits<std::uint64_t>::max()));
}

std::optional<bool> LooksLikeDiskImage(FileHandle& file, std::span<const std::uint8_t> head) {
    if (LooksLikeDiskImage(head)) {
        return true;
    }
    // A head shorter than the buffer was the whole file, which the check above has already judged.
    if (head.size() < kImageBufferSize) {
        return false;  // the whole file, judged above
    }
    const auto length = FileLength(file);
    if (!length) {
        return std::nullopt;
    }
    if (*length <= head.size()) {
        // Exactly the bytes read: judged whole, footer included.
        for (const std::size_t footer : {std::size_t{512}, std::size_t{511}}) {
            if (HasText(head, head.size() - footer, "conectix")) {
                return true;
            }
        }
        return false;
    }
    std::array<std::uint8_t, 512> buffer{};
    // The file is longer than `head` here, so the last 512 bytes start inside it.
    const auto got = ReadFully(file, *length - buffer.size(), buffer);
    if (!got) {
        return std::nullopt;
    }
    // A file that ends early meanwhile shows what arrived, which can hold no footer.
    const auto tail = std::span(buffer).first(*got);
    // Virtual PC before 2004 wrote the footer one byte short.
    return tail.size() == buffer.size() &&
           (HasText(tail, 0, "conectix") || HasText(tail, 1, "conectix"));
}

}  // namespace morvex::disk

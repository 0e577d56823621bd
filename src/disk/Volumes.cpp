// Reading sector 0 as a boot sector or a partition table, and walking the extended chain.
#include "disk/Volumes.h"

#include <array>
#include <set>

#include "disk/Bytes.h"

namespace morvex::disk {
namespace {

constexpr std::uint64_t kTableSector = 512;
constexpr std::size_t kEntriesAt = 446;
constexpr int kMostLogicals = 256;

bool IsPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool IsExtended(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

bool HasSignature(std::span<const std::uint8_t> sector) {
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

struct Entry {
    std::uint8_t status;
    std::uint8_t type;
    std::uint32_t start;
    std::uint32_t sectors;
};

Entry EntryAt(std::span<const std::uint8_t> sector, int index) {
    const std::size_t at = kEntriesAt + static_cast<std::size_t>(index) * 16;
    return {sector[at], sector[at + 4], Le32(sector, at + 8), Le32(sector, at + 12)};
}

}  // namespace

bool IsSaneBootSector(std::span<const std::uint8_t> sector) {
    if (sector.size() < 512) {
        return false;
    }
    const bool jump = (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
    const std::uint32_t bytesPerSector = Le16(sector, 11);
    const std::uint32_t sectorsPerCluster = sector[13];
    const std::uint32_t reserved = Le16(sector, 14);
    const std::uint32_t fats = sector[16];
    const std::uint32_t total = Le16(sector, 19) != 0 ? Le16(sector, 19) : Le32(sector, 32);
    const std::uint32_t fatSectors = Le16(sector, 22) != 0 ? Le16(sector, 22) : Le32(sector, 36);
    const std::uint8_t media = sector[21];
    return jump && IsPowerOfTwo(bytesPerSector) && bytesPerSector >= 512 &&
           bytesPerSector <= 4096 && IsPowerOfTwo(sectorsPerCluster) && sectorsPerCluster <= 128 &&
           reserved != 0 && (fats == 1 || fats == 2) && (media == 0xF0 || media >= 0xF8) &&
           total != 0 && fatSectors != 0;
}

bool IsPartitionTable(std::span<const std::uint8_t> sector, std::uint64_t diskSize) {
    if (sector.size() < 512 || !HasSignature(sector)) {
        return false;
    }
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const Entry entry = EntryAt(sector, i);
        if (entry.status != 0x00 && entry.status != 0x80) {
            return false;
        }
        if (entry.type != 0) {
            if (entry.start == 0 || entry.sectors == 0 ||
                std::uint64_t{entry.start} * kTableSector >= diskSize) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

std::optional<std::vector<Volume>> FindVolumes(VirtualDisk& disk) {
    std::vector<Volume> volumes;
    std::array<std::uint8_t, 512> sector{};
    if (!disk.Read(0, sector)) {
        // A read error is no answer: taken for "no volumes", it would call an image that
        // could not be read a file of another kind.
        if (disk.Size() >= sector.size()) {
            return std::nullopt;
        }
        return volumes;
    }
    if (IsSaneBootSector(sector)) {
        volumes.push_back({1, 0, disk.Size()});
        return volumes;
    }
    if (!IsPartitionTable(sector, disk.Size())) {
        return volumes;
    }
    std::vector<std::uint64_t> tables{0};  // the sectors holding partition tables
    std::vector<Entry> extended;
    for (int i = 0; i < 4; ++i) {
        const Entry entry = EntryAt(sector, i);
        if (entry.type == 0 || entry.sectors == 0) {
            continue;
        }
        if (IsExtended(entry.type)) {
            extended.push_back(entry);
            continue;
        }
        volumes.push_back({static_cast<int>(volumes.size()) + 1,
                           std::uint64_t{entry.start} * kTableSector,
                           std::uint64_t{entry.sectors} * kTableSector});
    }
    for (const Entry& container : extended) {
        // Each EBR's logical entry is relative to that EBR; its link to the next EBR is
        // relative to the extended partition's start. A link seen before is a loop.
        std::set<std::uint64_t> seen;
        std::uint64_t ebr = container.start;
        for (int step = 0; step < kMostLogicals && seen.insert(ebr).second; ++step) {
            std::array<std::uint8_t, 512> link{};
            if (!disk.Read(ebr * kTableSector, link)) {
                // A link past the disk's end ends the chain; a read that fails inside the disk
                // gives no answer, as the first sector's does: the logical volumes after it
                // would go missing without a word.
                if (ebr < disk.Size() / kTableSector) {
                    return std::nullopt;
                }
                break;
            }
            if (!HasSignature(link)) {
                break;
            }
            tables.push_back(ebr);
            const Entry logical = EntryAt(link, 0);
            if (logical.type != 0 && logical.sectors != 0 && !IsExtended(logical.type)) {
                volumes.push_back({static_cast<int>(volumes.size()) + 1,
                                   (ebr + logical.start) * kTableSector,
                                   std::uint64_t{logical.sectors} * kTableSector});
            }
            const Entry next = EntryAt(link, 1);
            if (!IsExtended(next.type) || next.start == 0) {
                break;
            }
            ebr = std::uint64_t{container.start} + next.start;
        }
    }
    for (Volume& volume : volumes) {
        const auto covers = [&](std::uint64_t start, std::uint64_t bytes) {
            return start < volume.offset + volume.length && volume.offset < start + bytes;
        };
        for (const std::uint64_t sector : tables) {
            volume.overlaps = volume.overlaps || covers(sector * kTableSector, kTableSector);
        }
        for (const Volume& other : volumes) {
            volume.overlaps = volume.overlaps ||
                              (other.number != volume.number && covers(other.offset, other.length));
        }
    }
    return volumes;
}

}  // namespace morvex::disk

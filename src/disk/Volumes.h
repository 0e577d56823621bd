// The volumes of a virtual disk: one partitionless volume, or the MBR's primaries and the
// logical partitions of its extended ones, numbered as the user counts them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "disk/Container.h"

namespace morvex::disk {

struct Volume {
    int number = 0;            // 1-based: primaries in table order, then logicals in chain order
    std::uint64_t offset = 0;  // bytes from the start of the virtual disk
    std::uint64_t length = 0;
    // It covers a partition table sector or part of another volume: writing inside it could
    // change them, so it is refused.
    bool overlaps = false;
};

// Whether `sector` (at least 512 bytes) starts with a boot sector whose parameters a FAT
// volume could have. Tried before any partition table: both end with 55 AA.
bool IsSaneBootSector(std::span<const std::uint8_t> sector);

// Whether `sector` holds a partition table: the signature, valid status bytes and at least one
// entry inside a disk of `diskSize` bytes.
bool IsPartitionTable(std::span<const std::uint8_t> sector, std::uint64_t diskSize);

// The disk's volumes; empty when neither a boot sector nor a partition table is found (or the
// disk is shorter than one sector); nothing when its first sector can not be read, which says
// nothing about what the disk holds. Partition tables count 512-byte sectors, whatever the
// volumes use; positions come from them, never from a boot sector's hidden sectors.
std::optional<std::vector<Volume>> FindVolumes(VirtualDisk& disk);

}  // namespace morvex::disk

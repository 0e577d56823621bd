// A FAT12, FAT16 or FAT32 volume read in place: its boot sector, the active FAT, the folder
// tree, a file's cluster chain and the checks a file must pass before a byte of it is written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disk/Container.h"
#include "disk/DiskOutcome.h"
#include "disk/Volumes.h"

namespace morvex::disk {

enum class FatType { fat12, fat16, fat32 };

// "FAT12", "FAT16", "FAT32".
std::string_view FatTypeName(FatType type);

// A live directory entry: not deleted, no long-name part, no volume label, not "." or "..".
struct DirEntry {
    static constexpr std::uint8_t kReadOnly = 0x01;
    static constexpr std::uint8_t kFolder = 0x10;

    std::string path;      // from the volume's root, "/" between short names: /DOS/KESTRIN.SYS
    std::string longName;  // UTF-8, empty when the entry has none
    std::uint8_t attributes = 0;
    std::uint32_t firstCluster = 0;
    std::uint32_t size = 0;
    std::uint64_t entryOffset = 0;  // where the 32 bytes lie on the disk: the entry's identity

    bool IsFolder() const { return (attributes & kFolder) != 0; }
    // The short name's extension, as stored (upper case): "SYS".
    std::string_view Extension() const;
};

class FatVolume {
  public:
    // Reads the boot sector and the active FAT of `volume` on `disk`, which must outlive it.
    static DiskOutcome Open(VirtualDisk& disk, const Volume& volume,
                            std::unique_ptr<FatVolume>& out);

    FatType Type() const { return m_type; }
    std::uint32_t ClusterBytes() const { return m_clusterBytes; }
    // The disk offset of a data cluster (2 ... ClusterCount()+1).
    std::uint64_t ClusterOffset(std::uint32_t cluster) const;

    VirtualDisk& Disk() { return m_disk; }

    // Fills `dest` with the bytes at `offset` of a file whose clusters are `chain`, cluster by
    // cluster; false when they run past the chain or a read fails.
    bool ReadChain(const std::vector<std::uint32_t>& chain, std::uint64_t offset,
                   std::span<std::uint8_t> dest) const;

    // Every live entry of every folder, a folder before what it holds. A folder whose chain
    // is broken, or that a second path reaches, stops the walk as brokenFileSystem.
    DiskOutcome Walk(const std::function<void(const DirEntry&)>& visit);

    // The entry `path` names from the root: parts split at "/" or "\", each matching a short
    // name or a long name, ignoring ASCII case.
    DiskOutcome Find(std::string_view path, DirEntry& found);

    // The file's clusters in order, exactly as many as its size needs; refused when the chain
    // loops, leaves the clusters, reaches a free or bad one, or is shorter or longer.
    DiskOutcome FileChain(const DirEntry& file, std::vector<std::uint32_t>& chain) const;

    // What a file must pass before it is written: not read-only, a volume not marked in use or
    // damaged, FAT copies alike where they should be, and no other entry or chain sharing any
    // of its clusters.
    DiskOutcome CheckForWriting(const DirEntry& file, const std::vector<std::uint32_t>& chain);

  private:
    FatVolume(VirtualDisk& disk, const Volume& volume) : m_disk(disk), m_volume(volume) {}
    DiskOutcome ReadBootSector();
    DiskOutcome ReadFat();
    const std::vector<std::uint8_t>* FatPiece(std::size_t index) const;
    std::uint8_t FatByte(std::uint64_t at) const;
    std::uint32_t Entry(std::uint32_t n) const;
    DiskOutcome WalkFolders(const std::function<void(const DirEntry&)>& visit);
    DiskOutcome FindPath(std::string_view path, DirEntry& found);
    DiskOutcome WalkChain(const DirEntry& file, std::vector<std::uint32_t>& chain) const;
    DiskOutcome CheckEverything(const DirEntry& file, const std::vector<std::uint32_t>& chain);
    bool IsEnd(std::uint32_t value) const;
    std::uint32_t BadMark() const;
    DiskOutcome FolderBytes(std::uint32_t firstCluster, std::vector<std::uint8_t>& bytes,
                            std::vector<std::uint32_t>& clusters, std::vector<bool>* seen) const;
    DiskOutcome ForEachEntry(std::uint32_t folder, const std::string& folderPath,
                             std::vector<bool>* seen,
                             const std::function<void(const DirEntry&)>& visit) const;
    DiskOutcome CompareFatCopies();
    // Whether an entry outside `ours` (one byte a cluster, nonzero for ours) leads into it.
    bool AnyChainRunsInto(const std::vector<std::uint8_t>& ours) const;

    VirtualDisk& m_disk;
    Volume m_volume;
    FatType m_type = FatType::fat12;
    std::uint32_t m_bytesPerSector = 0;
    std::uint32_t m_clusterBytes = 0;
    std::uint32_t m_fats = 0;
    std::uint32_t m_activeFat = 0;
    bool m_mirrored = true;
    std::uint64_t m_fatOffset = 0;   // of FAT 0, from the volume's start
    std::uint64_t m_fatBytes = 0;    // each copy's size
    std::uint64_t m_rootOffset = 0;  // FAT12/16's fixed root folder
    std::uint32_t m_rootEntries = 0;
    std::uint32_t m_rootCluster = 0;  // FAT32's
    std::uint64_t m_dataOffset = 0;
    std::uint32_t m_clusterCount = 0;
    bool m_dirty = false;
    // The active copy's bytes of entries 0 ... ClusterCount()+1, read in pieces as needed. A
    // piece that can not be read makes the entries read as 0 and every answer imageUnreadable.
    static constexpr std::uint64_t kFatPiece = 16384;
    std::uint64_t m_fatUsed = 0;
    mutable std::vector<std::vector<std::uint8_t>> m_fatPieces;
    mutable bool m_fatUnreadable = false;
};

}  // namespace morvex::disk

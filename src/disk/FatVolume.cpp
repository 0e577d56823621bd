// The FAT layer: boot sector, FAT entries, folders with their long names, chains and checks.
#include "disk/FatVolume.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "disk/Bytes.h"

namespace morvex::disk {
namespace {

// Every folder entry, short entry or long-name part, takes 32 bytes. Folders are stepped through
// and sized in these units.
constexpr std::size_t kEntrySize = 32;
// A long-name part is recognised by the low six attribute bits equalling exactly read-only,
// hidden, system and volume label together.
constexpr std::uint8_t kLongNamePart = 0x0F;
// An entry with this bit set that is not a long-name part is a volume label, so the listing skips
// it.
constexpr std::uint8_t kVolumeLabel = 0x08;
// No folder holds more than 65,536 entries.
constexpr std::uint64_t kMostFolderBytes = 65536 * kEntrySize;

// Upper-cases ASCII letters only. Any other byte, including the UTF-8 bytes of a long name, passes
// unchanged.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Strings of different lengths never match. Otherwise each pair of bytes is compared after Upper,
// so "kestrin.sys" matches "KESTRIN.SYS".
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) {
            return false;
        }
    }
    return true;
}

// Builds "NAME.EXT" from the entry's first 11 bytes, trimming trailing spaces from each part. For
// example, "KESTRIN SYS" gives "KESTRIN.SYS", and "README" followed by spaces with a blank
// extension gives "README" with no dot.
std::string ShortName(std::span<const std::uint8_t> entry) {
    const auto part = [&](std::size_t from, std::size_t length) {
        std::string text;
        for (std::size_t i = from; i < from + length; ++i) {
            text.push_back(static_cast<char>(entry[i]));
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    };
    std::string name = part(0, 8);
    // A first byte of 0x05 stands for 0xE5, because 0xE5 in that place marks a deleted entry.
    if (!name.empty() && entry[0] == 0x05) {
        name[0] = static_cast<char>(0xE5);  // a name that really starts with E5h
    }
    const std::string extension = part(8, 3);
    return extension.empty() ? name : name + "." + extension;
}

// Every long-name part carries this checksum of the 11-byte short name: rotate the sum right one
// bit, then add the next byte, modulo 256. Take uses it to tie a gathered long name to the short
// entry that follows it.
std::uint8_t ShortNameChecksum(std::span<const std::uint8_t> entry) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i) {
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    }
    return sum;
}

// Encodes one UTF-16 unit on its own as one to three UTF-8 bytes. For example, 0x00E9 becomes C3
// A9: 0xE9>>6 is 3, giving C3, and 0xE9&0x3F is 0x29, giving A9.
void AppendUtf8(std::string& out, std::uint16_t unit) {
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

// The long name spread over the parts before a short entry, gathered as they come.
class LongName {
  public:
    // Parts arrive highest order first. The part with bit 0x40 set starts a fresh buffer of
    // order×13 units, all 0xFFFF. Each later part must carry the next lower order and the same
    // checksum, and writes its 13 units at (order-1)×13. For example, a 20-unit name arrives as
    // 0x42 (units 13–25), then 0x01 (units 0–12).
    void Part(std::span<const std::uint8_t> entry) {
        const std::uint8_t order = entry[0] & 0x1F;
        if ((entry[0] & 0x40) != 0) {
            m_units.assign(std::size_t{order} * 13, 0xFFFF);
            m_expected = order;
            m_checksum = entry[13];
        } else if (order != m_expected || entry[13] != m_checksum) {
            m_units.clear();
        }
        // Once dropped, the buffer stays empty until the next part with bit 0x40 set. Order 0
        // cannot be placed anywhere and also drops the name.
        if (m_units.empty() || order == 0) {
            m_units.clear();
            return;
        }
        // These are the byte offsets of the 13 UTF-16 units within a part: five from byte 1, six
        // from byte 14, two from byte 28. Bytes 11–13 hold attributes, type and checksum.
        static constexpr std::array<std::size_t, 13> kUnitsAt{1,  3,  5,  7,  9,  14, 16,
                                                              18, 20, 22, 24, 28, 30};
        for (std::size_t i = 0; i < kUnitsAt.size(); ++i) {
            m_units[(order - 1u) * 13 + i] = Le16(entry, kUnitsAt[i]);
        }
        // After part 1 this reaches 0, which Take requires as proof that every part arrived.
        m_expected = static_cast<std::uint8_t>(order - 1);
    }

    // The name, when complete and made for this short entry; empty otherwise. Resets.
    std::string Take(std::span<const std::uint8_t> shortEntry) {
        std::string name;
        // The long name is used only when complete and when its checksum matches this short entry.
        // Otherwise the caller keeps just the short name.
        if (!m_units.empty() && m_expected == 0 && ShortNameChecksum(shortEntry) == m_checksum) {
            for (const std::uint16_t unit : m_units) {
                // 0x0000 ends a name that does not fill its last part, and 0xFFFF pads the rest.
                if (unit == 0x0000 || unit == 0xFFFF) {
                    break;
                }
                AppendUtf8(name, unit);
            }
        }
        // Cleared in every case, so a long name never attaches to a later short entry.
        m_units.clear();
        return name;
    }

  private:
    // The UTF-16 units of the name being gathered, or empty when none is under way.
    std::vector<std::uint16_t> m_units;
    // The order number the next part must carry.
    std::uint8_t m_expected = 0;
    // The short-name checksum taken from the first part. Later parts must repeat it.
    std::uint8_t m_checksum = 0;
};

// Splits at either slash and drops empty parts, so "\DOS//KESTRIN.SYS/" gives "DOS" and
// "KESTRIN.SYS", while "" or "/" gives none. The views point into `path`, which must outlive them.
std::vector<std::string_view> PathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // `i` runs up to and including the string's size, so the last part is flushed without a
    // trailing separator.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start) {
                parts.push_back(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

// The final return is reached only for a value outside the three enumerators.
std::string_view FatTypeName(FatType type) {
    switch (type) {
        case FatType::fat12:
            return "FAT12";
        case FatType::fat16:
            return "FAT16";
        case FatType::fat32:
            return "FAT32";
    }
    return "FAT";
}

// Takes the text after the last dot of the last path part, which is the short name. When there is
// no slash, rfind's npos plus one wraps to 0, so the whole path is used. "/DOS/KESTRIN.SYS" gives
// "SYS", and a name with no dot gives an empty view.
std::string_view DirEntry::Extension() const {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// `out` is emptied first and filled only on ok, so a failed open never leaves a half-read volume
// behind. The boot sector must be read before ReadFat, which sizes the FAT from its geometry.
DiskOutcome FatVolume::Open(VirtualDisk& disk, const Volume& volume,
                            std::unique_ptr<FatVolume>& out) {
    out.reset();
    std::unique_ptr<FatVolume> fat(new (std::nothrow) FatVolume(disk, volume));
    if (fat == nullptr) {
        return DiskOutcome::noMemory;
    }
    DiskOutcome outcome = fat->ReadBootSector();
    if (outcome == DiskOutcome::ok) {
        outcome = fat->ReadFat();
    }
    if (outcome == DiskOutcome::ok) {
        out = std::move(fat);
    }
    return outcome;
}

DiskOutcome FatVolume::ReadBootSector() {
    std::array<std::uint8_t, 512> boot{};
    // The first 512 bytes must lie inside both the disk and the volume. The first test keeps the
    // subtraction after it from wrapping.
    if (m_volume.offset > m_disk.Size() || m_disk.Size() - m_volume.offset < boot.size() ||
        m_volume.length < boot.size()) {
        return DiskOutcome::noFatVolume;
    }
    if (!m_disk.Read(m_volume.offset, boot)) {
        return DiskOutcome::imageUnreadable;
    }
    // A boot sector refused here means no FAT volume, rather than a damaged one.
    if (!IsSaneBootSector(boot)) {
        return DiskOutcome::noFatVolume;
    }
    m_bytesPerSector = Le16(boot, 11);
    // Cluster size is bytes per sector times sectors per cluster (byte 13), for example 512 × 4 =
    // 2048.
    m_clusterBytes = m_bytesPerSector * boot[13];
    const std::uint64_t reserved = Le16(boot, 14);
    m_fats = boot[16];
    m_rootEntries = Le16(boot, 17);
    // The 16-bit total sector count at byte 19 is used, or the 32-bit one at byte 32 when it is
    // zero.
    const std::uint64_t total = Le16(boot, 19) != 0 ? Le16(boot, 19) : Le32(boot, 32);
    const std::uint16_t fatSectors16 = Le16(boot, 22);
    const std::uint64_t fatSectors = fatSectors16 != 0 ? fatSectors16 : Le32(boot, 36);
    // Sectors of the fixed root, rounded up. For example, 224 entries × 32 = 7168 bytes, which is
    // 14 sectors of 512. FAT32 stores 0 entries, giving 0.
    const std::uint64_t rootSectors =
        (std::uint64_t{m_rootEntries} * kEntrySize + m_bytesPerSector - 1) / m_bytesPerSector;
    // Everything before the data area: reserved sectors, every FAT copy and the fixed root.
    const std::uint64_t metaSectors = reserved + m_fats * fatSectors + rootSectors;
    // The volume must fit both its partition and the disk.
    const std::uint64_t room = std::min(m_volume.length, m_disk.Size() - m_volume.offset);
    if (total <= metaSectors || total * m_bytesPerSector > room) {
        return DiskOutcome::brokenFileSystem;
    }
    // Leftover sectors that do not fill a cluster are dropped. Example: 2880 sectors, 1 reserved,
    // 2 FATs of 9 and 14 root sectors leave 2847 data sectors; at one sector per cluster that is
    // 2847 clusters, a FAT12.
    const std::uint64_t clusters = (total - metaSectors) / boot[13];
    // This cap keeps the highest cluster number, count+1, below the FAT32 bad mark 0x0FFFFFF7. So
    // a bad or end value can never pass as a data cluster.
    if (clusters == 0 || clusters > 0x0FFFFFF5) {
        return DiskOutcome::brokenFileSystem;
    }
    m_clusterCount = static_cast<std::uint32_t>(clusters);
    // The type is the cluster count's, whatever the label says.
    m_type = clusters < 4085 ? FatType::fat12 : clusters < 65525 ? FatType::fat16 : FatType::fat32;
    m_fatOffset = reserved * m_bytesPerSector;
    m_fatBytes = fatSectors * m_bytesPerSector;
    m_rootOffset = m_fatOffset + m_fats * m_fatBytes;
    // The data area starts right after the fixed root, at m_rootOffset plus the root's sectors.
    m_dataOffset = (reserved + m_fats * fatSectors + rootSectors) * m_bytesPerSector;
    if (m_type == FatType::fat32) {
        // FAT32 must have no fixed root and must give its FAT size only in the 32-bit field.
        if (m_rootEntries != 0 || fatSectors16 != 0) {
            return DiskOutcome::brokenFileSystem;
        }
        // Extended flags: bit 7 set means only the FAT numbered in the low four bits is used and
        // the copies are not kept alike.
        const std::uint16_t flags = Le16(boot, 40);
        m_mirrored = (flags & 0x80) == 0;
        m_activeFat = m_mirrored ? 0 : (flags & 0x0F);
        // The top four bits of a FAT32 cluster number are reserved and masked off.
        m_rootCluster = Le32(boot, 44) & 0x0FFFFFFF;
        m_dirty = (boot[65] & 0x01) != 0;
        // The active FAT must exist, and the root must be a data cluster (2 … count+1).
        if (m_activeFat >= m_fats || m_rootCluster < 2 || m_rootCluster > m_clusterCount + 1) {
            return DiskOutcome::brokenFileSystem;
        }
    } else {
        // FAT12/16 must have a fixed root and a 16-bit FAT size.
        if (m_rootEntries == 0 || fatSectors16 == 0) {
            return DiskOutcome::brokenFileSystem;
        }
        m_dirty = (boot[37] & 0x01) != 0;
    }
    return DiskOutcome::ok;
}

// Entries 0 and 1 are counted too. For the 2847-cluster FAT12 that is 2849 entries at 1.5 bytes,
// (8547+1)/2 = 4274 bytes. These must fit in one copy, and they make (4274+16383)/16384 = 1 piece.
DiskOutcome FatVolume::ReadFat() {
    const std::uint64_t entries = std::uint64_t{m_clusterCount} + 2;
    const std::uint64_t bytes = m_type == FatType::fat12   ? (entries * 3 + 1) / 2
                                : m_type == FatType::fat16 ? entries * 2
                                                           : entries * 4;
    if (bytes > m_fatBytes) {
        return DiskOutcome::brokenFileSystem;
    }
    m_fatUsed = bytes;
    // The FAT is read piece by piece as entries are asked for: a lookup reads a few pieces of
    // a FAT32's megabytes, a write's checks all of them.
    try {
        // Only the list of pieces is sized here. Each piece stays empty until FatPiece first needs
        // it.
        m_fatPieces.resize(static_cast<std::size_t>((bytes + kFatPiece - 1) / kFatPiece));
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    return DiskOutcome::ok;
}

// Loads piece `index` of the active copy on first use. The last piece holds only what remains of
// m_fatUsed. After any load fails, m_fatUnreadable stays set: pieces already loaded are still
// served, but empty ones give nullptr without another read.
const std::vector<std::uint8_t>* FatVolume::FatPiece(std::size_t index) const {
    std::vector<std::uint8_t>& piece = m_fatPieces[index];
    if (piece.empty() && !m_fatUnreadable) {
        const std::uint64_t at = std::uint64_t{index} * kFatPiece;
        try {
            piece.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(kFatPiece, m_fatUsed - at)));
        } catch (const std::bad_alloc&) {
            m_fatUnreadable = true;
            return nullptr;
        }
        // The active copy lies m_activeFat whole copies past FAT 0.
        if (!m_disk.Read(m_volume.offset + m_fatOffset + m_activeFat * m_fatBytes + at, piece)) {
            piece.clear();
            m_fatUnreadable = true;
        }
    }
    return piece.empty() ? nullptr : &piece;
}

// A byte past m_fatUsed, or in a piece that could not be read, comes back as 0. The public
// wrappers then turn the outcome into imageUnreadable through m_fatUnreadable.
std::uint8_t FatVolume::FatByte(std::uint64_t at) const {
    const auto* piece =
        at < m_fatUsed ? FatPiece(static_cast<std::size_t>(at / kFatPiece)) : nullptr;
    return piece == nullptr ? 0 : (*piece)[static_cast<std::size_t>(at % kFatPiece)];
}

std::uint32_t FatVolume::Entry(std::uint32_t n) const {
    // Assembles `count` little-endian bytes, taking the highest byte first.
    const auto bytes = [&](std::uint64_t at, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = (value << 8) | FatByte(at + static_cast<std::uint64_t>(i));
        }
        return value;
    };
    switch (m_type) {
        case FatType::fat12: {
            // FAT12 packs two 12-bit entries into three bytes, with entry n starting at byte n +
            // n/2. For n=2, bytes 3–4 are read and the low 12 bits taken. For n=3, bytes 4–5 are
            // read and the word shifted right by 4.
            const std::uint32_t word = bytes(std::uint64_t{n} + n / 2, 2);
            return (n & 1) != 0 ? word >> 4 : word & 0x0FFF;
        }
        case FatType::fat16:
            return bytes(std::uint64_t{n} * 2, 2);
        case FatType::fat32:
            return bytes(std::uint64_t{n} * 4, 4) & 0x0FFFFFFF;
    }
    return 0;
}

// The value marking a bad cluster. Anything above it ends a chain (IsEnd), while values below it
// are cluster numbers or free (0).
std::uint32_t FatVolume::BadMark() const {
    return m_type == FatType::fat12 ? 0xFF7 : m_type == FatType::fat16 ? 0xFFF7 : 0x0FFFFFF7;
}

bool FatVolume::IsEnd(std::uint32_t value) const {
    return value > BadMark();
}

// Data clusters are numbered from 2, so cluster 2 sits at the very start of the data area.
std::uint64_t FatVolume::ClusterOffset(std::uint32_t cluster) const {
    return m_volume.offset + m_dataOffset + std::uint64_t{cluster - 2} * m_clusterBytes;
}

// Maps each file offset to a chain index and an offset within that cluster. Each read stays inside
// one cluster, since clusters need not be adjacent. With 2048-byte clusters, 2000 bytes at offset
// 3000 are read as 1096 bytes from chain[1] at 952, then 904 bytes from chain[2] at 0.
bool FatVolume::ReadChain(const std::vector<std::uint32_t>& chain, std::uint64_t offset,
                          std::span<std::uint8_t> dest) const {
    for (std::size_t done = 0; done < dest.size();) {
        const std::uint64_t at = offset + done;
        const std::uint64_t index = at / m_clusterBytes;
        // Running past the chain returns false, possibly after `dest` was partly filled.
        if (index >= chain.size()) {
            return false;
        }
        const std::uint64_t inCluster = at % m_clusterBytes;
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(dest.size() - done, m_clusterBytes - inCluster));
        if (!m_disk.Read(ClusterOffset(chain[static_cast<std::size_t>(index)]) + inCluster,
                         dest.subspan(done, piece))) {
            return false;
        }
        done += piece;
    }
    return true;
}

// Gathers a folder's raw bytes. Cluster 0 stands for the FAT12/16 fixed root, read as one run.
// Otherwise the chain is followed and each cluster is recorded so that entry offsets can be mapped
// back to the disk. A free or bad next value falls outside 2…count+1 and is refused on the next
// pass.
DiskOutcome FatVolume::FolderBytes(std::uint32_t firstCluster, std::vector<std::uint8_t>& bytes,
                                   std::vector<std::uint32_t>& clusters,
                                   std::vector<bool>* seen) const {
    bytes.clear();
    clusters.clear();
    try {
        if (firstCluster == 0) {
            bytes.resize(std::size_t{m_rootEntries} * kEntrySize);
            return m_disk.Read(m_volume.offset + m_rootOffset, bytes)
                       ? DiskOutcome::ok
                       : DiskOutcome::imageUnreadable;
        }
        for (std::uint32_t cluster = firstCluster;;) {
            // When `seen` is shared across a walk, a cluster met twice, in a loop or in two
            // folders, is refused. Without it (Find), the 2,097,152-byte cap alone stops a looping
            // chain.
            if (cluster < 2 || cluster > m_clusterCount + 1 || bytes.size() >= kMostFolderBytes ||
                (seen != nullptr && (*seen)[cluster])) {
                return DiskOutcome::brokenFileSystem;
            }
            if (seen != nullptr) {
                (*seen)[cluster] = true;
            }
            const std::size_t at = bytes.size();
            bytes.resize(at + m_clusterBytes);
            clusters.push_back(cluster);
            if (!m_disk.Read(ClusterOffset(cluster), std::span(bytes).subspan(at))) {
                return DiskOutcome::imageUnreadable;
            }
            const std::uint32_t next = Entry(cluster);
            if (IsEnd(next)) {
                return DiskOutcome::ok;
            }
            cluster = next;
        }
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
}

DiskOutcome FatVolume::ForEachEntry(std::uint32_t folder, const std::string& folderPath,
                                    std::vector<bool>* seen,
                                    const std::function<void(const DirEntry&)>& visit) const {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> clusters;
    // Folder 0 means the root. On FAT32 that is a chained folder starting at the boot sector's
    // root cluster.
    const std::uint32_t first = folder == 0 && m_type == FatType::fat32 ? m_rootCluster : folder;
    if (const DiskOutcome read = FolderBytes(first, bytes, clusters, seen);
        read != DiskOutcome::ok) {
        return read;
    }
    const std::uint64_t base =
        first == 0 ? m_volume.offset + m_rootOffset : 0;  // fixed root: one run of bytes
    LongName longName;
    for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        const std::span<const std::uint8_t> raw(bytes.data() + at, kEntrySize);
        // A first byte of 0x00 marks the end of the used entries, so nothing after it is read.
        if (raw[0] == 0x00) {
            break;
        }
        // A deleted entry also throws away any long name gathered before it.
        if (raw[0] == 0xE5) {
            longName.Take(raw);
            continue;
        }
        const std::uint8_t attributes = raw[11];
        // The two high attribute bits are ignored when recognising a long-name part.
        if ((attributes & 0x3F) == kLongNamePart) {
            longName.Part(raw);
            continue;
        }
        // Take runs even for labels and dot entries, so a long name placed before them never
        // reaches a later entry.
        std::string name = longName.Take(raw);
        // The "." and ".." entries begin with a dot, and their clusters point at this folder and
        // its parent. Listing them would make the walk revisit clusters.
        if ((attributes & kVolumeLabel) != 0 || raw[0] == '.') {
            continue;
        }
        DirEntry entry;
        entry.path = folderPath + "/" + ShortName(raw);
        entry.longName = std::move(name);
        entry.attributes = attributes;
        // FAT12/16 use only the 16-bit cluster at byte 26. FAT32 adds the high half from byte 20,
        // masked to 28 bits.
        entry.firstCluster = Le16(raw, 26);
        if (m_type == FatType::fat32) {
            entry.firstCluster |= (std::uint32_t{Le16(raw, 20)} << 16) & 0x0FFFFFFF;
        }
        entry.size = Le32(raw, 28);
        // For a chained folder, the byte position is split into the cluster holding it and the
        // offset within that cluster. With 2048-byte clusters, position 2080 lies at clusters[1] +
        // 32.
        entry.entryOffset =
            first == 0 ? base + at
                       : ClusterOffset(clusters[at / m_clusterBytes]) + at % m_clusterBytes;
        visit(entry);
    }
    return DiskOutcome::ok;
}

// Unreadable FAT bytes read as free entries and could steer the walk to any outcome, so
// m_fatUnreadable overrides what the walk returned.
DiskOutcome FatVolume::Walk(const std::function<void(const DirEntry&)>& visit) {
    const DiskOutcome outcome = WalkFolders(visit);
    return m_fatUnreadable ? DiskOutcome::imageUnreadable : outcome;
}

// Depth-first with a stack. A folder's entries are visited before any subfolder is opened, because
// subfolders are only queued. A single `seen` shared by every folder turns a cluster used twice,
// by a loop or by a second path, into brokenFileSystem.
DiskOutcome FatVolume::WalkFolders(const std::function<void(const DirEntry&)>& visit) {
    std::vector<bool> seen;
    try {
        seen.assign(std::size_t{m_clusterCount} + 2, false);
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    struct Pending {
        std::uint32_t cluster;
        std::string path;
    };
    // The root gets cluster 0 and an empty path, so entries below it read as "/DOS/...".
    std::vector<Pending> folders{{0, ""}};
    bool folderWithoutCluster = false;
    while (!folders.empty()) {
        const Pending folder = std::move(folders.back());
        folders.pop_back();
        const DiskOutcome outcome =
            ForEachEntry(folder.cluster, folder.path, &seen, [&](const DirEntry& entry) {
                visit(entry);
                if (entry.IsFolder()) {
                    // A folder entry with cluster 0 would name the root again. It is noted, and
                    // the walk stops only after the current folder has been fully visited.
                    if (entry.firstCluster == 0) {
                        folderWithoutCluster = true;
                    } else {
                        folders.push_back({entry.firstCluster, entry.path});
                    }
                }
            });
        if (outcome != DiskOutcome::ok) {
            return outcome;
        }
        if (folderWithoutCluster) {
            return DiskOutcome::brokenFileSystem;
        }
    }
    return DiskOutcome::ok;
}

DiskOutcome FatVolume::Find(std::string_view path, DirEntry& found) {
    const DiskOutcome outcome = FindPath(path, found);
    return m_fatUnreadable ? DiskOutcome::imageUnreadable : outcome;
}

// Searches one folder per path part, starting at the root. Within each folder the first entry
// whose short or long name matches wins. Every part but the last must be a folder. An empty path
// names the root, and the root and any other folder are refused as notAFile.
DiskOutcome FatVolume::FindPath(std::string_view path, DirEntry& found) {
    const auto parts = PathParts(path);
    if (parts.empty()) {
        return DiskOutcome::notAFile;
    }
    std::uint32_t folder = 0;
    std::string folderPath;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool matched = false;
        const DiskOutcome outcome =
            ForEachEntry(folder, folderPath, nullptr, [&](const DirEntry& entry) {
                const std::string_view shortName =
                    std::string_view(entry.path).substr(entry.path.rfind('/') + 1);
                // Once `matched` is set, later entries with the same name are ignored.
                if (!matched &&
                    (SameIgnoringCase(shortName, parts[i]) ||
                     (!entry.longName.empty() && SameIgnoringCase(entry.longName, parts[i])))) {
                    matched = true;
                    found = entry;
                }
            });
        if (outcome != DiskOutcome::ok) {
            return outcome;
        }
        if (!matched) {
            return DiskOutcome::fileNotFound;
        }
        if (i + 1 < parts.size()) {
            if (!found.IsFolder()) {
                return DiskOutcome::fileNotFound;
            }
            // A subfolder with cluster 0 would lead back to the root and is refused as broken.
            if (found.firstCluster == 0) {
                return DiskOutcome::brokenFileSystem;
            }
            folder = found.firstCluster;
            folderPath = found.path;
        }
    }
    return found.IsFolder() ? DiskOutcome::notAFile : DiskOutcome::ok;
}

DiskOutcome FatVolume::FileChain(const DirEntry& file, std::vector<std::uint32_t>& chain) const {
    const DiskOutcome outcome = WalkChain(file, chain);
    return m_fatUnreadable ? DiskOutcome::imageUnreadable : outcome;
}

// `need` is the size in clusters, rounded up: 5000 bytes in 2048-byte clusters need 3. The walk
// runs past `need` to the end marker so that an overlong chain is told apart. `chain` keeps only
// the first `need` clusters, and `seen` stops loops.
DiskOutcome FatVolume::WalkChain(const DirEntry& file, std::vector<std::uint32_t>& chain) const {
    chain.clear();
    const std::uint64_t need = (std::uint64_t{file.size} + m_clusterBytes - 1) / m_clusterBytes;
    // An empty file must have no first cluster, and any cluster it has counts as too long.
    if (need == 0) {
        return file.firstCluster == 0 ? DiskOutcome::ok : DiskOutcome::chainTooLong;
    }
    if (file.firstCluster == 0) {
        return DiskOutcome::chainTooShort;
    }
    // A size needing more clusters than the volume holds cannot fit. Refusing it here also bounds
    // the reserve below.
    if (need > m_clusterCount) {
        return DiskOutcome::chainTooShort;
    }
    std::vector<bool> seen;
    try {
        seen.assign(std::size_t{m_clusterCount} + 2, false);
        chain.reserve(static_cast<std::size_t>(need));
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    const auto inRange = [&](std::uint32_t c) { return c >= 2 && c <= m_clusterCount + 1; };
    std::uint64_t steps = 0;  // clusters walked, also past those the size needs
    std::uint32_t cluster = file.firstCluster;
    for (;;) {
        if (!inRange(cluster)) {
            return DiskOutcome::chainOutOfRange;
        }
        if (seen[cluster]) {
            return DiskOutcome::chainLoops;
        }
        seen[cluster] = true;
        ++steps;
        if (chain.size() < need) {
            chain.push_back(cluster);
        }
        const std::uint32_t next = Entry(cluster);
        if (IsEnd(next)) {
            // `steps` counts every cluster walked, so 3 needed against 4 walked gives
            // chainTooLong.
            return steps < need   ? DiskOutcome::chainTooShort
                   : steps > need ? DiskOutcome::chainTooLong
                                  : DiskOutcome::ok;
        }
        // These two are checked only after IsEnd, since the end values lie above the bad mark.
        if (next == 0) {
            return DiskOutcome::chainFreeCluster;
        }
        if (next == BadMark()) {
            return DiskOutcome::chainBadCluster;
        }
        cluster = next;
    }
}

// Looks for any entry n outside `ours` whose next value is one of ours, that is, another chain
// leading into the file's clusters. End, bad and overlarge values fail `next < ours.size()`.
// FAT12's packed entries go through Entry, while FAT16/32 decode the cached pieces directly.
bool FatVolume::AnyChainRunsInto(const std::vector<std::uint8_t>& ours) const {
    const auto runsIn = [&](std::uint32_t n, std::uint32_t next) {
        return ours[n] == 0 && next < ours.size() && ours[next] != 0;
    };
    if (m_type == FatType::fat12) {
        for (std::uint32_t n = 2; n <= m_clusterCount + 1; ++n) {
            if (runsIn(n, Entry(n))) {
                return true;
            }
        }
        return false;
    }
    // A FAT32's megabytes are read a piece at a time and decoded in place: entry by entry
    // through Entry() the scan cost more than everything else a write checks.
    const std::uint32_t width = m_type == FatType::fat16 ? 2 : 4;
    const std::uint32_t mask = m_type == FatType::fat16 ? 0xFFFF : 0x0FFFFFFF;
    for (std::size_t index = 0; index < m_fatPieces.size(); ++index) {
        const auto* piece = FatPiece(index);
        if (piece == nullptr) {
            return false;  // m_fatUnreadable now makes the whole check imageUnreadable
        }
        const std::uint8_t* bytes = piece->data();
        // 16384 is a multiple of both widths, so each piece starts at a whole entry. For example,
        // FAT32 piece 1 starts at entry 4096.
        const std::uint64_t first = index * kFatPiece / width;
        const std::size_t count = piece->size() / width;
        // Entries 0 and 1 are reserved and skipped in the first piece.
        for (std::size_t i = first < 2 ? 2 - first : 0; i < count; ++i) {
            const std::uint8_t* at = bytes + i * width;
            // Free entries, most of a roomy volume's FAT, are passed over eight bytes at once.
            std::uint64_t eight = 0;
            // Only an 8-aligned run that lies wholly inside the piece is skipped, covering four
            // FAT16 or two FAT32 entries.
            if ((i * width) % 8 == 0 && i * width + 8 <= piece->size() &&
                (std::memcpy(&eight, at, 8), eight == 0)) {
                // One less than the run's entries, because the loop's ++i adds the last.
                i += 8 / width - 1;
                continue;
            }
            std::uint32_t next = at[0] | std::uint32_t{at[1]} << 8;
            if (width == 4) {
                next |= std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
            }
            if (runsIn(static_cast<std::uint32_t>(first + i), next & mask)) {
                return true;
            }
        }
    }
    return false;
}

// Compares every non-active copy with the active one, one piece at a time, through a single buffer
// no larger than a piece. Only the first m_fatUsed bytes of each copy take part.
DiskOutcome FatVolume::CompareFatCopies() {
    std::vector<std::uint8_t> copy;
    try {
        copy.resize(static_cast<std::size_t>(std::min<std::uint64_t>(m_fatUsed, kFatPiece)));
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    for (std::uint32_t index = 0; index < m_fats; ++index) {
        if (index == m_activeFat) {
            continue;
        }
        const std::uint64_t start = m_volume.offset + m_fatOffset + index * m_fatBytes;
        for (std::size_t piece = 0; piece < m_fatPieces.size(); ++piece) {
            const auto* active = FatPiece(piece);
            if (active == nullptr) {
                return DiskOutcome::imageUnreadable;
            }
            // The buffer is cut to the active piece's size, since the last piece may be shorter.
            const std::span<std::uint8_t> other(copy.data(), active->size());
            if (!m_disk.Read(start + std::uint64_t{piece} * kFatPiece, other)) {
                return DiskOutcome::imageUnreadable;
            }
            if (!std::equal(other.begin(), other.end(), active->begin())) {
                return DiskOutcome::fatCopiesDiffer;
            }
        }
    }
    return DiskOutcome::ok;
}

DiskOutcome FatVolume::CheckForWriting(const DirEntry& file,
                                       const std::vector<std::uint32_t>& chain) {
    const DiskOutcome outcome = CheckEverything(file, chain);
    return m_fatUnreadable ? DiskOutcome::imageUnreadable : outcome;
}

// Runs from the cheapest check to the dearest: attribute, boot flag, FAT entry 1's bits, FAT
// copies, the FAT scan, FAT32's root cluster, then a walk of the whole tree. The first failure is
// returned.
DiskOutcome FatVolume::CheckEverything(const DirEntry& file,
                                       const std::vector<std::uint32_t>& chain) {
    if ((file.attributes & DirEntry::kReadOnly) != 0) {
        return DiskOutcome::readOnlyFile;
    }
    if (m_dirty) {
        return DiskOutcome::volumeDirty;
    }
    // FAT12's entry 1 has no such bits. For FAT16 they are bits 15 and 14, and for FAT32 bits 27
    // and 26.
    if (m_type != FatType::fat12) {
        const std::uint32_t clean = m_type == FatType::fat16 ? 0x8000 : 0x08000000;
        const std::uint32_t noHardError = m_type == FatType::fat16 ? 0x4000 : 0x04000000;
        if ((Entry(1) & clean) == 0) {
            return DiskOutcome::notCleanlyUnmounted;
        }
        if ((Entry(1) & noHardError) == 0) {
            return DiskOutcome::hardErrors;
        }
    }
    // Copies are compared only when mirroring is on and there is more than one copy.
    if (m_mirrored && m_fats > 1) {
        if (const DiskOutcome copies = CompareFatCopies(); copies != DiskOutcome::ok) {
            return copies;
        }
    }
    std::vector<std::uint8_t> ours;
    try {
        // One byte for each cluster number 0 … count+1. `chain` is indexed directly, so it must
        // hold clusters in that range, as FileChain returns.
        ours.assign(std::size_t{m_clusterCount} + 2, 0);
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    for (const std::uint32_t cluster : chain) {
        ours[cluster] = 1;
    }
    const auto isOurs = [&](std::uint32_t c) { return c < ours.size() && ours[c] != 0; };
    if (AnyChainRunsInto(ours)) {
        return DiskOutcome::crossLinked;
    }
    if (m_type == FatType::fat32 && isOurs(m_rootCluster)) {
        return DiskOutcome::crossLinked;
    }
    bool shared = false;
    // Any other entry, told apart by its disk offset rather than its path, that starts in one of
    // the file's clusters shares it. A walk that fails also refuses the write.
    const DiskOutcome walked = Walk([&](const DirEntry& entry) {
        if (entry.entryOffset != file.entryOffset && isOurs(entry.firstCluster)) {
            shared = true;
        }
    });
    if (walked != DiskOutcome::ok) {
        return walked;
    }
    return shared ? DiskOutcome::crossLinked : DiskOutcome::ok;
}

}  // namespace morvex::disk

// Containers: the footer, header and block table of VHDs, the El Torito boot catalogue, and
// the signatures of the formats that are refused.
#include "disk/Container.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "disk/Bytes.h"

namespace morvex::disk {
namespace {

constexpr std::uint64_t kVhdFooterSize = 512;
constexpr std::uint64_t kIsoSector = 2048;
// How the system identifier of a bootable CD's boot record (sector 17) begins: with the
// record's type and "CD001" it marks the record that points to the boot catalogue, whose
// checksum and signature are checked next.
constexpr const char* kBootSystemIdStart = "EL TORITO ";

bool ReadExactly(FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> dest) {
    const auto got = ReadFully(file, offset, dest);
    return got && *got == dest.size();
}

bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// A window of the image file: the whole of a raw image, a fixed VHD without its footer, the
// floppy inside a CD.
class WindowDisk final : public VirtualDisk {
  public:
    WindowDisk(FileHandle& image, ContainerKind kind, std::uint64_t base, std::uint64_t size)
        : m_image(image), m_kind(kind), m_base(base), m_size(size) {}
    ContainerKind Kind() const override { return m_kind; }
    std::uint64_t Size() const override { return m_size; }
    bool Read(std::uint64_t offset, std::span<std::uint8_t> dest) override {
        return Inside(offset, dest.size(), m_size) && ReadExactly(m_image, m_base + offset, dest);
    }
    bool CanWrite(std::uint64_t offset, std::uint64_t length) override {
        return Inside(offset, length, m_size);
    }
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> src) override {
        return CanWrite(offset, src.size()) && WriteFully(m_image, m_base + offset, src);
    }

  private:
    FileHandle& m_image;
    ContainerKind m_kind;
    std::uint64_t m_base;
    std::uint64_t m_size;
};

// A dynamic VHD: blocks found through the block table, each behind its sector bitmap. A
// sector of an unallocated block reads as zeros; one whose bit is clear reads as stored.
class DynamicVhdDisk final : public VirtualDisk {
  public:
    DynamicVhdDisk(FileHandle& image, std::uint64_t imageLength, std::uint64_t size,
                   std::uint32_t blockSize, std::vector<std::uint32_t> table)
        : m_image(image),
          m_imageLength(imageLength),
          m_size(size),
          m_blockSize(blockSize),
          m_bitmapBytes(((blockSize / 512 + 7) / 8 + 511) / 512 * 512),
          m_table(std::move(table)) {}
    ContainerKind Kind() const override { return ContainerKind::vhdDynamic; }
    std::uint64_t Size() const override { return m_size; }

    bool Read(std::uint64_t offset, std::span<std::uint8_t> dest) override {
        if (!Inside(offset, dest.size(), m_size)) {
            return false;
        }
        std::size_t done = 0;
        while (done < dest.size()) {
            const std::uint64_t at = offset + done;
            const std::uint64_t inBlock = at % m_blockSize;
            const std::size_t piece = static_cast<std::size_t>(
                std::min<std::uint64_t>(dest.size() - done, m_blockSize - inBlock));
            const auto where = BlockData(at / m_blockSize);
            if (!where) {
                return false;
            }
            const auto part = dest.subspan(done, piece);
            if (*where == kUnallocated) {
                std::fill(part.begin(), part.end(), std::uint8_t{0});
            } else if (!ReadExactly(m_image, *where + inBlock, part)) {
                return false;
            }
            done += piece;
        }
        return true;
    }

    bool CanWrite(std::uint64_t offset, std::uint64_t length) override {
        if (!Inside(offset, length, m_size)) {
            return false;
        }
        for (std::uint64_t sector = offset / 512; length != 0 && sector * 512 < offset + length;
             ++sector) {
            const std::uint64_t block = sector * 512 / m_blockSize;
            const auto where = BlockData(block);
            if (!where || *where == kUnallocated) {
                return false;
            }
            const std::uint64_t index = sector - block * (m_blockSize / 512);
            std::array<std::uint8_t, 1> bits{};
            if (!ReadExactly(m_image, *where - m_bitmapBytes + index / 8, bits) ||
                (bits[0] & (0x80u >> (index % 8))) == 0) {
                return false;
            }
        }
        return true;
    }

    bool Write(std::uint64_t offset, std::span<const std::uint8_t> src) override {
        if (!CanWrite(offset, src.size())) {
            return false;
        }
        std::size_t done = 0;
        while (done < src.size()) {
            const std::uint64_t at = offset + done;
            const std::uint64_t inBlock = at % m_blockSize;
            const std::size_t piece = static_cast<std::size_t>(
                std::min<std::uint64_t>(src.size() - done, m_blockSize - inBlock));
            const auto where = BlockData(at / m_blockSize);
            if (!where || *where == kUnallocated ||
                !WriteFully(m_image, *where + inBlock, src.subspan(done, piece))) {
                return false;
            }
            done += piece;
        }
        return true;
    }

  private:
    static constexpr std::uint64_t kUnallocated = std::numeric_limits<std::uint64_t>::max();

    // The image offset of the block's data, kUnallocated, or nothing when the table points
    // outside the image.
    std::optional<std::uint64_t> BlockData(std::uint64_t block) const {
        if (block >= m_table.size()) {
            return std::nullopt;
        }
        if (m_table[block] == 0xFFFFFFFFu) {
            return kUnallocated;
        }
        const std::uint64_t data = std::uint64_t{m_table[block]} * 512 + m_bitmapBytes;
        if (!Inside(data, m_blockSize, m_imageLength)) {
            return std::nullopt;
        }
        return data;
    }

    FileHandle& m_image;
    std::uint64_t m_imageLength;
    std::uint64_t m_size;
    std::uint32_t m_blockSize;
    std::uint64_t m_bitmapBytes;
    std::vector<std::uint32_t> m_table;
};

// The one's complement of the byte sum, with the checksum field itself counted as zero.
bool VhdChecksumHolds(std::span<const std::uint8_t> bytes, std::size_t checksumAt) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i < checksumAt || i >= checksumAt + 4) {
            sum += bytes[i];
        }
    }
    return ~sum == Be32(bytes, checksumAt);
}

DiskOutcome OpenDynamicVhd(FileHandle& image, std::uint64_t length,
                           std::span<const std::uint8_t> footer,
                           std::unique_ptr<VirtualDisk>& disk) {
    const std::uint64_t headerAt = Be64(footer, 16);
    std::array<std::uint8_t, 1024> header{};
    if (!Inside(headerAt, header.size(), length) || !ReadExactly(image, headerAt, header) ||
        !HasText(header, 0, "cxsparse") || !VhdChecksumHolds(header, 36)) {
        return DiskOutcome::brokenContainer;
    }
    const std::uint64_t tableAt = Be64(header, 16);
    const std::uint32_t entries = Be32(header, 28);
    const std::uint32_t blockSize = Be32(header, 32);
    const std::uint64_t size = Be64(footer, 48);
    // Blocks are whole sectors, a power of two; the table must cover the disk and lie in the file.
    if (blockSize < 512 || (blockSize & (blockSize - 1)) != 0 ||
        size > std::uint64_t{entries} * blockSize ||
        !Inside(tableAt, std::uint64_t{entries} * 4, length)) {
        return DiskOutcome::brokenContainer;
    }
    std::vector<std::uint8_t> raw;
    std::vector<std::uint32_t> table;
    try {
        raw.resize(std::size_t{entries} * 4);
        table.resize(entries);
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    if (!ReadExactly(image, tableAt, raw)) {
        return DiskOutcome::imageUnreadable;
    }
    for (std::size_t i = 0; i < entries; ++i) {
        table[i] = Be32(raw, i * 4);
    }
    // A block past the file's end is a damaged table; one whose bitmap and data overlap the
    // container's own structures or another block would turn a write to the disk into a write
    // to them: refuse either.
    const std::uint64_t bitmapBytes = ((blockSize / 512 + 7) / 8 + 511) / 512 * 512;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> used{{0, 512},
                                                              {headerAt, headerAt + header.size()},
                                                              {tableAt, tableAt + raw.size()},
                                                              {length - kVhdFooterSize, length}};
    try {
        for (const std::uint32_t entry : table) {
            if (entry != 0xFFFFFFFFu) {
                const std::uint64_t start = std::uint64_t{entry} * 512;
                if (!Inside(start, bitmapBytes + blockSize, length)) {
                    return DiskOutcome::brokenContainer;
                }
                used.emplace_back(start, start + bitmapBytes + blockSize);
            }
        }
    } catch (const std::bad_alloc&) {
        return DiskOutcome::noMemory;
    }
    std::sort(used.begin(), used.end());
    for (std::size_t i = 1; i < used.size(); ++i) {
        if (used[i].first < used[i - 1].second) {
            return DiskOutcome::brokenContainer;
        }
    }
    disk = std::make_unique<DynamicVhdDisk>(image, length, size, blockSize, std::move(table));
    return DiskOutcome::ok;
}

DiskOutcome OpenVhd(FileHandle& image, std::uint64_t length, std::uint64_t footerAt,
                    std::span<const std::uint8_t> footer, std::unique_ptr<VirtualDisk>& disk) {
    if (!VhdChecksumHolds(footer, 64)) {
        return DiskOutcome::brokenContainer;
    }
    const std::uint32_t type = Be32(footer, 60);
    const std::uint64_t size = Be64(footer, 48);
    switch (type) {
        case 2:
            if (size > footerAt) {
                return DiskOutcome::brokenContainer;
            }
            disk = std::make_unique<WindowDisk>(image, ContainerKind::vhdFixed, 0, size);
            return DiskOutcome::ok;
        case 3:
            return OpenDynamicVhd(image, length, footer, disk);
        case 4:
            return DiskOutcome::differencingVhd;
        default:
            return DiskOutcome::brokenContainer;
    }
}

// An ISO 9660 image with an El Torito boot record: the floppy its default entry emulates.
DiskOutcome OpenElTorito(FileHandle& image, std::uint64_t length,
                         std::unique_ptr<VirtualDisk>& disk) {
    std::array<std::uint8_t, 2048> sector{};
    if (!Inside(17 * kIsoSector, kIsoSector, length) ||
        !ReadExactly(image, 17 * kIsoSector, sector) || sector[0] != 0 ||
        !HasText(sector, 1, "CD001") || !HasText(sector, 7, kBootSystemIdStart)) {
        return DiskOutcome::unsupportedElTorito;
    }
    const std::uint64_t catalogAt = std::uint64_t{Le32(sector, 0x47)} * kIsoSector;
    std::array<std::uint8_t, 64> catalog{};
    if (!Inside(catalogAt, catalog.size(), length) || !ReadExactly(image, catalogAt, catalog)) {
        return DiskOutcome::brokenContainer;
    }
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 32; i += 2) {
        sum = static_cast<std::uint16_t>(sum + Le16(catalog, i));
    }
    if (catalog[0] != 1 || catalog[30] != 0x55 || catalog[31] != 0xAA || sum != 0) {
        return DiskOutcome::brokenContainer;
    }
    std::uint64_t floppy = 0;
    switch (catalog[32 + 1] & 0x0F) {
        case 1:
            floppy = 1'228'800;
            break;
        case 2:
            floppy = 1'474'560;
            break;
        case 3:
            floppy = 2'949'120;
            break;
        default:
            return DiskOutcome::unsupportedElTorito;
    }
    const std::uint64_t at = std::uint64_t{Le32(catalog, 32 + 8)} * kIsoSector;
    // The floppy must not cover the volume descriptors or the catalogue it was found through.
    const auto overlaps = [&](std::uint64_t start, std::uint64_t bytes) {
        return at < start + bytes && start < at + floppy;
    };
    if (!Inside(at, floppy, length) || overlaps(0, 18 * kIsoSector) ||
        overlaps(catalogAt, kIsoSector)) {
        return DiskOutcome::brokenContainer;
    }
    disk = std::make_unique<WindowDisk>(image, ContainerKind::elTorito, at, floppy);
    return DiskOutcome::ok;
}

}  // namespace

std::optional<std::uint64_t> FileLength(FileHandle& file) {
    if (const auto known = file.Length()) {
        return known;
    }
    // One-byte probes: doubling from 64 KiB (drivers and floppies take one), then halving.
    const auto has = [&](std::uint64_t at) -> std::optional<bool> {
        std::array<std::uint8_t, 1> byte{};
        const auto got = file.ReadAt(at, byte);
        if (!got) {
            return std::nullopt;
        }
        return *got != 0;
    };
    std::uint64_t low = 0;       // bytes [0, low) exist
    std::uint64_t high = 65536;  // byte high-1 is probed next
    for (;;) {
        const auto more = has(high - 1);
        if (!more) {
            return std::nullopt;
        }
        if (!*more) {
            break;
        }
        if (high > (std::uint64_t{1} << 62)) {
            return std::nullopt;
        }
        low = high;
        high *= 2;
    }
    // The length is the first absent byte in [low, high-1].
    std::uint64_t last = high - 1;
    while (low < last) {
        const std::uint64_t mid = low + (last - low) / 2;
        const auto more = has(mid);
        if (!more) {
            return std::nullopt;
        }
        if (*more) {
            low = mid + 1;
        } else {
            last = mid;
        }
    }
    return low;
}

DiskOutcome OpenContainer(FileHandle& image, std::uint64_t length,
                          std::unique_ptr<VirtualDisk>& disk) {
    disk.reset();
    std::array<std::uint8_t, 512> first{};
    const std::span<std::uint8_t> head(
        first.data(), static_cast<std::size_t>(std::min<std::uint64_t>(first.size(), length)));
    if (!ReadExactly(image, 0, head)) {
        return DiskOutcome::imageUnreadable;
    }
    if (HasText(head, 0, "QFI\xFB")) {
        return DiskOutcome::qcowImage;
    }
    if (HasText(head, 0, "KDMV") || HasText(head, 0, "COWD") ||
        HasText(head, 0, "# Disk DescriptorFile")) {
        return DiskOutcome::vmdkImage;
    }
    if (head.size() >= 0x44 && Le32(head, 0x40) == 0xBEDA107Fu) {
        return DiskOutcome::vdiImage;
    }
    // The footer ends the file; Virtual PC before 2004 wrote it one byte short.
    for (const std::uint64_t footerSize : {kVhdFooterSize, kVhdFooterSize - 1}) {
        if (length < footerSize) {
            continue;
        }
        std::array<std::uint8_t, 512> footer{};
        const std::uint64_t footerAt = length - footerSize;
        if (!ReadExactly(image, footerAt, std::span(footer).first(footerSize))) {
            return DiskOutcome::imageUnreadable;
        }
        if (HasText(footer, 0, "conectix")) {
            return OpenVhd(image, length, footerAt, footer, disk);
        }
    }
    // A dynamic VHD starts with a copy of its footer: without the footer at the end, the
    // block table can not be trusted.
    if (HasText(head, 0, "conectix")) {
        return DiskOutcome::brokenContainer;
    }
    std::array<std::uint8_t, 6> iso{};
    if (length >= 17 * kIsoSector && ReadExactly(image, 16 * kIsoSector, iso) &&
        HasText(iso, 1, "CD001")) {
        return OpenElTorito(image, length, disk);
    }
    disk = std::make_unique<WindowDisk>(image, ContainerKind::raw, 0, length);
    return DiskOutcome::ok;
}

}  // namespace morvex::disk

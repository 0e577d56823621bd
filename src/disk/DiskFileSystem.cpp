// A driver file inside an image: its offsets mapped through its cluster chain, every access
// split at cluster boundaries and kept inside the file's clusters and size.
#include "disk/DiskFileSystem.h"

#include <algorithm>
#include <new>
#include <vector>

#include "disk/DiskImage.h"

namespace morvex::disk {
namespace {

class DiskFile final : public FileHandle {
  public:
    DiskFile(std::unique_ptr<FileHandle> image, std::unique_ptr<DiskImage> disk, Located located,
             std::vector<std::uint32_t> chain, bool writable)
        : m_image(std::move(image)),
          m_disk(std::move(disk)),
          m_located(std::move(located)),
          m_chain(std::move(chain)),
          m_writable(writable) {}

    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) override {
        if (m_image == nullptr) {
            return std::nullopt;
        }
        const std::size_t piece = Piece(offset, dest.size());
        if (piece == 0) {
            return 0;
        }
        if (!m_located.fat->Disk().Read(DiskOffset(offset), dest.first(piece))) {
            return std::nullopt;
        }
        return piece;
    }

    std::optional<std::size_t> WriteAt(std::uint64_t offset,
                                       std::span<const std::uint8_t> src) override {
        // Never past the file's size: that would need a cluster or a new size in the entry.
        if (m_image == nullptr || !m_writable || offset >= Size() || src.size() > Size() - offset) {
            return std::nullopt;
        }
        const std::size_t piece = Piece(offset, src.size());
        if (piece == 0 || !m_located.fat->Disk().Write(DiskOffset(offset), src.first(piece))) {
            return std::nullopt;
        }
        return piece;
    }

    bool Sync() override { return m_image != nullptr && m_image->Sync(); }

    std::optional<std::uint64_t> Length() override {
        if (m_image == nullptr) {
            return std::nullopt;
        }
        return Size();
    }

    bool Close() override {
        if (m_image == nullptr) {
            return false;
        }
        const bool closed = m_image->Close();
        m_located.fat.reset();
        m_disk.reset();
        m_image.reset();
        return closed;
    }

  private:
    std::uint64_t Size() const { return m_located.entry.size; }

    // How many of `wanted` bytes at `offset` lie in the file and in one cluster.
    std::size_t Piece(std::uint64_t offset, std::size_t wanted) const {
        if (offset >= Size()) {
            return 0;
        }
        const std::uint64_t cluster = m_located.fat->ClusterBytes();
        return static_cast<std::size_t>(
            std::min<std::uint64_t>({wanted, Size() - offset, cluster - offset % cluster}));
    }

    std::uint64_t DiskOffset(std::uint64_t offset) const {
        const std::uint64_t cluster = m_located.fat->ClusterBytes();
        return m_located.fat->ClusterOffset(m_chain[static_cast<std::size_t>(offset / cluster)]) +
               offset % cluster;
    }

    // Declared first, destroyed last: the disk and the volume read through it.
    std::unique_ptr<FileHandle> m_image;
    std::unique_ptr<DiskImage> m_disk;
    Located m_located;
    std::vector<std::uint32_t> m_chain;
    bool m_writable;
};

}  // namespace

DiskFileSystem::DiskFileSystem(FileSystem& base, std::string imagePath, std::optional<int> volume)
    : m_base(base), m_imagePath(std::move(imagePath)), m_volume(volume) {}

std::unique_ptr<FileHandle> DiskFileSystem::Open(const std::string& path, OpenMode mode) {
    m_lastVolume = 0;
    m_lastPath.clear();
    if (mode == OpenMode::createOrReplace) {
        m_last = DiskOutcome::cannotCreate;
        return nullptr;
    }
    const bool writing = mode == OpenMode::readWriteExisting;
    auto image = m_base.Open(m_imagePath, mode);
    if (image == nullptr) {
        // A locked read that fails on an image that reads without a lock met another
        // program's hold: the write it stands in for (a dry run) would be refused for that.
        bool held = false;
        if (mode == OpenMode::readExisting) {
            if (auto shared = m_base.Open(m_imagePath, OpenMode::readShared)) {
                held = true;
                shared->Close();
            }
        }
        m_last = writing || held ? DiskOutcome::imageNotWritable : DiskOutcome::imageUnreadable;
        return nullptr;
    }
    std::unique_ptr<DiskImage> disk;
    Located located;
    std::vector<std::uint32_t> chain;
    m_last = DiskImage::Open(*image, disk);
    if (m_last == DiskOutcome::ok) {
        m_last = disk->Locate(path, m_volume, located);
    }
    if (m_last == DiskOutcome::ok) {
        m_last = located.fat->FileChain(located.entry, chain);
    }
    if (m_last == DiskOutcome::ok && writing) {
        m_last = located.fat->CheckForWriting(located.entry, chain);
    }
    if (m_last == DiskOutcome::ok && writing) {
        // Every byte of the file must be writable where it is read from (a dynamic VHD's
        // unwritten sectors are not), so a save never stops half-way for that.
        const std::uint64_t cluster = located.fat->ClusterBytes();
        for (std::size_t i = 0; i < chain.size() && m_last == DiskOutcome::ok; ++i) {
            const std::uint64_t length =
                std::min<std::uint64_t>(cluster, std::uint64_t{located.entry.size} - i * cluster);
            if (!disk->Disk().CanWrite(located.fat->ClusterOffset(chain[i]), length)) {
                m_last = DiskOutcome::unallocatedSectors;
            }
        }
    }
    if (m_last != DiskOutcome::ok) {
        image->Close();
        return nullptr;
    }
    const int volume = located.volume;
    std::string found = located.entry.path;
    std::unique_ptr<FileHandle> file(new (std::nothrow) DiskFile(
        std::move(image), std::move(disk), std::move(located), std::move(chain), writing));
    if (file == nullptr) {
        m_last = DiskOutcome::noMemory;
        return nullptr;
    }
    m_lastVolume = volume;
    m_lastPath = std::move(found);
    return file;
}

}  // namespace morvex::disk

// Fuzz target: any bytes as a disk image, through its container, partition tables and FAT
// volumes; every file that opens for writing is written whole and restored.
#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzSupport.h"
#include "disk/DiskFileSystem.h"
#include "disk/DiskImage.h"

namespace morvex::fuzz {
namespace {

const std::string kImagePath = "disk.img";
constexpr std::size_t kMostBytesWritten = 16384;

// Checks every access the disk layer makes to the image file: none leaves it. Reads of one
// byte are exempt: they are how the layer finds the file's length.
class BoundedFileSystem final : public FileSystem {
  public:
    explicit BoundedFileSystem(MemoryFileSystem& inner) : m_inner(inner) {}
    std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode) override {
        auto file = m_inner.Open(path, mode);
        if (file == nullptr) {
            return nullptr;
        }
        return std::make_unique<Handle>(std::move(file), m_inner.Find(path)->size());
    }

  private:
    class Handle final : public FileHandle {
      public:
        Handle(std::unique_ptr<FileHandle> inner, std::size_t size)
            : m_inner(std::move(inner)), m_size(size) {}
        std::optional<std::size_t> ReadAt(std::uint64_t offset,
                                          std::span<std::uint8_t> dest) override {
            FUZZ_CHECK(dest.size() <= 1 || (offset <= m_size && dest.size() <= m_size - offset));
            return m_inner->ReadAt(offset, dest);
        }
        std::optional<std::size_t> WriteAt(std::uint64_t offset,
                                           std::span<const std::uint8_t> src) override {
            FUZZ_CHECK(offset <= m_size && src.size() <= m_size - offset);
            return m_inner->WriteAt(offset, src);
        }
        bool Sync() override { return m_inner->Sync(); }
        bool Close() override { return m_inner->Close(); }

      private:
        std::unique_ptr<FileHandle> m_inner;
        std::size_t m_size;
    };

    MemoryFileSystem& m_inner;
};

// What a volume shows: each entry's identity and the first bytes of every readable file.
using Listing =
    std::map<std::tuple<std::uint64_t, std::string>,
             std::tuple<std::uint32_t, std::uint32_t, std::uint8_t, std::vector<std::uint8_t>>>;

bool ListVolume(FileSystem& files, int volume, Listing& out) {
    auto handle = files.Open(kImagePath, OpenMode::readExisting);
    std::unique_ptr<disk::DiskImage> image;
    std::unique_ptr<disk::FatVolume> fat;
    if (handle == nullptr || disk::DiskImage::Open(*handle, image) != disk::DiskOutcome::ok ||
        image->OpenFat(volume, fat) != disk::DiskOutcome::ok) {
        return false;
    }
    std::vector<disk::DirEntry> entries;
    if (fat->Walk([&](const disk::DirEntry& e) { entries.push_back(e); }) !=
        disk::DiskOutcome::ok) {
        return false;
    }
    for (const auto& entry : entries) {
        std::vector<std::uint8_t> head;
        std::vector<std::uint32_t> chain;
        if (!entry.IsFolder() && fat->FileChain(entry, chain) == disk::DiskOutcome::ok) {
            head.resize(std::min<std::size_t>(entry.size, 1024));
            FUZZ_CHECK(fat->ReadChain(chain, 0, head));
        }
        out[{entry.entryOffset, entry.path}] = {entry.firstCluster, entry.size, entry.attributes,
                                                std::move(head)};
    }
    return true;
}

void WriteWholeFileAndRestore(MemoryFileSystem& memory, FileSystem& files, int volume,
                              const disk::DirEntry& entry) {
    disk::DiskFileSystem inside(files, kImagePath, volume);
    auto file = inside.Open(entry.path, OpenMode::readWriteExisting);
    if (file == nullptr) {
        FUZZ_CHECK(inside.LastOutcome() != disk::DiskOutcome::ok);
        return;
    }
    const std::vector<std::uint8_t> before = *memory.Find(kImagePath);
    Listing listed;
    FUZZ_CHECK(ListVolume(files, volume, listed));

    const std::size_t length = std::min<std::size_t>(entry.size, kMostBytesWritten);
    std::vector<std::uint8_t> original(length);
    FUZZ_CHECK(ReadFully(*file, 0, original) == length);
    std::vector<std::uint8_t> flipped(original);
    for (auto& byte : flipped) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    FUZZ_CHECK(WriteFully(*file, 0, flipped));
    std::vector<std::uint8_t> back(length);
    FUZZ_CHECK(ReadFully(*file, 0, back) == length && back == flipped);
    // Each byte of the file is one byte of the image, and no other byte changed.
    const auto& after = *memory.Find(kImagePath);
    FUZZ_CHECK(after.size() == before.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        changed += after[i] != before[i] ? 1 : 0;
    }
    FUZZ_CHECK(changed == length);
    // The volume still reads as before: folders, entries, chains and every other file.
    Listing relisted;
    FUZZ_CHECK(ListVolume(files, volume, relisted));
    FUZZ_CHECK(relisted.size() == listed.size());
    for (const auto& [key, value] : listed) {
        const auto it = relisted.find(key);
        FUZZ_CHECK(it != relisted.end());
        FUZZ_CHECK(std::get<0>(it->second) == std::get<0>(value) &&
                   std::get<1>(it->second) == std::get<1>(value) &&
                   std::get<2>(it->second) == std::get<2>(value));
        if (std::get<1>(key) != entry.path) {
            FUZZ_CHECK(std::get<3>(it->second) == std::get<3>(value));
        }
    }
    // Past the file's size nothing is written.
    const std::uint8_t one = 0;
    FUZZ_CHECK(!file->WriteAt(entry.size, std::span(&one, 1)).has_value());
    FUZZ_CHECK(WriteFully(*file, 0, original));
    FUZZ_CHECK(file->Close());
    FUZZ_CHECK(*memory.Find(kImagePath) == before);
}

}  // namespace
}  // namespace morvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvex;
    using namespace morvex::fuzz;
    MemoryFileSystem memory;
    memory.Put(kImagePath, std::span(data, size));
    BoundedFileSystem files(memory);

    auto handle = files.Open(kImagePath, OpenMode::readExisting);
    std::unique_ptr<disk::DiskImage> image;
    if (disk::DiskImage::Open(*handle, image) != disk::DiskOutcome::ok) {
        return 0;
    }
    const int volumes = static_cast<int>(std::min<std::size_t>(image->Volumes().size(), 4));
    for (int volume = 1; volume <= volumes; ++volume) {
        std::unique_ptr<disk::FatVolume> fat;
        if (image->OpenFat(volume, fat) != disk::DiskOutcome::ok) {
            continue;
        }
        std::vector<disk::DirEntry> files_;
        fat->Walk([&](const disk::DirEntry& entry) {
            if (!entry.IsFolder() && files_.size() < 8) {
                files_.push_back(entry);
            }
        });
        std::vector<disk::DriverCandidate> drivers;
        if (disk::FindDrivers(*fat, volume, drivers) == disk::DiskOutcome::ok) {
            for (const auto& driver : drivers) {
                FUZZ_CHECK(driver.volume == volume && driver.count >= 0 &&
                           driver.count <= driver.capacity);
            }
        }
        for (const auto& entry : files_) {
            WriteWholeFileAndRestore(memory, files, volume, entry);
        }
    }
    return 0;
}

// Fuzz target: any bytes as a disk image, through its container, partition tables and FAT
// volumes; every file that opens for writing is written whole and restored. An input may also
// describe a large image sparsely (FAT16, FAT32, partitioned disks and VHDs need more bytes than
// an input holds): see SparseImage::FromInput.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzCheck.h"
#include "disk/DiskFileSystem.h"
#include "disk/DiskImage.h"

namespace morvex::fuzz {
namespace {

const std::string kImagePath = "disk.img";
constexpr std::size_t kMostBytesWritten = 16384;

// An image of any length, held as the pages that are not known to be zeros.
class SparseImage {
  public:
    static constexpr std::size_t kPage = 4096;
    static constexpr char kMagic[4] = {'M', 'V', 'X', 'S'};
    // Enough for FAT32 with 512-byte clusters (33 MiB at least); a volume scanned whole for
    // cross-links stays quick to check at this size, run after run.
    static constexpr std::uint64_t kMostSectors = std::uint64_t{1} << 18;  // 128 MiB

    // The image an input describes. Inputs that start with "MVXS" are: a 32-bit length in
    // 512-byte sectors, a 16-bit count of bytes past them (0-511), then pieces up to the end,
    // each a 32-bit sector number, a 16-bit length and its bytes, placed there (cut at the
    // image's end); the rest is zeros. Numbers are little-endian. Any other input is the image.
    static SparseImage FromInput(std::span<const std::uint8_t> input, bool& sparse) {
        sparse = input.size() >= 10 && std::equal(kMagic, kMagic + 4, input.begin());
        if (!sparse) {
            SparseImage image(input.size());
            image.Write(0, input);
            return image;
        }
        const auto le = [&](std::size_t at, int bytes) {
            std::uint64_t value = 0;
            for (int i = bytes - 1; i >= 0; --i) {
                value = value << 8 | input[at + static_cast<std::size_t>(i)];
            }
            return value;
        };
        const std::uint64_t sectors = std::min(le(4, 4), kMostSectors);
        SparseImage image(sectors * 512 + le(8, 2) % 512);
        for (std::size_t at = 10; at + 6 <= input.size();) {
            const std::uint64_t offset = le(at, 4) * 512;
            const std::size_t length =
                std::min<std::size_t>(le(at + 4, 2), input.size() - (at + 6));
            if (offset < image.size()) {
                const auto bytes = input.subspan(at + 6, length);
                image.Write(offset, bytes.first(static_cast<std::size_t>(
                                        std::min<std::uint64_t>(length, image.size() - offset))));
            }
            at += 6 + length;
        }
        return image;
    }

    explicit SparseImage(std::uint64_t size) : m_size(size) {}
    std::uint64_t size() const { return m_size; }

    // Both only inside the image; the file layer below checks that first.
    void Read(std::uint64_t offset, std::span<std::uint8_t> dest) const {
        for (std::size_t done = 0; done < dest.size();) {
            const std::uint64_t at = offset + done;
            const std::size_t in = static_cast<std::size_t>(at % kPage);
            const std::size_t piece = std::min(dest.size() - done, kPage - in);
            const auto page = m_pages.find(at / kPage);
            if (page == m_pages.end()) {
                std::memset(dest.data() + done, 0, piece);
            } else {
                std::memcpy(dest.data() + done, page->second.data() + in, piece);
            }
            done += piece;
        }
    }
    void Write(std::uint64_t offset, std::span<const std::uint8_t> src) {
        for (std::size_t done = 0; done < src.size();) {
            const std::uint64_t at = offset + done;
            const std::size_t in = static_cast<std::size_t>(at % kPage);
            const std::size_t piece = std::min(src.size() - done, kPage - in);
            auto [page, added] = m_pages.try_emplace(at / kPage);
            if (added) {
                page->second.fill(0);
            }
            std::memcpy(page->second.data() + in, src.data() + done, piece);
            done += piece;
        }
    }

    // How many bytes differ from `other`, an image of the same length.
    std::uint64_t Differences(const SparseImage& other) const {
        static constexpr std::array<std::uint8_t, kPage> kZeros{};
        const auto pageOf = [](const SparseImage& image, std::uint64_t n) {
            const auto it = image.m_pages.find(n);
            return it == image.m_pages.end() ? &kZeros : &it->second;
        };
        // Pages, then 64-byte pieces, are compared with memcmp first: byte by byte, every
        // compare is traced for coverage, and that cost more than all the disk layer's work.
        constexpr std::size_t kPiece = 64;
        std::uint64_t count = 0;
        const auto compare = [&](std::uint64_t n) {
            const std::uint8_t* mine = pageOf(*this, n)->data();
            const std::uint8_t* theirs = pageOf(other, n)->data();
            if (std::memcmp(mine, theirs, kPage) == 0) {
                return;
            }
            for (std::size_t at = 0; at < kPage; at += kPiece) {
                if (std::memcmp(mine + at, theirs + at, kPiece) != 0) {
                    for (std::size_t i = at; i < at + kPiece; ++i) {
                        count += mine[i] != theirs[i] ? 1 : 0;
                    }
                }
            }
        };
        for (const auto& [n, bytes] : m_pages) {
            compare(n);
        }
        for (const auto& [n, bytes] : other.m_pages) {
            if (!m_pages.contains(n)) {
                compare(n);
            }
        }
        return count;
    }

  private:
    std::uint64_t m_size;
    std::map<std::uint64_t, std::array<std::uint8_t, kPage>> m_pages;
};

// The one image file, checking every access the disk layer makes to it: none leaves it. A
// sparse image tells its length; a plain one does not, and reads of one byte are exempt there:
// they are how the layer then finds the file's length.
class BoundedFileSystem final : public FileSystem {
  public:
    BoundedFileSystem(SparseImage& image, bool tellsLength)
        : m_image(image), m_tellsLength(tellsLength) {}
    std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode) override {
        if (path != kImagePath || mode == OpenMode::createOrReplace) {
            return nullptr;
        }
        return std::make_unique<Handle>(m_image, m_tellsLength);
    }

  private:
    class Handle final : public FileHandle {
      public:
        Handle(SparseImage& image, bool tellsLength) : m_image(image), m_tellsLength(tellsLength) {}
        std::optional<std::size_t> ReadAt(std::uint64_t offset,
                                          std::span<std::uint8_t> dest) override {
            const std::uint64_t size = m_image.size();
            FUZZ_CHECK((!m_tellsLength && dest.size() <= 1) ||
                       (offset <= size && dest.size() <= size - offset));
            if (offset >= size) {
                return 0;
            }
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), size - offset));
            m_image.Read(offset, dest.first(n));
            return n;
        }
        std::optional<std::size_t> WriteAt(std::uint64_t offset,
                                           std::span<const std::uint8_t> src) override {
            FUZZ_CHECK(offset <= m_image.size() && src.size() <= m_image.size() - offset);
            m_image.Write(offset, src);
            return src.size();
        }
        bool Sync() override { return true; }
        bool Close() override { return true; }
        std::optional<std::uint64_t> Length() override {
            if (!m_tellsLength) {
                return std::nullopt;
            }
            return m_image.size();
        }

      private:
        SparseImage& m_image;
        bool m_tellsLength;
    };

    SparseImage& m_image;
    bool m_tellsLength;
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

void WriteWholeFileAndRestore(SparseImage& image, FileSystem& files, int volume,
                              const disk::DirEntry& entry) {
    disk::DiskFileSystem inside(files, kImagePath, volume);
    auto file = inside.Open(entry.path, OpenMode::readWriteExisting);
    if (file == nullptr) {
        FUZZ_CHECK(inside.LastOutcome() != disk::DiskOutcome::ok);
        return;
    }
    FUZZ_CHECK(file->Length() == std::optional<std::uint64_t>(entry.size));
    const SparseImage before = image;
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
    FUZZ_CHECK(image.size() == before.size());
    FUZZ_CHECK(image.Differences(before) == length);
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
    FUZZ_CHECK(image.Differences(before) == 0);
}

}  // namespace
}  // namespace morvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvex;
    using namespace morvex::fuzz;
    bool sparse = false;
    SparseImage bytes = SparseImage::FromInput(std::span(data, size), sparse);
    BoundedFileSystem files(bytes, sparse);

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
        std::vector<disk::DirEntry> walked;
        fat->Walk([&](const disk::DirEntry& entry) { walked.push_back(entry); });
        std::vector<disk::DriverCandidate> drivers;
        if (disk::FindDrivers(*fat, volume, drivers) == disk::DiskOutcome::ok) {
            for (const auto& driver : drivers) {
                FUZZ_CHECK(driver.volume == volume && driver.count >= 0 &&
                           driver.count <= driver.capacity);
                // What the search offers, its path opens.
                disk::DirEntry named;
                FUZZ_CHECK(fat->Find(driver.path, named) == disk::DiskOutcome::ok);
            }
        }
        // A path opens the first entry that answers to it; a damaged folder may hold entries
        // that no path leads to (a blank name, a separator in a name, a name twice), and only
        // files that their own path opens are written.
        std::vector<disk::DirEntry> files_;
        for (const auto& entry : walked) {
            disk::DirEntry named;
            if (!entry.IsFolder() && files_.size() < 8 &&
                fat->Find(entry.path, named) == disk::DiskOutcome::ok &&
                named.entryOffset == entry.entryOffset) {
                files_.push_back(entry);
            }
        }
        for (const auto& entry : files_) {
            WriteWholeFileAndRestore(bytes, files, volume, entry);
        }
    }
    return 0;
}

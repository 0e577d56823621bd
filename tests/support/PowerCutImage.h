// The driver inside one state of a disk image, read out through the disk-image layer itself:
// how the power-cut tests judge a save made inside an image. Header only: the test programs
// that need it link the disk layer already, the shared test support does not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/DiskFileSystem.h"
#include "image/FileSystem.h"
#include "support/PowerCut.h"

namespace morvex::test {

// One file's bytes held in memory, to be read only: a state of an image is never written.
class StateFileSystem final : public FileSystem {
  public:
    explicit StateFileSystem(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::unique_ptr<FileHandle> Open(const std::string&, OpenMode mode) override {
        if (mode != OpenMode::readExisting && mode != OpenMode::readShared) {
            return nullptr;
        }
        return std::make_unique<File>(m_bytes);
    }

  private:
    class File final : public FileHandle {
      public:
        explicit File(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
        std::optional<std::size_t> ReadAt(std::uint64_t offset,
                                          std::span<std::uint8_t> dest) override {
            if (offset >= m_bytes.size()) {
                return 0;
            }
            const auto from = m_bytes.subspan(static_cast<std::size_t>(offset));
            const std::size_t n = std::min(dest.size(), from.size());
            std::copy_n(from.begin(), n, dest.begin());
            return n;
        }
        std::optional<std::size_t> WriteAt(std::uint64_t, std::span<const std::uint8_t>) override {
            return std::nullopt;
        }
        bool Sync() override { return false; }
        bool Close() override { return true; }
        std::optional<std::uint64_t> Length() override { return m_bytes.size(); }

      private:
        std::span<const std::uint8_t> m_bytes;
    };

    std::span<const std::uint8_t> m_bytes;
};

// Reads the file `inner` ("/DOS/KESTRIN.SYS") out of each state of an image, on `volume` or
// wherever the layer finds it; empty when the state does not give it.
inline DriverBytesOf DriverInsideImage(std::string inner, std::optional<int> volume = {}) {
    return [inner = std::move(inner), volume](std::span<const std::uint8_t> state) {
        StateFileSystem image(state);
        disk::DiskFileSystem files(image, "image", volume);
        std::vector<std::uint8_t> driver;
        auto file = files.Open(inner, OpenMode::readExisting);
        if (file == nullptr) {
            return driver;
        }
        std::uint8_t chunk[4096];
        for (std::uint64_t at = 0;;) {
            const auto got = ReadFully(*file, at, chunk);
            if (!got) {
                return std::vector<std::uint8_t>{};
            }
            if (*got == 0) {
                break;
            }
            driver.insert(driver.end(), chunk, chunk + *got);
            at += *got;
        }
        return driver;
    };
}

}  // namespace morvex::test

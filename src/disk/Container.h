// The virtual disk inside an image file: raw, fixed or dynamic VHD, or the floppy a bootable
// CD emulates. Formats whose bytes may live elsewhere (parents, shared clusters) are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "disk/DiskOutcome.h"
#include "image/FileSystem.h"

namespace morvex::disk {

enum class ContainerKind { raw, vhdFixed, vhdDynamic, elTorito };

// The disk as the emulator sees it. Every access lies inside it, or is refused whole.
class VirtualDisk {
  public:
    virtual ~VirtualDisk() = default;
    virtual ContainerKind Kind() const = 0;
    virtual std::uint64_t Size() const = 0;
    // Fills `dest` from `offset`; false when any byte lies past the disk or the read fails.
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> dest) = 0;
    // Whether these bytes can be written where they are read from, without touching any
    // of the container's own data.
    virtual bool CanWrite(std::uint64_t offset, std::uint64_t length) = 0;
    // Writes all of `src`; refused (nothing written) unless CanWrite.
    virtual bool Write(std::uint64_t offset, std::span<const std::uint8_t> src) = 0;
};

// The length of the open file: as its layer tells it, else found by reading.
std::optional<std::uint64_t> FileLength(FileHandle& file);

// Recognises the container of `image` (`length` bytes) and returns the disk inside; on a
// refusal the outcome says why and `disk` stays empty. A file that is no known container is
// a raw disk: whether it holds volumes is for the volume layer to say.
DiskOutcome OpenContainer(FileHandle& image, std::uint64_t length,
                          std::unique_ptr<VirtualDisk>& disk);

}  // namespace morvex::disk

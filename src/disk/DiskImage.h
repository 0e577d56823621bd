// An image file opened as a disk: its container and volumes, a file found on them, the
// search for drivers, and the question whether a plain path names an image at all.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/Container.h"
#include "disk/DiskOutcome.h"
#include "disk/FatVolume.h"
#include "disk/Volumes.h"
#include "image/FileSystem.h"

namespace morvex::disk {

// "raw", "vhd-fixed", "vhd-dynamic", "el-torito".
std::string_view ContainerName(ContainerKind kind);

// A file found inside an image: the volume it is on and its entry there.
struct Located {
    int volume = 0;
    std::unique_ptr<FatVolume> fat;
    DirEntry entry;
};

// A `*.SYS` file whose first 64 KiB hold a table.
struct DriverCandidate {
    int volume = 0;
    std::string path;
    int capacity = 0;
    int count = 0;
};

class DiskImage {
  public:
    // Reads the container and the volume list of an image the caller holds open (and keeps
    // open while this lives). A raw file with neither boot sector nor partition table is
    // notADiskImage.
    static DiskOutcome Open(FileHandle& image, std::unique_ptr<DiskImage>& out);

    ContainerKind Container() const { return m_disk->Kind(); }
    const std::vector<Volume>& Volumes() const { return m_volumes; }
    VirtualDisk& Disk() { return *m_disk; }

    DiskOutcome OpenFat(int volume, std::unique_ptr<FatVolume>& out);

    // The file `path` names, on `volume`, or when none is given on the one FAT volume that has
    // it (fileOnSeveralVolumes when more do).
    DiskOutcome Locate(std::string_view path, std::optional<int> volume, Located& out);

  private:
    std::unique_ptr<VirtualDisk> m_disk;
    std::vector<Volume> m_volumes;
};

// Every `*.SYS` file on `fat` (any folder) whose first 65,536 bytes hold a table, in the
// order the walk meets them; only those bytes of each are read. A file whose chain is broken
// is no candidate. `volume` is copied into each candidate.
DiskOutcome FindDrivers(FatVolume& fat, int volume, std::vector<DriverCandidate>& out);

// FindDrivers over every volume of `image`, in volume order. A volume that can not be opened
// as FAT, or not searched to the end, offers none of its files; only a lack of memory stops
// the search.
DiskOutcome FindDriversOnEveryVolume(DiskImage& image, std::vector<DriverCandidate>& out);

// Where a file inside an image lives, as the user types it and as the report's File line and
// the dialog show it: "IMAGE::PATH", `image` as given (pass it absolute), `path` from the
// volume's root.
std::string InsideImagePath(const std::string& image, const std::string& path);

// Whether `path` names a disk image, recognised by content: a VHD footer, a format that is
// refused as such, a CD image, a partition table or a FAT boot sector. Nothing when the file
// can not be read. Ask this before treating a path as a driver file.
std::optional<bool> IsDiskImage(FileSystem& files, const std::string& path);
// The same on a file the caller holds open.
std::optional<bool> IsDiskImage(FileHandle& file);

// The same judged from a file's first bytes alone (up to 64 KiB, all of a shorter file), as a
// driver's load has read them: no further read. A fixed VHD is told by its first sector (a
// partition table or a boot sector) unless `head` is the whole file and ends in its footer.
bool LooksLikeDiskImage(std::span<const std::uint8_t> head);

// The same for `file`, whose first bytes `head` are: when they do not decide and the file runs
// past them, one more read of its last 512 bytes finds a fixed VHD's footer behind a blank
// first sector. Nothing when that read fails.
std::optional<bool> LooksLikeDiskImage(FileHandle& file, std::span<const std::uint8_t> head);

}  // namespace morvex::disk

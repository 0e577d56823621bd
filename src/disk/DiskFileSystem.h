// The files inside one disk image as a file layer: the core loads, edits, verifies and saves
// a driver inside an image exactly as it does a plain file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "disk/DiskOutcome.h"
#include "image/FileSystem.h"

namespace morvex::disk {

class DiskFileSystem final : public FileSystem {
  public:
    // The files of the image at `imagePath`, opened through `base` (so they get its locks),
    // on volume `volume` (1-based), or on whichever single FAT volume has the file.
    DiskFileSystem(FileSystem& base, std::string imagePath, std::optional<int> volume = {});

    // Opens the file `path` names from the volume's root ("/DOS/KESTRIN.SYS" or
    // "dos\kestrin.sys"). Reading checks the file's chain (readShared reads the image without
    // a lock, for looking only); writing holds the image locked and also makes every check a
    // write needs. Nothing on a refusal: LastOutcome says why.
    // Files are never created: createOrReplace is refused.
    std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode) override;

    DiskOutcome LastOutcome() const { return m_last; }
    // The volume and short-name path of the file the last successful Open found.
    int LastVolume() const { return m_lastVolume; }
    const std::string& LastPath() const { return m_lastPath; }

  private:
    FileSystem& m_base;
    std::string m_imagePath;
    std::optional<int> m_volume;
    DiskOutcome m_last = DiskOutcome::ok;
    int m_lastVolume = 0;
    std::string m_lastPath;
};

}  // namespace morvex::disk

// Loading the driver for a command and turning the load's outcome into its message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "image/DriverImage.h"
#include "image/FileSystem.h"

namespace morvex::cli {

enum class Access {
    read,  // loaded and released at once: list, report, dry runs
    edit,  // opened for writing and held locked until Save, so no other writer slips in
};

class DriverSession {
  public:
    explicit DriverSession(FileSystem& files = SystemFileSystem());

    // The file a command's DRIVER argument names, made absolute; nothing when it names none.
    static std::optional<std::string> PathOf(const std::string& driver);

    // Loads the driver a command's DRIVER argument names: every command turns its argument
    // into a table here, so that what an argument may name is decided in one place. The
    // message is out and the status returned unless kExitSuccess.
    int LoadDriver(const std::string& driver, Access access, Console& console);

    // Loads `path` (already absolute). On failure the message is out and the exit status
    // returned; kExitSuccess when the table is loaded.
    int Load(const std::string& path, Access access, Console& console);

    DriverImage& image() { return m_image; }
    const std::string& path() const { return m_path; }

    // Whether Save can write at all: false when the file could be read but not opened for
    // writing (and always for Access::read).
    bool CanSave() const { return m_held != nullptr; }

    // Writes the image back through the held file and releases it; the message is out and
    // kExitRefused returned unless the file verifiably holds the image.
    int Save(Console& console);

    // Save for changes that must reach the file whole or not at all: when the save fails,
    // the bytes it may have changed are put back as they were loaded, and the one message
    // says whether the driver verifiably holds its old bytes again.
    int SaveAllOrNothing(Console& console);

  private:
    // Writes the loaded bytes back where the image differs from them, unless `file` holds
    // them already; with `onlyOverOurs`, only where it holds the image's bytes (a file that
    // was released may have been changed by someone else since). True once verified.
    bool PutBack(FileHandle& file, bool onlyOverOurs) const;

    FileSystem& m_files;
    DriverImage m_image;
    std::string m_path;
    // Set while an edit holds the file; empty when it could only be read.
    std::unique_ptr<FileHandle> m_held;
    // The bytes a held load read, for putting them back after a failed save.
    std::vector<std::uint8_t> m_loaded;
};

}  // namespace morvex::cli

// Loading the driver for a command and turning the load's outcome into its message; where the
// DRIVER argument is resolved, plain file or disk image alike.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "disk/DiskFileSystem.h"
#include "image/DriverImage.h"
#include "image/FileSystem.h"

namespace morvex::cli {

enum class Access {
    // list, report: as read, but a disk image is read without a lock, so one an emulator runs
    // can be looked at; a plain driver is still loaded under its lock
    look,
    // apply's first read, which decides whether anything is to be written at all: a driver
    // that already matches is answered whoever holds it, so a plain driver another program
    // holds is read without a lock too; what is to change is read again under the lock
    peek,
    read,  // loaded and released at once: dry runs
    edit,  // opened for writing and held locked until Save, so no other writer slips in
};

// What a DRIVER argument names: a driver file, or a file inside a disk image.
struct DriverTarget {
    std::string file;                   // absolute: the driver file, or the image
    std::optional<std::string> inside;  // the driver's path inside the image
    std::optional<int> volume;          // the image's volume, when one was named or found
};

// --volume's text as a number: nothing when absent; a number too large names no volume.
std::optional<int> VolumeNumber(const std::optional<std::string>& text);

class DriverSession {
  public:
    explicit DriverSession(FileSystem& files = SystemFileSystem());

    // The image's volume for the next Load (--volume).
    void SetVolume(std::optional<int> volume) { m_volume = volume; }

    // Loads the driver `driver` names, as the command line gives it. A name of an existing
    // file is that file: a disk image (told by its content) is searched for the one *.SYS file
    // whose first 64 KiB hold a table (several: one line each, as the user would type it, on
    // the error stream), any other file is the driver. Otherwise the part before the last "::"
    // names the image and the rest the file inside, on the volume SetVolume named or on the
    // one that has it. Every command turns its DRIVER arguments into tables here and nowhere
    // else. On failure the message is out and the exit status returned; kExitSuccess when the
    // table is loaded.
    int Load(const std::string& driver, Access access, Console& console);

    DriverImage& image() { return *m_image; }
    // Where the driver lives, as shown and in JSON: its absolute path, or IMAGE::PATH with the
    // image's absolute path and the file's path on its volume.
    const std::string& path() const { return m_path; }
    // The file on the system that holds the driver: the driver file, or the image.
    const std::string& file() const { return m_file; }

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
    int LoadInsideImage(const DriverTarget& target, Access access, Console& console);
    // The load's end, from a plain file or an image alike: a refusal lets the held file go;
    // a held load keeps the bytes read, for putting them back after a failed save.
    int FinishLoad(LoadOutcome outcome, Console& console);
    // Opens the held file for writing once more, by the name and through the file layer
    // (the system's, or the image's) that first opened it.
    std::unique_ptr<FileHandle> OpenHeldAgain();
    // Writes the loaded bytes back where the image differs from them, unless `file` holds
    // them already; with `onlyOverOurs`, only where it holds the image's bytes (a file that
    // was released may have been changed by someone else since). True once verified.
    bool PutBack(FileHandle& file, bool onlyOverOurs) const;

    FileSystem& m_files;
    std::optional<int> m_volume;
    // The files inside the image, when the driver lies in one; the image reads through it.
    std::unique_ptr<disk::DiskFileSystem> m_disk;
    std::unique_ptr<DriverImage> m_image;
    std::string m_path;
    std::string m_file;
    // Set while an edit holds the file; empty when it could only be read.
    std::unique_ptr<FileHandle> m_held;
    // The name m_held was opened by: the driver file's absolute path, or the path inside
    // the image (opened through m_disk).
    std::string m_heldName;
    // The bytes a held load read, for putting them back after a failed save.
    std::vector<std::uint8_t> m_loaded;
};

}  // namespace morvex::cli

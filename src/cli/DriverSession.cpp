// The DRIVER argument resolved, the load, and the held, verified save that every command shares.
#include "cli/DriverSession.h"

#include <algorithm>
#include <climits>
#include <span>

#include "DiskOutcomeTexts.h"
#include "cli/Messages.h"
#include "disk/DiskImage.h"

namespace morvex::cli {
namespace {

// `text` as a shell would need it typed: quoted when it holds anything but plain characters.
std::string AsTyped(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789/._-:~+=,@%") == std::string::npos;
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Whether the file whose first bytes `image` just loaded is a disk image; `outcome` becomes
// readFailed when its end, which may tell, can not be read.
bool JudgedAnImage(FileHandle& file, const DriverImage& image, LoadOutcome& outcome) {
    if (outcome == LoadOutcome::readFailed) {
        return false;
    }
    const auto judged = disk::LooksLikeDiskImage(file, image.Bytes());
    if (!judged) {
        outcome = LoadOutcome::readFailed;
        return false;
    }
    return *judged;
}

int FailWith(Console& console, disk::DiskOutcome outcome) {
    return console.Fail(kExitRefused, res::MessageFor(outcome).value_or(""));
}

// A refusal of the file inside; IMAGE::PATH on a file that is no image is a usage error.
int FailInside(Console& console, disk::DiskOutcome outcome) {
    if (outcome == disk::DiskOutcome::notADiskImage) {
        return console.Fail(kExitUsage, message::kInsideDriverFile);
    }
    return FailWith(console, outcome);
}

// The one driver on the image (on `volume`, or on any): its path and volume in `target`.
int SearchImage(FileSystem& files, const std::string& driver, const std::string& image,
                std::optional<int> volume, DriverTarget& target, Console& console) {
    // Only read: an edit opens the file it finds again, locked, and checks it there.
    auto handle = files.Open(image, OpenMode::readShared);
    if (handle == nullptr) {
        return FailWith(console, disk::DiskOutcome::imageUnreadable);
    }
    std::unique_ptr<disk::DiskImage> opened;
    if (const auto outcome = disk::DiskImage::Open(*handle, opened);
        outcome != disk::DiskOutcome::ok) {
        return FailWith(console, outcome);
    }
    const int volumes = static_cast<int>(opened->Volumes().size());
    if (volume && (*volume < 1 || *volume > volumes)) {
        return FailWith(console, disk::DiskOutcome::noSuchVolume);
    }
    std::vector<disk::DriverCandidate> found;
    for (int number = 1; number <= volumes; ++number) {
        std::unique_ptr<disk::FatVolume> fat;
        if ((volume && number != *volume) ||
            opened->OpenFat(number, fat) != disk::DiskOutcome::ok) {
            continue;
        }
        // A volume that can not be searched to the end offers none of its files.
        std::vector<disk::DriverCandidate> onVolume;
        if (disk::FindDrivers(*fat, number, onVolume) == disk::DiskOutcome::ok) {
            found.insert(found.end(), onVolume.begin(), onVolume.end());
        }
    }
    if (found.empty()) {
        return console.Fail(kExitRefused, message::kNoDriverInImage);
    }
    if (found.size() > 1) {
        std::string lines;
        for (const auto& candidate : found) {
            lines += AsTyped(driver + "::" + candidate.path) + " --volume " +
                     std::to_string(candidate.volume) + "\n";
        }
        console.PrintError(lines);
        return kExitRefused;
    }
    target.inside = found.front().path;
    target.volume = found.front().volume;
    target.file = image;
    return kExitSuccess;
}

int InsideTarget(const std::string& driver, std::optional<int> volume, DriverTarget& target,
                 Console& console) {
    const std::size_t split = driver.rfind("::");
    const auto image = AbsoluteFileName(driver.substr(0, split));
    if (!image) {
        return FailWith(console, disk::DiskOutcome::imageUnreadable);
    }
    // Whether it is an image at all shows when it is opened as one (notADiskImage).
    target.file = *image;
    target.inside = driver.substr(split + 2);
    target.volume = volume;
    return kExitSuccess;
}

}  // namespace

std::optional<int> VolumeNumber(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    long long value = 0;
    for (const char c : *text) {
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

DriverSession::DriverSession(FileSystem& files)
    : m_files(files), m_image(std::make_unique<DriverImage>(files)) {}

int DriverSession::Load(const std::string& driver, Access access, Console& console) {
    const auto absolute = AbsoluteFileName(driver);
    if (!absolute) {
        return console.Fail(kExitRefused, message::Of(LoadOutcome::readFailed));
    }
    m_path = *absolute;
    m_file = *absolute;
    if (const auto message = res::MessageFor(m_image->AllocateBuffer())) {
        return console.Fail(kExitRefused, *message);
    }
    LoadOutcome outcome = LoadOutcome::readFailed;
    // A disk image is never read as a driver, whatever its first bytes hold: the bytes just
    // read tell (and a look at the file's end), so an edit still opens the file once from the
    // load to the save.
    bool image = false;
    if (access == Access::edit) {
        m_held = m_files.Open(*absolute, OpenMode::readWriteExisting);
        m_heldName = *absolute;
    }
    if (m_held != nullptr) {
        outcome = m_image->LoadFrom(*m_held);
        image = JudgedAnImage(*m_held, *m_image, outcome);
    } else if (auto file = m_files.Open(*absolute, OpenMode::readExisting)) {
        // A file we may read but not write still gets its table checked and the edit tried,
        // as the dialog does: the refusal comes at the save, with the save's message.
        outcome = m_image->LoadFrom(*file);
        image = JudgedAnImage(*file, *m_image, outcome);
        if (!file->Close()) {
            outcome = LoadOutcome::readFailed;
        }
    }
    if (outcome == LoadOutcome::readFailed) {
        // An image an emulator runs refuses the locked open. Read without a lock it still
        // shows what it is, and is then read, or refused for writing, as an image; a driver
        // file held elsewhere stays refused as before.
        if (auto shared = m_files.Open(*absolute, OpenMode::readShared)) {
            LoadOutcome looked = m_image->LoadFrom(*shared);
            image = JudgedAnImage(*shared, *m_image, looked);
            const bool closed = shared->Close();
            if (access == Access::peek && !image && closed) {
                outcome = looked;
            }
        }
    }
    const bool inside =
        !image && outcome == LoadOutcome::readFailed && driver.rfind("::") != std::string::npos;
    if (image || inside || (m_volume && outcome != LoadOutcome::readFailed)) {
        // Nothing more will be done with the file itself: let others have it at once.
        if (m_held != nullptr) {
            m_held->Close();
            m_held.reset();
        }
    }
    if (image || inside) {
        DriverTarget target;
        const int status = image
                               ? SearchImage(m_files, driver, *absolute, m_volume, target, console)
                               : InsideTarget(driver, m_volume, target, console);
        return status == kExitSuccess ? LoadInsideImage(target, access, console) : status;
    }
    if (m_volume && outcome != LoadOutcome::readFailed) {
        return console.Fail(kExitUsage, message::kVolumeOnDriverFile);
    }
    return FinishLoad(outcome, console);
}

int DriverSession::LoadInsideImage(const DriverTarget& target, Access access, Console& console) {
    m_file = target.file;
    m_path = target.file + "::" + *target.inside;
    m_disk = std::make_unique<disk::DiskFileSystem>(m_files, target.file, target.volume);
    m_image = std::make_unique<DriverImage>(*m_disk);
    if (const auto message = res::MessageFor(m_image->AllocateBuffer())) {
        return console.Fail(kExitRefused, *message);
    }
    LoadOutcome outcome = LoadOutcome::readFailed;
    if (access == Access::edit) {
        // Inside an image every doubt is known at the open: say which, and write nothing.
        m_held = m_disk->Open(*target.inside, OpenMode::readWriteExisting);
        if (m_held == nullptr) {
            return FailInside(console, m_disk->LastOutcome());
        }
        m_heldName = *target.inside;
        outcome = m_image->LoadFrom(*m_held);
    } else {
        // Only looking, an emulator may run the image meanwhile; a dry run is held to the
        // locks its edit would meet.
        auto file = m_disk->Open(*target.inside, access == Access::look || access == Access::peek
                                                     ? OpenMode::readShared
                                                     : OpenMode::readExisting);
        if (file == nullptr) {
            return FailInside(console, m_disk->LastOutcome());
        }
        outcome = m_image->LoadFrom(*file);
        if (!file->Close()) {
            outcome = LoadOutcome::readFailed;
        }
    }
    // The file's path as the volume spells it, whatever spelling found it.
    if (!m_disk->LastPath().empty()) {
        m_path = target.file + "::" + m_disk->LastPath();
    }
    return FinishLoad(outcome, console);
}

int DriverSession::FinishLoad(LoadOutcome outcome, Console& console) {
    if (const auto message = res::MessageFor(outcome)) {
        if (m_held != nullptr) {
            m_held->Close();
            m_held.reset();
        }
        return console.Fail(kExitRefused, *message);
    }
    if (m_held != nullptr) {
        const auto bytes = m_image->Bytes();
        m_loaded.assign(bytes.begin(), bytes.end());
    }
    return kExitSuccess;
}

int DriverSession::Save(Console& console) {
    if (m_held == nullptr) {
        return console.Fail(kExitRefused, message::Of(SaveOutcome::writeFailed));
    }
    SaveOutcome outcome = m_image->SaveTo(*m_held);
    // The file is released either way; a close that fails may have lost what was written.
    if (!m_held->Close()) {
        outcome = SaveOutcome::writeFailed;
    }
    m_held.reset();
    if (const auto message = res::MessageFor(outcome)) {
        return console.Fail(kExitRefused, *message);
    }
    return kExitSuccess;
}

int DriverSession::SaveAllOrNothing(Console& console) {
    if (m_held == nullptr) {
        return console.Fail(kExitRefused, message::Of(SaveOutcome::writeFailed));
    }
    bool putBack = false;
    if (m_image->SaveTo(*m_held) == SaveOutcome::saved) {
        const bool closed = m_held->Close();
        m_held.reset();
        if (closed) {
            return kExitSuccess;
        }
        // The file is released and may have lost what was written: open it again to put the
        // old bytes back, over nothing but our own.
        if (auto file = OpenHeldAgain()) {
            putBack = PutBack(*file, true);
            putBack = file->Close() && putBack;
        }
    } else {
        // Still held, so nobody else wrote: whatever the file holds now came from us.
        putBack = PutBack(*m_held, false);
        putBack = m_held->Close() && putBack;
        m_held.reset();
    }
    return console.Fail(kExitRefused,
                        std::string(message::Of(SaveOutcome::writeFailed)) + " " +
                            std::string(putBack ? message::kPutBack : message::kNotPutBack));
}

std::unique_ptr<FileHandle> DriverSession::OpenHeldAgain() {
    // Inside an image the name is the file's path on its volume: the system's file layer
    // knows no such file, and the image layer makes every check a write needs once more.
    FileSystem& files = m_disk != nullptr ? static_cast<FileSystem&>(*m_disk) : m_files;
    return files.Open(m_heldName, OpenMode::readWriteExisting);
}

bool DriverSession::PutBack(FileHandle& file, bool onlyOverOurs) const {
    const auto edited = m_image->Bytes();
    if (edited.size() != m_loaded.size()) {
        return false;
    }
    const auto first = std::mismatch(m_loaded.begin(), m_loaded.end(), edited.begin());
    if (first.first == m_loaded.end()) {
        return true;
    }
    const auto last = std::mismatch(m_loaded.rbegin(), m_loaded.rend(), edited.rbegin());
    const std::size_t begin = static_cast<std::size_t>(first.first - m_loaded.begin());
    const std::size_t end =
        m_loaded.size() - static_cast<std::size_t>(last.first - m_loaded.rbegin());
    const std::span<const std::uint8_t> old(m_loaded.data() + begin, end - begin);
    const std::span<const std::uint8_t> ours = edited.subspan(begin, end - begin);

    std::vector<std::uint8_t> held(old.size());
    const auto readBack = [&] {
        const auto got = ReadFully(file, begin, held);
        return got && *got == held.size();
    };
    if (!readBack()) {
        return false;
    }
    if (std::ranges::equal(held, old)) {
        return true;
    }
    if (onlyOverOurs && !std::ranges::equal(held, ours)) {
        return false;
    }
    return WriteFully(file, begin, old) && file.Sync() && readBack() &&
           std::ranges::equal(held, old);
}

}  // namespace morvex::cli

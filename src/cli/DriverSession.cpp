// The load and the held, verified save that every command shares.
#include "cli/DriverSession.h"

#include <algorithm>
#include <span>

#include "cli/Messages.h"

namespace morvex::cli {

DriverSession::DriverSession(FileSystem& files) : m_files(files), m_image(files) {}

std::optional<std::string> DriverSession::PathOf(const std::string& driver) {
    return AbsoluteFileName(driver);
}

int DriverSession::LoadDriver(const std::string& driver, Access access, Console& console) {
    const auto path = PathOf(driver);
    if (!path) {
        return console.Fail(kExitRefused, message::Of(LoadOutcome::readFailed));
    }
    return Load(*path, access, console);
}

int DriverSession::Load(const std::string& path, Access access, Console& console) {
    m_path = path;
    if (const auto message = res::MessageFor(m_image.AllocateBuffer())) {
        return console.Fail(kExitRefused, *message);
    }
    LoadOutcome outcome = LoadOutcome::readFailed;
    if (access == Access::edit) {
        m_held = m_files.Open(path, OpenMode::readWriteExisting);
    }
    if (m_held != nullptr) {
        outcome = m_image.LoadFrom(*m_held);
    } else {
        // A file we may read but not write still gets its table checked and the edit tried,
        // as the dialog does: the refusal comes at the save, with the save's message.
        outcome = m_image.Load(path);
    }
    if (const auto message = res::MessageFor(outcome)) {
        // Nothing more will be done with the file: let others have it at once.
        if (m_held != nullptr) {
            m_held->Close();
            m_held.reset();
        }
        return console.Fail(kExitRefused, *message);
    }
    if (m_held != nullptr) {
        const auto bytes = m_image.Bytes();
        m_loaded.assign(bytes.begin(), bytes.end());
    }
    return kExitSuccess;
}

int DriverSession::Save(Console& console) {
    if (m_held == nullptr) {
        return console.Fail(kExitRefused, message::Of(SaveOutcome::writeFailed));
    }
    SaveOutcome outcome = m_image.SaveTo(*m_held);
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
    if (m_image.SaveTo(*m_held) == SaveOutcome::saved) {
        const bool closed = m_held->Close();
        m_held.reset();
        if (closed) {
            return kExitSuccess;
        }
        // The file is released and may have lost what was written: open it again to put the
        // old bytes back, over nothing but our own.
        if (auto file = m_files.Open(m_path, OpenMode::readWriteExisting)) {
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

bool DriverSession::PutBack(FileHandle& file, bool onlyOverOurs) const {
    const auto edited = m_image.Bytes();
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

// The load and the held, verified save that every command shares.
#include "cli/DriverSession.h"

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

}  // namespace morvex::cli

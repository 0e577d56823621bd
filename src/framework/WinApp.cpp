// CWinApp, the help command, AfxMessageBox and the program's entry point.
#include "framework/WinApp.h"

#include "framework/Backend.h"
#include "framework/Dialog.h"
#include "framework/PromptHook.h"
#include "framework/ReadableFile.h"
#include "platform/Paths.h"

namespace morvex::fw {
namespace {

// The innermost live application. Each constructor saves the previous one so the destructor can
// restore it.
CWinApp*& CurrentApp() {
    static CWinApp* app = nullptr;
    return app;
}

std::string ExecutablePath() {
    return HasBackend() ? GetBackend().ExecutablePath() : std::string();
}

std::size_t NameStart(const std::string& path) {
    return path.size() - platform::FileNameOf(path).size();
}

// Where the extension starts, or npos; a leading dot starts a name, not an extension.
std::size_t ExtensionStart(const std::string& path) {
    // For example, "/a/prog.exe" gives the dot at index 7. "/a/.cfg" gives npos, since that dot is
    // where the name starts.
    const std::size_t start = NameStart(path);
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && dot > start ? dot : std::string::npos;
}

// For example, "/a/prog.exe" gives "prog", and "/a/prog" gives "prog".
std::string Stem(const std::string& path) {
    const std::size_t start = NameStart(path);
    const std::size_t end = ExtensionStart(path);
    return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// For example, "/a/prog.exe" with ".html" gives "/a/prog.html"; a path without an extension simply
// has it appended.
std::string WithExtension(const std::string& path, const char* extension) {
    return path.substr(0, ExtensionStart(path)) + extension;
}

}  // namespace

CWinApp::CWinApp(std::string_view appName) : m_strAppName(appName), m_pPrevious(CurrentApp()) {
    CurrentApp() = this;
}

CWinApp::~CWinApp() {
    // Restores the previous application only if this one is still current.
    if (CurrentApp() == this) {
        CurrentApp() = m_pPrevious;
    }
}

int CWinApp::Run() {
    // Dialogs run their own loops; with no modeless window there is nothing to wait for.
    return ExitInstance();
}

std::string CWinApp::GetAppName() const {
    // An empty name falls back to the executable's stem, which is empty without a backend.
    return !m_strAppName.empty() ? m_strAppName : Stem(ExecutablePath());
}

std::string CWinApp::GetHelpFilePath() const {
    if (!m_strHelpFilePath.empty()) {
        return m_strHelpFilePath;
    }
    const std::string path = ExecutablePath();
    return path.empty() ? std::string{} : WithExtension(path, ".html");
}

// Uses the innermost dialog's context, or 0 when none is running. Any failure is reported in a
// message box.
void CWinApp::OnHelp() {
    const CDialog* dialog = CDialog::GetActiveDialog();
    if (!WinHelp(dialog != nullptr ? dialog->GetHelpContext() : 0)) {
        AfxMessageBox(kHelpFailedPrompt, MB_ICONEXCLAMATION | MB_OK);
    }
}

// Returns false without prompting when no help path is known or the file cannot be read.
bool CWinApp::WinHelp(unsigned context) {
    const std::string file = GetHelpFilePath();
    if (file.empty() || !IsReadableFile(file)) {
        return false;
    }
    return prompts::Help(file, context);
}

const MessageMap* CWinApp::GetThisMessageMap() {
    static const MessageMap map{CCmdTarget::GetThisMessageMap(), {}};
    return &map;
}

CWinApp* AfxGetApp() {
    return CurrentApp();
}

std::string AfxGetAppName() {
    if (const CWinApp* app = AfxGetApp()) {
        return app->GetAppName();
    }
    return Stem(ExecutablePath());
}

// Owned by the innermost running dialog, if any, with the application name as caption.
int AfxMessageBox(std::string_view text, unsigned type) {
    const CDialog* owner = CDialog::GetActiveDialog();
    MessageBoxRequest request;
    request.owner = owner != nullptr ? owner->GetPeer() : nullptr;
    request.text = text;
    request.caption = AfxGetAppName();
    request.type = type;
    return prompts::MessageBox(request);
}

// The backend session lives for the whole run. An application object must already exist, or the
// program exits with 1. When InitInstance fails, ExitInstance's value is returned; otherwise Run,
// which also ends in ExitInstance.
int AfxWinMain(int argc, char** argv) {
    BackendSession backend(argc, argv);
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    if (!app->InitInstance()) {
        return app->ExitInstance();
    }
    return app->Run();
}

}  // namespace morvex::fw

// CDialog: the modal run, routing of the window's reports, and the framework's defaults.
#include "framework/Dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/PromptHook.h"
#include "framework/WinApp.h"

namespace morvex::fw {
namespace {

// Innermost last.
std::vector<CDialog*>& RunningDialogs() {
    // A function-local static, so the list exists on first use from any caller. DoModal adds a
    // dialog once its peer exists and removes it after the modal loop returns, so nested modal
    // runs stack in the order they started.
    static std::vector<CDialog*> running;
    return running;
}

// Push buttons, default buttons and check boxes all get a CButton. Labels, icons and group boxes
// leave the switch and get a CStatic, as would any kind the switch does not list.
std::unique_ptr<CWnd> MakeControl(CDialog& dialog, const ControlTemplate& control) {
    switch (control.kind) {
        case ControlKind::pushButton:
        case ControlKind::defPushButton:
        case ControlKind::autoCheckBox:
            return std::make_unique<CButton>(dialog, control.id);
        case ControlKind::edit:
            return std::make_unique<CEdit>(dialog, control.id);
        case ControlKind::listBox:
            return std::make_unique<CListBox>(dialog, control.id);
        case ControlKind::dropDownList:
            return std::make_unique<CComboBox>(dialog, control.id);
        case ControlKind::label:
        case ControlKind::icon:
        case ControlKind::groupBox:
            break;
    }
    return std::make_unique<CStatic>(dialog, control.id);
}

}  // namespace

CDialog::CDialog(const DialogTemplate& dialogTemplate, CWnd* pParent)
    : m_template(dialogTemplate), m_pParentWnd(pParent) {
    for (const ControlTemplate& control : m_template.controls) {
        // Controls with IDC_STATIC get no wrapper, so GetDlgItem(IDC_STATIC) returns null. When
        // two controls share an ID, the first in template order keeps it.
        if (control.id != IDC_STATIC && !m_controls.contains(control.id)) {
            m_controls.emplace(control.id, MakeControl(*this, control));
        }
    }
}

CDialog::~CDialog() = default;

// The innermost dialog currently running, or null when no modal loop is active.
CDialog* CDialog::GetActiveDialog() {
    auto& running = RunningDialogs();
    return running.empty() ? nullptr : running.back();
}

// A linear search of the running dialogs only, so the peer of a dialog whose run has ended is not
// found.
CDialog* CDialog::FromPeer(const DialogPeer* peer) {
    if (peer == nullptr) {
        return nullptr;
    }
    for (CDialog* dialog : RunningDialogs()) {
        if (dialog->GetPeer() == peer) {
            return dialog;
        }
    }
    return nullptr;
}

int CDialog::DoModal() {
    // Returns -1 without a backend, and also when this object is already running, because its peer
    // is still set.
    if (!HasBackend() || m_pPeer != nullptr) {
        return -1;
    }
    // With no parent, the owner is the innermost running dialog. A dialog opened from inside
    // another one is therefore owned by it.
    const CDialog* owner =
        m_pParentWnd != nullptr ? m_pParentWnd->GetOwningDialog() : GetActiveDialog();
    m_pPeer = GetBackend().CreateDialogPeer(*this, m_template,
                                            owner != nullptr ? owner->GetPeer() : nullptr);
    if (m_pPeer == nullptr) {
        return -1;
    }
    // Drops any system menu built before this window existed, so GetSystemMenu builds one for this
    // run.
    m_pSystemMenu.reset();
    // Registered before the hook is told, so GetActiveDialog and FromPeer find this dialog inside
    // OnDialogShown.
    RunningDialogs().push_back(this);

    if (PromptHook* hook = GetPromptHook()) {
        hook->OnDialogShown(*this);
    }

    // Blocks until the loop ends; the peer's result is returned unchanged.
    const int result = m_pPeer->RunModal();

    auto& running = RunningDialogs();
    // Removed by value rather than popped, so the entry goes even if it is no longer last.
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
    m_pPeer.reset();
    m_pSystemMenu.reset();
    return result;
}

void CDialog::EndDialog(int result) {
    if (m_pPeer != nullptr) {
        m_pPeer->EndModal(result);
    }
}

bool CDialog::IsRunning() const {
    return m_pPeer != nullptr && m_pPeer->IsRunning();
}

// Turns the DataExchangeStopped that DoDataExchange may throw into false. OnOK passes true before
// closing the dialog; OnInitDialog passes false.
bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (const detail::DataExchangeStopped&) {
        return false;
    }
    return true;
}

// For example, template ID 100 gives 0x20000 + 100 = 0x20064.
unsigned CDialog::GetHelpContext() const {
    return HID_BASE_RESOURCE + static_cast<unsigned>(m_template.id);
}

CWnd* CDialog::GetDlgItem(int id) {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second.get() : nullptr;
}

// The bool is ignored. Returns null when the template lacks sysMenu; otherwise the menu is built
// once and kept until DoModal resets it.
CMenu* CDialog::GetSystemMenu(bool) {
    if ((m_template.style & DialogStyle::sysMenu) == 0) {
        return nullptr;
    }
    if (m_pSystemMenu == nullptr) {
        m_pSystemMenu = std::make_unique<CMenu>(*this);
    }
    return m_pSystemMenu.get();
}

void CDialog::SetIcon(IconHandle icon, bool big) {
    if (m_pPeer != nullptr) {
        m_pPeer->SetIcon(icon, big);
    }
}

bool CDialog::IsIconic() const {
    return m_pPeer != nullptr && m_pPeer->IsIconic();
}

// Without a window the size is (0, 0).
std::pair<int, int> CDialog::GetClientSize() const {
    return m_pPeer != nullptr ? m_pPeer->ClientSize() : std::pair{0, 0};
}

// Without a window the icon size defaults to 32 by 32.
std::pair<int, int> CDialog::GetSystemIconSize() const {
    return m_pPeer != nullptr ? m_pPeer->SystemIconSize() : std::pair{32, 32};
}

void CDialog::PaintIconicIcon(IconHandle icon, int x, int y) {
    if (m_pPeer != nullptr) {
        m_pPeer->DrawIconicIcon(icon, x, y);
    }
}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

// When the exchange stops, EndDialog is skipped and the dialog stays open.
void CDialog::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

// Marks the paint as unhandled, so HostPaint returns false and the backend paints as it would by
// default.
void CDialog::OnPaint() {
    m_bDefaultHandling = true;
}

// Marks the command as unhandled, so HostSysCommand returns false and the backend applies its
// default action.
void CDialog::OnSysCommand(unsigned, long) {
    m_bDefaultHandling = true;
}

// Clicks on IDOK and IDCANCEL go to OnOK and OnCancel; anything else falls back to CWnd's map.
const MessageMap* CDialog::GetThisMessageMap() {
    static constexpr MessageMapEntry entries[] = {
        OnClicked<&CDialog::OnOK>(IDOK),
        OnClicked<&CDialog::OnCancel>(IDCANCEL),
    };
    static const MessageMap map{CWnd::GetThisMessageMap(), entries};
    return &map;
}

bool CDialog::HostInitDialog() {
    return OnInitDialog();
}

void CDialog::HostCommand(int id, int code) {
    RouteCommand(static_cast<unsigned>(id), code);
}

// The dialog's own map is tried first; if it does not handle the command, it is offered to the
// application.
void CDialog::RouteCommand(unsigned id, int code) {
    const MessageArgs args{id, code, 0};
    if (OnCmdMsg(MessageKind::command, args)) {
        return;
    }
    // Commands the dialog does not handle (the help command) go to the application.
    if (CWinApp* app = AfxGetApp()) {
        app->OnCmdMsg(MessageKind::command, args);
    }
}

// Returns true only when a handler ran and did not call a base handler that sets
// m_bDefaultHandling.
bool CDialog::HostSysCommand(unsigned id) {
    m_bDefaultHandling = false;
    const bool handled = OnCmdMsg(MessageKind::sysCommand, MessageArgs{id, 0, 0});
    return handled && !m_bDefaultHandling;
}

void CDialog::HostHelpKey() {
    RouteCommand(ID_HELP, 0);
}

// Shows the menu only when there is a system menu with context items and the window is running. A
// result of 0 means nothing was chosen; any other ID goes through HostSysCommand as if chosen from
// the system menu.
void CDialog::HostContextMenu() {
    if (m_pSystemMenu == nullptr || m_pSystemMenu->ContextItems().empty() || m_pPeer == nullptr) {
        return;
    }
    MenuRequest request;
    request.owner = m_pPeer.get();
    request.items = m_pSystemMenu->ContextItems();
    if (const unsigned id = prompts::Menu(request); id != 0) {
        HostSysCommand(id);
    }
}

bool CDialog::HostPaint() {
    m_bDefaultHandling = false;
    const bool handled = OnCmdMsg(MessageKind::paint, MessageArgs{});
    return handled && !m_bDefaultHandling;
}

// Stays null when no handler fills it in.
IconHandle CDialog::HostQueryDragIcon() {
    IconHandle icon = nullptr;
    OnCmdMsg(MessageKind::queryDragIcon, MessageArgs{}, &icon);
    return icon;
}

}  // namespace morvex::fw

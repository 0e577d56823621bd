// CWnd, the control classes and the system menu, all forwarding to the dialog's window.
#include "framework/Wnd.h"

#include "framework/Dialog.h"
#include "framework/PromptHook.h"
#include "framework/WinApp.h"

namespace morvex::fw {

// Looked up through the owning dialog on every call rather than kept, so a control always answers
// from the dialog's current window; a bare CWnd, or a dialog with no window, gives null.
DialogPeer* CWnd::Peer() const {
    const CDialog* dialog = GetOwningDialog();
    return dialog != nullptr ? dialog->GetPeer() : nullptr;
}

void CWnd::SetWindowText(std::string_view text) {
    if (DialogPeer* peer = Peer()) {
        // ID 0 stands for the dialog itself, so its text is the window title rather than a
        // control's text.
        if (m_nID == 0) {
            peer->SetTitle(text);
        } else {
            peer->SetText(m_nID, text);
        }
    }
}

std::string CWnd::GetWindowText() const {
    if (DialogPeer* peer = Peer()) {
        return m_nID == 0 ? peer->Title() : peer->GetText(m_nID);
    }
    return {};
}

bool CWnd::EnableWindow(bool enable) {
    DialogPeer* peer = Peer();
    // The dialog window itself (ID 0) is never enabled or disabled here, and neither is anything
    // while there is no window; false then reads as "was not disabled".
    if (peer == nullptr || m_nID == 0) {
        return false;
    }
    // Read before Enable changes it: for a disabled control EnableWindow(true) returns true, and
    // the same call repeated returns false.
    const bool wasDisabled = !peer->IsEnabled(m_nID);
    peer->Enable(m_nID, enable);
    return wasDisabled;
}

bool CWnd::IsWindowEnabled() const {
    DialogPeer* peer = Peer();
    // The dialog itself counts as enabled whenever its window exists; a control also needs the
    // peer to report it enabled.
    return peer != nullptr && (m_nID == 0 || peer->IsEnabled(m_nID));
}

void CWnd::SetFocus() {
    if (DialogPeer* peer = Peer(); peer != nullptr && m_nID != 0) {
        peer->SetFocus(m_nID);
    }
}

int CWnd::MessageBox(std::string_view text, std::string_view caption, unsigned type) {
    MessageBoxRequest request;
    // With no window the owner is null and is passed on as such.
    request.owner = Peer();
    request.text = text;
    // An empty caption falls back to the application's name, so passing "" and leaving the
    // argument out act the same.
    request.caption = caption.empty() ? AfxGetAppName() : std::string(caption);
    request.type = type;
    return prompts::MessageBox(request);
}

int CButton::GetCheck() const {
    DialogPeer* peer = Peer();
    return peer != nullptr ? peer->GetCheck(m_nID) : 0;
}

void CButton::SetCheck(int state) {
    if (DialogPeer* peer = Peer()) {
        peer->SetCheck(m_nID, state);
    }
}

void CEdit::LimitText(int maxChars) {
    if (DialogPeer* peer = Peer()) {
        peer->SetLimitText(m_nID, maxChars);
    }
}

void CEdit::SetSel(int start, int end) {
    if (DialogPeer* peer = Peer()) {
        peer->SetSel(m_nID, start, end);
    }
}

std::pair<int, int> CEdit::GetSel() const {
    DialogPeer* peer = Peer();
    return peer != nullptr ? peer->GetSel(m_nID) : std::pair{0, 0};
}

int CItemList::GetCount() const {
    DialogPeer* peer = Peer();
    return peer != nullptr ? peer->GetCount(m_nID) : 0;
}

int CItemList::AddString(std::string_view text) {
    // Index -1 asks the peer to append; the Qt peer then returns the new item's index, e.g. 3
    // after three items.
    return InsertString(-1, text);
}

int CItemList::InsertString(int index, std::string_view text) {
    DialogPeer* peer = Peer();
    // LB_ERR covers both "no window" and whatever the peer rejects.
    return peer != nullptr ? peer->InsertString(m_nID, index, text) : LB_ERR;
}

int CItemList::DeleteString(int index) {
    DialogPeer* peer = Peer();
    return peer != nullptr ? peer->DeleteString(m_nID, index) : LB_ERR;
}

void CItemList::ResetContent() {
    if (DialogPeer* peer = Peer()) {
        peer->ResetContent(m_nID);
    }
}

std::intptr_t CItemList::GetItemData(int index) const {
    DialogPeer* peer = Peer();
    // With no window the answer is LB_ERR, the same value the peer gives for an index out of
    // range.
    return peer != nullptr ? peer->GetItemData(m_nID, index) : LB_ERR;
}

int CItemList::SetItemData(int index, std::intptr_t data) {
    DialogPeer* peer = Peer();
    return peer != nullptr ? peer->SetItemData(m_nID, index, data) : LB_ERR;
}

int CItemList::GetCurSel() const {
    DialogPeer* peer = Peer();
    return peer != nullptr ? peer->GetCurSel(m_nID) : LB_ERR;
}

int CItemList::SetCurSel(int index) {
    DialogPeer* peer = Peer();
    return peer != nullptr ? peer->SetCurSel(m_nID, index) : LB_ERR;
}

std::string CItemList::ItemText(int index) const {
    DialogPeer* peer = Peer();
    return peer != nullptr ? peer->GetItemText(m_nID, index) : std::string{};
}

bool CMenu::AppendMenu(unsigned flags, unsigned id, std::string_view text) {
    MenuItem item{flags, id, std::string(text)};
    // Every item is recorded in m_items, whether or not the platform menu takes it.
    m_items.push_back(item);
    DialogPeer* peer = m_dialog.GetPeer();
    // An item goes to the context menu when there is no window or the peer refuses it; the Qt peer
    // refuses every item, so there each item lands in both lists.
    if (peer == nullptr || !peer->AppendSystemMenu(item)) {
        m_contextItems.push_back(std::move(item));
    }
    return true;
}

int CMenu::EnableMenuItem(unsigned id, unsigned enable) {
    // Only the grayed and disabled bits change; an item's other flag bits are kept, and other bits
    // of `enable` are dropped.
    constexpr unsigned kState = MF_GRAYED | MF_DISABLED;
    int previous = -1;
    // Both lists are searched, since an item can sit in each, and every match with this id gets
    // the new state.
    for (auto* items : {&m_items, &m_contextItems}) {
        for (MenuItem& item : *items) {
            // A separator never matches, even when it carries the id asked for.
            if (item.id != id || (item.flags & MF_SEPARATOR) != 0) {
                continue;
            }
            // The previous state comes from the first match alone; later matches only take the new
            // state.
            if (previous == -1) {
                previous = static_cast<int>(item.flags & kState);
            }
            item.flags = (item.flags & ~kState) | (enable & kState);
        }
    }
    if (previous != -1) {
        // The platform menu is told only when some item matched and the window exists.
        if (DialogPeer* peer = m_dialog.GetPeer()) {
            peer->EnableSystemMenuItem(id, enable & kState);
        }
    }
    return previous;
}

}  // namespace morvex::fw

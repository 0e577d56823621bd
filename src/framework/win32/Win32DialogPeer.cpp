// Dialog windows made by the system's dialog manager from in-memory templates: the dialog
// procedure, the routing of the window's reports, and the controls by ID.
#include "framework/win32/Win32Api.h"

#include <algorithm>
#include <exception>
#include <string>

#include "framework/Constants.h"
#include "framework/win32/DialogTemplateBuilder.h"
#include "framework/win32/Win32Backend.h"
#include "framework/win32/Win32Icons.h"
#include "framework/win32/Win32Text.h"

namespace morvex::fw::win32 {
namespace {

// The kinds whose BN_CLICKED notification OnCommand passes on to the host; clicks from any other
// kind are dropped there.
bool IsButtonKind(ControlKind kind) {
    return kind == ControlKind::pushButton || kind == ControlKind::defPushButton ||
           kind == ControlKind::autoCheckBox;
}

// Reads the text as UTF-16 and returns it narrowed; a null window, or one with no text, gives an
// empty string.
std::string WindowText(HWND window) {
    if (window == nullptr) {
        return {};
    }
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    // One extra character for the terminator that GetWindowTextW always writes. The result is then
    // cut to the count actually copied, which is 0 on failure.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return Narrow(text);
}

// A failure that no handler caught must not cross the system's frames, where it cannot be
// unwound; it is said in a message box and the dialog goes on, as after any failed command.
void ReportUnexpected(HWND owner, const char* what) {
    const std::wstring text = L"The command failed: " + Widen(what);
    ::MessageBoxW(owner, text.c_str(), ProgramCaption().c_str(), MB_ICONSTOP | MB_OK);
}

}  // namespace

// The host and the template are held by reference, not copied, so both must outlive the peer; no
// window exists until RunModal runs, and every control call before then finds no window and does
// nothing.
Win32DialogPeer::Win32DialogPeer(Win32Backend& backend, DialogHost& host,
                                 const DialogTemplate& dialog, Win32DialogPeer* owner)
    : m_backend(backend), m_host(host), m_template(dialog), m_owner(owner) {}

// Takes the peer out of the backend's running list, so a peer destroyed mid-run leaves no stale
// pointer for MessageFilter or InnermostDialog to follow.
Win32DialogPeer::~Win32DialogPeer() {
    m_backend.DialogEnded(*this);
}

int Win32DialogPeer::RunModal() {
    // The words are rebuilt on each run and live on the stack for the whole modal call, which
    // reads them while it creates the window.
    const std::vector<std::uint16_t> words = BuildDialogTemplate(m_template);
    m_running = true;
    // Clears an EndModal left over from an earlier run; an EndModal called before RunModal
    // therefore has no effect.
    m_ended = false;
    const HWND owner = m_owner != nullptr ? m_owner->Window() : nullptr;
    // Cleared, so after the call m_hwnd shows whether this run reached WM_INITDIALOG, where
    // DialogProc sets it.
    m_hwnd = nullptr;
    const INT_PTR result = ::DialogBoxIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), owner,
        &Win32DialogPeer::DialogProc, reinterpret_cast<LPARAM>(this));
    // Read straight after the call, before the calls below can change the thread's last error.
    const DWORD error = ::GetLastError();
    const bool created = m_hwnd != nullptr;
    m_running = false;
    // OnInitDialog registered the peer through DialogStarted; erasing it again is harmless if it
    // is already gone.
    m_backend.DialogEnded(*this);
    // The window is gone, so its handles and system menu items are dropped; a later RunModal fills
    // them again.
    m_hwnd = nullptr;
    m_ordered.clear();
    m_systemMenuItems.clear();
    if (!created) {
        // Without this the program would end, or the command do nothing, without a word.
        const std::wstring text = L"The window \u201C" + Widen(m_template.title) +
                                  L"\u201D could not be made (error " +
                                  Widen(std::to_string(error)) + L").";
        ::MessageBoxW(owner, text.c_str(), ProgramCaption().c_str(), MB_ICONSTOP | MB_OK);
        return -1;
    }
    return static_cast<int>(result);
}

// m_ended is set even before the window exists. A call from inside HostInitDialog therefore stops
// OnInitDialog from moving the focus, and IsRunning turns false at once.
void Win32DialogPeer::EndModal(int result) {
    m_ended = true;
    if (m_hwnd != nullptr) {
        ::EndDialog(m_hwnd, result);
    }
}

bool Win32DialogPeer::IsRunning() const {
    return m_running && !m_ended && m_hwnd != nullptr;
}

// The peer arrives as the lParam of WM_INITDIALOG and is stored in DWLP_USER for every later
// message. Messages sent before WM_INITDIALOG find null there and get FALSE, which leaves them to
// the dialog manager.
INT_PTR CALLBACK Win32DialogPeer::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    Win32DialogPeer* peer = nullptr;
    if (message == WM_INITDIALOG) {
        peer = reinterpret_cast<Win32DialogPeer*>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(peer));
        peer->m_hwnd = hwnd;
    } else {
        peer = reinterpret_cast<Win32DialogPeer*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    if (peer == nullptr) {
        return FALSE;
    }
    // TRUE after a reported failure counts the message as handled, so the default handling does
    // not run on top of a half-done command.
    try {
        return peer->HandleMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        ReportUnexpected(hwnd, error.what());
    } catch (...) {
        ReportUnexpected(hwnd, "unknown error");
    }
    return TRUE;
}

// TRUE tells the dialog manager the message was handled; FALSE lets it do its default work.
INT_PTR Win32DialogPeer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // OnInitDialog always returns false, so the dialog manager never picks the focus
            // itself.
            return OnInitDialog() ? TRUE : FALSE;
        case WM_COMMAND:
            OnCommand(wParam, lParam);
            return TRUE;
        case WM_SYSCOMMAND:
            // FALSE leaves moving, minimizing and closing to the default handling whenever the
            // host does not take the command.
            return m_host.HostSysCommand(static_cast<unsigned>(wParam)) ? TRUE : FALSE;
        case WM_PAINT: {
            // A WM_PAINT that arrives while HostPaint is still running is left to the default
            // handling rather than calling HostPaint again inside itself.
            if (m_inPaint) {
                return FALSE;
            }
            m_inPaint = true;
            const bool painted = m_host.HostPaint();
            m_inPaint = false;
            if (painted) {
                // Whatever the program drew, the window counts as painted now.
                ::ValidateRect(m_hwnd, nullptr);
            }
            return painted ? TRUE : FALSE;
        }
        case WM_QUERYDRAGICON: {
            // The icon goes back at the system's icon size, to show while a minimized window is
            // dragged; null falls back to the default.
            const IconHandle icon = m_host.HostQueryDragIcon();
            if (icon == nullptr) {
                return FALSE;
            }
            return reinterpret_cast<INT_PTR>(IconFor(icon, SystemIconSize().first));
        }
        case WM_HELP:
            // F1 reaches the program through the modal loop (PreTranslateHelpKey); what comes
            // here is F1 with Shift, Ctrl or Alt held, which does nothing.
            return TRUE;
        case WM_CONTEXTMENU: {
            // Only the client area: a right click on the caption opens the system menu.
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            RECT client{};
            ::GetClientRect(m_hwnd, &client);
            // An lParam of -1 means the menu was asked for from the keyboard, where there is no
            // point to test. wParam names the window clicked, so a right click on a child control
            // is not handled here.
            const bool fromKeyboard = lParam == -1;
            if (reinterpret_cast<HWND>(wParam) != m_hwnd ||
                (!fromKeyboard && (!::ScreenToClient(m_hwnd, &at) || !::PtInRect(&client, at)))) {
                return FALSE;
            }
            m_host.HostContextMenu();
            return TRUE;
        }
        // Posted by Win32Backend::Post, or by OnInitDialog for tasks queued before the window
        // existed.
        case Win32Backend::kRunTasksMessage:
            m_backend.RunPostedTasks();
            return TRUE;
        default:
            return FALSE;
    }
}

bool Win32DialogPeer::OnInitDialog() {
    // Registered first, so the peer is the innermost dialog for MessageFilter, Post and any task
    // run during HostInitDialog.
    m_backend.DialogStarted(*this);

    // The dialog manager made the children in template order.
    m_ordered.clear();
    // Pairs the template's controls with the children in z-order. If there are fewer children than
    // controls, the rest are paired with null, which every later lookup treats as no window.
    HWND child = ::GetWindow(m_hwnd, GW_CHILD);
    for (const ControlTemplate& control : m_template.controls) {
        m_ordered.emplace_back(&control, child);
        child = child != nullptr ? ::GetWindow(child, GW_HWNDNEXT) : nullptr;
    }
    const int iconSize = SystemIconSize().first;
    for (const auto& [control, window] : m_ordered) {
        if (window == nullptr) {
            continue;
        }
        if (control->kind == ControlKind::dropDownList) {
            // The widened temporary lives to the end of the full expression, so it stays valid for
            // the whole SendMessageW call.
            for (const std::string_view item : control->initialItems) {
                ::SendMessageW(window, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(Widen(item).c_str()));
            }
        } else if (control->kind == ControlKind::icon && control->icon != nullptr) {
            ::SendMessageW(window, STM_SETICON,
                           reinterpret_cast<WPARAM>(IconFor(control->icon, iconSize)), 0);
        }
    }
    PlaceOverOwner();

    // The host's answer decides whether the framework moves the focus. The m_ended check skips
    // this when the host already ended the dialog.
    const bool focusFirst = m_host.HostInitDialog();
    if (focusFirst && !m_ended) {
        for (const auto& [control, window] : m_ordered) {
            const LONG style = window != nullptr ? ::GetWindowLongW(window, GWL_STYLE) : 0;
            // Picks the first control in template order that is a tab stop, visible and enabled.
            // WM_NEXTDLGCTL with TRUE takes wParam as that handle and moves the default-button
            // state as the dialog manager does.
            if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 &&
                ::IsWindowEnabled(window)) {
                ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
                break;
            }
        }
    }
    // Post sends nothing while no window exists, so the dialog asks for those tasks itself. They
    // are posted rather than run, so they start from the loop once initialization is done.
    if (m_backend.HasPostedTasks()) {
        ::PostMessageW(m_hwnd, Win32Backend::kRunTasksMessage, 0, 0);
    }
    // The focus is set above (or by the program): the dialog manager leaves it alone.
    return false;
}

// For example, an owner at left 100 and 800 wide with a dialog 400 wide gives x = 100 + (800 -
// 400) / 2 = 300. A centred x of 700 on a work area ending at 1024 is pulled back to 1024 - 400 =
// 624.
void Win32DialogPeer::PlaceOverOwner() {
    // A dialog with an owner and no place of its own opens centred over the owner, kept
    // within the work area of the owner's screen.
    if ((m_template.style & DialogStyle::center) != 0 || m_owner == nullptr ||
        m_owner->Window() == nullptr) {
        return;
    }
    RECT owner{};
    RECT self{};
    ::GetWindowRect(m_owner->Window(), &owner);
    ::GetWindowRect(m_hwnd, &self);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT work{};
    // Takes the work area of the owner's monitor, or the nearest one; if that fails, it takes the
    // system work area.
    if (::GetMonitorInfoW(::MonitorFromWindow(m_owner->Window(), MONITOR_DEFAULTTONEAREST),
                          &monitor)) {
        work = monitor.rcWork;
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    }
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    int x = owner.left + ((owner.right - owner.left) - width) / 2;
    int y = owner.top + ((owner.bottom - owner.top) - height) / 2;
    // The max is applied last, so a dialog wider or taller than the work area keeps its left or
    // top edge on screen.
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    ::SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32DialogPeer::OnCommand(WPARAM wParam, LPARAM lParam) {
    // LOWORD is the control ID and HIWORD the notification code; lParam is the sending control, or
    // null for menus, accelerators and the dialog manager's own keys.
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    const auto from = reinterpret_cast<HWND>(lParam);
    if (from == nullptr) {
        // The dialog manager's Enter and Escape where no such button exists.
        if ((id == IDOK || id == IDCANCEL) && code == 0) {
            m_host.HostCommand(id, BN_CLICKED);
        }
        return;
    }
    // A disabled control cannot be clicked; the dialog manager's Enter on a focused push
    // button would otherwise reach a handler the program switched off.
    if (!::IsWindowEnabled(from)) {
        return;
    }
    // IDs missing from the template, and IDC_STATIC, find no entry and are dropped.
    const ControlTemplate* control = TemplateOf(id);
    if (control == nullptr) {
        return;
    }
    // Only what the framework reports: clicks and the user's list selection changes.
    if ((IsButtonKind(control->kind) && code == BN_CLICKED) ||
        (control->kind == ControlKind::listBox && code == LBN_SELCHANGE)) {
        m_host.HostCommand(id, code);
    }
}

// MessageFilter calls this for each running dialog, innermost first. It takes F1 aimed at this
// dialog or any of its descendants. It returns true even when a modifier is held, so the key is
// consumed and goes no further.
bool Win32DialogPeer::PreTranslateHelpKey(const MSG& message) {
    if (m_hwnd == nullptr || message.message != WM_KEYDOWN || message.wParam != VK_F1 ||
        (message.hwnd != m_hwnd && !::IsChild(m_hwnd, message.hwnd))) {
        return false;
    }
    // GetKeyState sets the high bit, which makes the value negative, while the key is down.
    const bool modified =
        ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0;
    if (!modified) {
        m_host.HostHelpKey();
    }
    return true;
}

// Does nothing when no window exists, as do the other calls below that need m_hwnd.
void Win32DialogPeer::SetTitle(std::string_view title) {
    if (m_hwnd != nullptr) {
        ::SetWindowTextW(m_hwnd, Widen(title).c_str());
    }
}

std::string Win32DialogPeer::Title() const {
    return WindowText(m_hwnd);
}

void Win32DialogPeer::SetIcon(IconHandle icon, bool big) {
    // One handle at the system's icon size for both, as the program loads it.
    if (m_hwnd != nullptr) {
        ::SendMessageW(m_hwnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                       reinterpret_cast<LPARAM>(IconFor(icon, SystemIconSize().first)));
    }
}

// FALSE gets the window's own modifiable copy of the system menu. An item is recorded only after
// AppendMenuW succeeds, and the records are cleared when RunModal ends.
bool Win32DialogPeer::AppendSystemMenu(const MenuItem& item) {
    HMENU menu = m_hwnd != nullptr ? ::GetSystemMenu(m_hwnd, FALSE) : nullptr;
    if (menu == nullptr) {
        return false;
    }
    const std::wstring text = Widen(item.text);
    const bool separator = (item.flags & MF_SEPARATOR) != 0;
    if (!::AppendMenuW(menu, item.flags, item.id, separator ? nullptr : text.c_str())) {
        return false;
    }
    m_systemMenuItems.push_back(item);
    return true;
}

// Works only on items the program appended. Only the grayed and disabled bits are taken from
// state, and the same bits are copied into the recorded flags; for example, MF_GRAYED sets that
// bit and clears MF_DISABLED there, leaving other flags as they were.
bool Win32DialogPeer::EnableSystemMenuItem(unsigned id, unsigned state) {
    const auto item = std::find_if(m_systemMenuItems.begin(), m_systemMenuItems.end(),
                                   [id](const MenuItem& i) { return i.id == id; });
    HMENU menu = m_hwnd != nullptr ? ::GetSystemMenu(m_hwnd, FALSE) : nullptr;
    if (item == m_systemMenuItems.end() || menu == nullptr) {
        return false;
    }
    constexpr unsigned kState = MF_GRAYED | MF_DISABLED;
    ::EnableMenuItem(menu, id, MF_BYCOMMAND | (state & kState));
    item->flags = (item->flags & ~kState) | (state & kState);
    return true;
}

bool Win32DialogPeer::IsIconic() const {
    return m_hwnd != nullptr && ::IsIconic(m_hwnd);
}

std::pair<int, int> Win32DialogPeer::ClientSize() const {
    RECT client{};
    if (m_hwnd == nullptr || !::GetClientRect(m_hwnd, &client)) {
        return {0, 0};
    }
    return {client.right - client.left, client.bottom - client.top};
}

// BeginPaint validates the update region and belongs inside WM_PAINT handling, so this is for the
// host's HostPaint. WM_ICONERASEBKGND has the background behind the minimized icon drawn first.
void Win32DialogPeer::DrawIconicIcon(IconHandle icon, int x, int y) {
    if (m_hwnd == nullptr) {
        return;
    }
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hwnd, &paint);
    if (dc == nullptr) {
        return;
    }
    ::SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    if (HICON handle = IconFor(icon, SystemIconSize().first)) {
        ::DrawIcon(dc, x, y, handle);
    }
    ::EndPaint(m_hwnd, &paint);
}

std::pair<int, int> Win32DialogPeer::SystemIconSize() const {
    return {::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)};
}

// A linear search of the pairs from the current run, so the result is null after RunModal ends.
// With duplicate IDs the first wins, and IDC_STATIC is refused because many controls share it.
HWND Win32DialogPeer::Control(int id) const {
    if (m_hwnd == nullptr || id == IDC_STATIC) {
        return nullptr;
    }
    for (const auto& [control, window] : m_ordered) {
        if (control->id == id) {
            return window;
        }
    }
    return nullptr;
}

// Looks in the template, not the window, so it answers even when no window exists.
const ControlTemplate* Win32DialogPeer::TemplateOf(int id) const {
    if (id == IDC_STATIC) {
        return nullptr;
    }
    for (const ControlTemplate& control : m_template.controls) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

std::vector<std::pair<const ControlTemplate*, HWND>> Win32DialogPeer::StaticControls() const {
    std::vector<std::pair<const ControlTemplate*, HWND>> statics;
    for (const auto& entry : m_ordered) {
        if (entry.first->id == IDC_STATIC) {
            statics.push_back(entry);
        }
    }
    return statics;
}

// For example, if the base units come back as 6 by 13, then x 10 becomes MulDiv(10, 6, 4) = 15 and
// cy 14 becomes MulDiv(14, 13, 8) = 23, with MulDiv rounding 22.75 up.
PixelRect Win32DialogPeer::MapDialogRect(const DluRect& rect) const {
    // The dialog manager scales each value on its own (MulDiv by the base units), so a
    // width is mapped as a width, not as the difference of two mapped edges.
    RECT units{0, 0, 4, 8};
    if (m_hwnd == nullptr || !::MapDialogRect(m_hwnd, &units)) {
        return {};
    }
    const int baseX = units.right;
    const int baseY = units.bottom;
    return {::MulDiv(rect.x, baseX, 4), ::MulDiv(rect.y, baseY, 8), ::MulDiv(rect.cx, baseX, 4),
            ::MulDiv(rect.cy, baseY, 8)};
}

bool Win32DialogPeer::HasControl(int id) const {
    return Control(id) != nullptr;
}

std::string Win32DialogPeer::GetText(int id) const {
    return WindowText(Control(id));
}

void Win32DialogPeer::SetText(int id, std::string_view text) {
    if (HWND window = Control(id)) {
        ::SetWindowTextW(window, Widen(text).c_str());
    }
}

void Win32DialogPeer::Enable(int id, bool enable) {
    HWND window = Control(id);
    if (window == nullptr) {
        return;
    }
    // The focus moves before EnableWindow, so it never rests on a control that can no longer take
    // it.
    if (!enable) {
        // A disabled control keeps no focus: it moves on to the next control that takes
        // it, so the keyboard still works.
        const HWND focus = ::GetFocus();
        // IsChild also catches focus held by a window inside the control, such as the edit part of
        // a drop-down.
        if (focus != nullptr && (focus == window || ::IsChild(window, focus))) {
            const auto self =
                std::find_if(m_ordered.begin(), m_ordered.end(),
                             [window](const auto& entry) { return entry.second == window; });
            const std::size_t count = m_ordered.size();
            const std::size_t start =
                self != m_ordered.end() ? static_cast<std::size_t>(self - m_ordered.begin()) : 0;
            // Walks forward with wrap-around from the control after the one being disabled. With 5
            // controls and that one at index 3, it visits 4, 0, 1 and 2, but never the control
            // itself. If none qualifies, the focus stays where it is.
            for (std::size_t step = 1; step < count; ++step) {
                const HWND next = m_ordered[(start + step) % count].second;
                const LONG style = next != nullptr ? ::GetWindowLongW(next, GWL_STYLE) : 0;
                if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 &&
                    ::IsWindowEnabled(next)) {
                    ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                    break;
                }
            }
        }
    }
    ::EnableWindow(window, enable ? TRUE : FALSE);
}

bool Win32DialogPeer::IsEnabled(int id) const {
    HWND window = Control(id);
    return window != nullptr && ::IsWindowEnabled(window);
}

void Win32DialogPeer::SetFocus(int id) {
    if (HWND window = Control(id)) {
        ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
    }
}

// Climbs from the focused window to the dialog's direct child, so focus in an inner window counts
// as its control. Focus outside this dialog, or on a label, gives 0.
int Win32DialogPeer::FocusedControl() const {
    HWND focus = ::GetFocus();
    while (focus != nullptr && ::GetParent(focus) != m_hwnd) {
        focus = ::GetParent(focus);
    }
    if (focus == nullptr || m_hwnd == nullptr) {
        return 0;
    }
    for (const auto& [control, window] : m_ordered) {
        if (window == focus) {
            return control->id == IDC_STATIC ? 0 : control->id;
        }
    }
    return 0;
}

// A negative limit is sent as 0.
void Win32DialogPeer::SetLimitText(int id, int maxChars) {
    if (HWND window = Control(id)) {
        ::SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(std::max(maxChars, 0)), 0);
    }
}

void Win32DialogPeer::SetSel(int id, int start, int end) {
    if (HWND window = Control(id)) {
        ::SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    }
}

std::pair<int, int> Win32DialogPeer::GetSel(int id) const {
    HWND window = Control(id);
    if (window == nullptr) {
        return {0, 0};
    }
    // EM_GETSEL writes DWORD positions through both pointers; with no window the result is {0, 0}.
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

// Only BST_CHECKED counts as 1, so an indeterminate state reads as 0.
int Win32DialogPeer::GetCheck(int id) const {
    HWND window = Control(id);
    return window != nullptr && ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void Win32DialogPeer::SetCheck(int id, int state) {
    if (HWND window = Control(id)) {
        ::SendMessageW(window, BM_SETCHECK, state != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// A list needs both a template entry of a list kind and a window from this run.
Win32DialogPeer::ListKind Win32DialogPeer::ListKindOf(int id) const {
    const ControlTemplate* control = TemplateOf(id);
    if (control == nullptr || Control(id) == nullptr) {
        return ListKind::none;
    }
    switch (control->kind) {
        case ControlKind::listBox:
            return ListKind::listBox;
        case ControlKind::dropDownList:
            return ListKind::comboBox;
        default:
            return ListKind::none;
    }
}

namespace {

// A list box scrolls sideways only as far as it is told: as far as its widest item, measured
// in its own font, with the room it leaves beside each item's text. (Its WS_HSCROLL style
// says nothing: the list box clears it while the scroll bar is hidden.)
void WidenScrollExtent(HWND list, const std::wstring& item) {
    // Measures in the list's own font and puts the old font back before the DC is released. The
    // extent only ever grows: a 150-pixel item gives 158, which replaces a current 120, while a
    // later narrower item leaves it as it is.
    HDC dc = ::GetDC(list);
    if (dc == nullptr) {
        return;
    }
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    SIZE size{};
    const bool measured =
        ::GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(item.size()), &size) != 0;
    if (previous != nullptr) {
        ::SelectObject(dc, previous);
    }
    ::ReleaseDC(list, dc);
    constexpr LONG kItemMargin = 8;
    const LRESULT extent = ::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
    if (measured && size.cx + kItemMargin > extent) {
        ::SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(size.cx + kItemMargin), 0);
    }
}

}  // namespace

// A control that is not a list gets LB_ERR, which has the same value, -1, as CB_ERR.
LRESULT Win32DialogPeer::ListMessage(int id, UINT listBoxMessage, UINT comboBoxMessage,
                                     WPARAM wParam, LPARAM lParam) const {
    switch (ListKindOf(id)) {
        case ListKind::listBox:
            return ::SendMessageW(Control(id), listBoxMessage, wParam, lParam);
        case ListKind::comboBox:
            return ::SendMessageW(Control(id), comboBoxMessage, wParam, lParam);
        case ListKind::none:
            break;
    }
    return LB_ERR;
}

int Win32DialogPeer::GetCount(int id) const {
    // LB_ERR and an empty list both count as 0.
    const LRESULT count = ListMessage(id, LB_GETCOUNT, CB_GETCOUNT, 0, 0);
    return count > 0 ? static_cast<int>(count) : 0;
}

int Win32DialogPeer::InsertString(int id, int index, std::string_view text) {
    // An index of -1 appends at the end, as does an index equal to the count. With 3 items, index
    // 3 is taken and index 4 is refused.
    if (ListKindOf(id) == ListKind::none || index < -1 || index > GetCount(id)) {
        return LB_ERR;
    }
    const std::wstring wide = Widen(text);
    const LRESULT at = ListMessage(id, LB_INSERTSTRING, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(wide.c_str()));
    // Only list boxes whose template has hScroll get their scroll extent widened for the new item.
    if (at >= 0 && ListKindOf(id) == ListKind::listBox &&
        (TemplateOf(id)->style & ControlStyle::hScroll) != 0) {
        WidenScrollExtent(Control(id), wide);
    }
    return at >= 0 ? static_cast<int>(at) : LB_ERR;
}

int Win32DialogPeer::DeleteString(int id, int index) {
    if (ListKindOf(id) == ListKind::none || index < 0 || index >= GetCount(id)) {
        return LB_ERR;
    }
    // If the deleted item was selected, the selection is cleared rather than passed to a
    // neighbour. The return value is the number of items left.
    const bool wasSelected = GetCurSel(id) == index;
    const LRESULT left =
        ListMessage(id, LB_DELETESTRING, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    if (wasSelected) {
        SetCurSel(id, -1);
    }
    return left >= 0 ? static_cast<int>(left) : LB_ERR;
}

void Win32DialogPeer::ResetContent(int id) {
    ListMessage(id, LB_RESETCONTENT, CB_RESETCONTENT, 0, 0);
    // Resets the scroll extent as well, so the scroll range no longer keeps the width of items
    // that are gone.
    if (ListKindOf(id) == ListKind::listBox) {
        ::SendMessageW(Control(id), LB_SETHORIZONTALEXTENT, 0, 0);
    }
}

std::string Win32DialogPeer::GetItemText(int id, int index) const {
    if (index < 0 || index >= GetCount(id)) {
        return {};
    }
    // Two steps: the length sizes the buffer, which has one more character for the terminator,
    // then the text is copied and cut to the count returned.
    const LRESULT length =
        ListMessage(id, LB_GETTEXTLEN, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = ListMessage(id, LB_GETTEXT, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return Narrow(text);
}

std::intptr_t Win32DialogPeer::GetItemData(int id, int index) const {
    // Range first: -1 is also a lawful item value (the list's marker carries it).
    if (index < 0 || index >= GetCount(id)) {
        return LB_ERR;
    }
    return static_cast<std::intptr_t>(
        ListMessage(id, LB_GETITEMDATA, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int Win32DialogPeer::SetItemData(int id, int index, std::intptr_t data) {
    if (index < 0 || index >= GetCount(id)) {
        return LB_ERR;
    }
    const LRESULT result = ListMessage(id, LB_SETITEMDATA, CB_SETITEMDATA,
                                       static_cast<WPARAM>(index), static_cast<LPARAM>(data));
    // 0 on success; any failure comes back as LB_ERR.
    return result == LB_ERR ? LB_ERR : 0;
}

int Win32DialogPeer::GetCurSel(int id) const {
    const LRESULT selected = ListMessage(id, LB_GETCURSEL, CB_GETCURSEL, 0, 0);
    // Any negative answer, meaning no selection or not a list, is returned as LB_ERR.
    return selected >= 0 ? static_cast<int>(selected) : LB_ERR;
}

int Win32DialogPeer::SetCurSel(int id, int index) {
    if (ListKindOf(id) == ListKind::none) {
        return LB_ERR;
    }
    // An index out of range clears the selection and returns LB_ERR. With 2 items, index 5 sends
    // -1 and returns -1.
    const bool valid = index >= 0 && index < GetCount(id);
    ListMessage(id, LB_SETCURSEL, CB_SETCURSEL, static_cast<WPARAM>(valid ? index : -1), 0);
    return valid ? index : LB_ERR;
}

}  // namespace morvex::fw::win32

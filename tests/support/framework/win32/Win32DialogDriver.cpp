// The Win32 backend's test driver: mouse and key messages posted to the real controls and
// run through the modal loop's own steps (message filter, dialog manager, translation).
#include "framework/win32/Win32Api.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "framework/PromptScript.h"
#include "framework/testing/DialogDriver.h"
#include "framework/testing/PngWriter.h"
#include "framework/win32/Win32Backend.h"
#include "framework/win32/Win32Text.h"

namespace morvex::fw::testing {
namespace {

using win32::Narrow;
using win32::Widen;
using win32::Win32DialogPeer;

// Every enumerator has a case; the trailing 0 is reached only for a value outside the enum.
UINT VirtualKey(Key key) {
    switch (key) {
        case Key::enter:
            return VK_RETURN;
        case Key::escape:
            return VK_ESCAPE;
        case Key::tab:
            return VK_TAB;
        case Key::f1:
            return VK_F1;
        case Key::f10:
            return VK_F10;
        case Key::up:
            return VK_UP;
        case Key::down:
            return VK_DOWN;
        case Key::left:
            return VK_LEFT;
        case Key::right:
            return VK_RIGHT;
        case Key::home:
            return VK_HOME;
        case Key::end:
            return VK_END;
        case Key::space:
            return VK_SPACE;
        case Key::backspace:
            return VK_BACK;
    }
    return 0;
}

// Packs client coordinates into the low and high words of a mouse message's lParam.
LPARAM Point(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// What `window` shows (the whole screen for null), `width` by `height` pixels from its
// top left corner, as a PNG file.
bool Capture(HWND window, int width, int height, const std::string& path) {
    // An empty or negative size fails before any device context is taken.
    if (width <= 0 || height <= 0) {
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // A null window gives the screen's device context, which is how SaveScreenImage captures the
    // whole screen.
    HDC source = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool saved = false;
    // The DIB is selected into the memory DC only for the copy and deselected before it is
    // deleted.
    if (memory != nullptr && bitmap != nullptr) {
        const HGDIOBJ previous = ::SelectObject(memory, bitmap);
        // GdiFlush after the copy lets batched drawing finish before `bits` is read directly.
        const bool copied = ::BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
        ::GdiFlush();
        if (copied) {
            std::vector<std::uint8_t> rgb;
            rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
            const auto* pixels = static_cast<const std::uint32_t*>(bits);
            for (int i = 0; i < width * height; ++i) {
                // In a 32-bit BI_RGB DIB the bytes are blue, green, red, unused, so a pixel read
                // as 0x00FF8000 gives R=FF, G=80, B=00.
                rgb.push_back(static_cast<std::uint8_t>((pixels[i] >> 16) & 0xFF));
                rgb.push_back(static_cast<std::uint8_t>((pixels[i] >> 8) & 0xFF));
                rgb.push_back(static_cast<std::uint8_t>(pixels[i] & 0xFF));
            }
            saved = WritePng(path, width, height, rgb);
        }
        ::SelectObject(memory, previous);
    }
    // Resources are released in reverse order of creation, each only if it was created.
    if (bitmap != nullptr) {
        ::DeleteObject(bitmap);
    }
    if (memory != nullptr) {
        ::DeleteDC(memory);
    }
    ::ReleaseDC(window, source);
    return saved;
}

// Every action ends in Settle, so by the time a call returns its posted messages and their
// consequences have run, and a test can read the result at once.
class Win32DialogDriver final : public DialogDriver {
  public:
    // The cast yields null for a peer of another backend, which is rejected with logic_error; the
    // first Settle runs whatever showing the dialog left queued.
    explicit Win32DialogDriver(CDialog& dialog)
        : DialogDriver(dialog), m_peer(dynamic_cast<Win32DialogPeer*>(dialog.GetPeer())) {
        if (m_peer == nullptr || m_peer->Window() == nullptr) {
            throw std::logic_error("the dialog is not running on the Win32 backend");
        }
        Settle();
    }

    void Click(int id) override {
        const HWND control = Required(id);
        // An unreachable control is skipped silently, as a user's click would do nothing.
        if (!Reachable(control)) {
            return;
        }
        RECT client{};
        ::GetClientRect(control, &client);
        // A check box reacts on its box and text; its box sits at the left.
        const bool checkBox = KindOf(id) == ControlKind::autoCheckBox;
        // For a 100 by 20 client area a button is clicked at (50, 10) and a check box at (6, 10).
        const int x = checkBox ? 6 : client.right / 2;
        const int y = client.bottom / 2;
        ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
        ::PostMessageW(control, WM_LBUTTONUP, 0, Point(x, y));
        Settle();
    }

    void ClickItem(int id, int index) override {
        const HWND list = Required(id);
        const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
        // Wrong kind or index throws before reachability is checked; an unreachable list only
        // drops the click.
        if (KindOf(id) != ControlKind::listBox || index < 0 || index >= count) {
            throw std::out_of_range("no such list item");
        }
        if (!Reachable(list)) {
            return;
        }
        // Scrolled into view first, as a user would.
        RECT client{};
        ::GetClientRect(list, &client);
        RECT item{};
        ::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(&item));
        // An item even partly outside the client area is made the top item, and its rectangle is
        // read again.
        if (item.top < client.top || item.bottom > client.bottom) {
            ::SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
            ::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                           reinterpret_cast<LPARAM>(&item));
        }
        // An item spanning x 0 to 80 and y 32 to 48 is clicked at (40, 40).
        const int x = (item.left + item.right) / 2;
        const int y = (item.top + item.bottom) / 2;
        ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
        ::PostMessageW(list, WM_LBUTTONUP, 0, Point(x, y));
        Settle();
    }

    void ChooseItem(int id, int index) override {
        Required(id);
        Focus(id);
        // Focus silently does nothing for an unreachable control, so keys are sent only once the
        // focus really landed there.
        if (FocusedWindow() != Required(id)) {
            return;
        }
        // Home selects the first item and each Down moves one further; index 0 sends Home alone.
        KeyPress(VK_HOME, Modifier::none);
        for (int i = 0; i < index; ++i) {
            KeyPress(VK_DOWN, Modifier::none);
        }
    }

    // The focus is set directly rather than by a click, so no mouse message reaches the control.
    void Focus(int id) override {
        const HWND control = Required(id);
        if (Reachable(control)) {
            ::SetFocus(control);
            Settle();
        }
    }

    void Type(int id, std::string_view text) override {
        const HWND control = Required(id);
        if (!Reachable(control)) {
            return;
        }
        Focus(id);
        // Typing goes on after the text, where a click behind it puts the caret.
        if (KindOf(id) == ControlKind::edit) {
            // Both selection ends at the text length put the caret after the last character with
            // nothing selected.
            const LRESULT length = ::GetWindowTextLengthW(control);
            ::SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(length), length);
        }
        // Characters arrive as WM_CHAR only, without key-down or key-up messages.
        TypeCharacters(control, text);
    }

    void ReplaceText(int id, std::string_view text) override {
        const HWND control = Required(id);
        if (!Reachable(control)) {
            return;
        }
        Focus(id);
        // Select everything as the keyboard does: Home, then Shift+End.
        KeyPress(VK_HOME, Modifier::none);
        KeyPress(VK_END, Modifier::shift);
        // Typing nothing would leave the selection standing, so Delete removes it instead.
        if (text.empty()) {
            KeyPress(VK_DELETE, Modifier::none);
        } else {
            TypeCharacters(control, text);
        }
    }

    void Paste(int id, std::string_view text) override {
        const HWND control = Required(id);
        if (!Reachable(control)) {
            return;
        }
        Focus(id);
        // A clipboard failure is reported to the active script, if any, and no Ctrl+V is sent.
        if (!PutOnClipboard(text)) {
            if (PromptScript* script = PromptScript::Active()) {
                script->AddProblem("the text could not be put on the clipboard");
            }
            return;
        }
        KeyPress('V', Modifier::ctrl);
    }

    void Press(Key key, unsigned modifiers) override { KeyPress(VirtualKey(key), modifiers); }

    void Press(char letter, unsigned modifiers) override {
        // Letter virtual-key codes are the upper-case letters, so 'v' and 'V' both press the same
        // key.
        KeyPress(static_cast<UINT>(std::toupper(static_cast<unsigned char>(letter))), modifiers);
    }

    void ContextMenu() override {
        const HWND dialog = m_peer->Window();
        const auto& items = m_peer->SystemMenuItems();
        if (items.empty()) {
            // Nothing of the program's in the system menu: a plain right click.
            ::PostMessageW(dialog, WM_RBUTTONDOWN, MK_RBUTTON, Point(2, 2));
            ::PostMessageW(dialog, WM_RBUTTONUP, 0, Point(2, 2));
            Settle();
            return;
        }
        // Here the program's items live in the window's system menu; the user opens it and
        // picks one, which reaches the dialog as the system command of that item.
        MenuRequest request;
        request.owner = m_peer;
        request.items = items;
        // A zero answer posts nothing; any other is sent as that item's system command.
        if (const unsigned id = prompts::Menu(request); id != 0) {
            ::PostMessageW(dialog, WM_SYSCOMMAND, id, 0);
            Settle();
        }
    }

    void CloseBox() override {
        ::PostMessageW(m_peer->Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        Settle();
    }

    std::string Title() const override { return m_peer->Title(); }

    std::string Text(int id) const override { return m_peer->GetText(Id(id)); }

    std::vector<std::string> StaticTexts() const override {
        std::vector<std::string> texts;
        for (const auto& [control, window] : m_peer->StaticControls()) {
            // Only labels and group boxes are kept, in the order StaticControls yields them.
            if (control->kind == ControlKind::label || control->kind == ControlKind::groupBox) {
                const int length = ::GetWindowTextLengthW(window);
                // One extra unit leaves room for the terminator; the string is then cut to the
                // count actually copied, with a failure clamped to empty.
                std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
                text.resize(static_cast<std::size_t>(
                    std::max(::GetWindowTextW(window, text.data(), length + 1), 0)));
                texts.push_back(Narrow(text));
            }
        }
        return texts;
    }

    // Only the control's own flag is read, not the dialog's, unlike Reachable.
    bool IsEnabled(int id) const override { return ::IsWindowEnabled(Required(id)) != FALSE; }

    bool IsChecked(int id) const override {
        // Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
        return ::SendMessageW(Required(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

    std::vector<std::string> Items(int id) const override {
        std::vector<std::string> items;
        for (int i = 0; i < m_peer->GetCount(Id(id)); ++i) {
            items.push_back(m_peer->GetItemText(id, i));
        }
        return items;
    }

    int Selection(int id) const override {
        const int selected = m_peer->GetCurSel(Id(id));
        // Any negative answer from the peer becomes -1.
        return selected >= 0 ? selected : -1;
    }

    int Focused() const override { return m_peer->FocusedControl(); }

    std::pair<int, int> TextSelection(int id) const override { return m_peer->GetSel(Id(id)); }

    bool IsDefaultButton(int id) const override {
        // An unknown ID throws instead of comparing against the default button's ID.
        Required(id);
        const LRESULT answer = ::SendMessageW(m_peer->Window(), DM_GETDEFID, 0, 0);
        // DM_GETDEFID carries DC_HASDEFID in its high word when a default button exists, and that
        // button's ID in its low word.
        return HIWORD(answer) == DC_HASDEFID && LOWORD(answer) == id;
    }

    bool HasWindowIcon() const override {
        const HWND dialog = m_peer->Window();
        // Both the large and the small icon must be set.
        return ::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0) != 0 &&
               ::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0) != 0;
    }

    std::string FontFamily() const override {
        const HWND dialog = m_peer->Window();
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
        HDC dc = ::GetDC(dialog);
        // With no font set on the dialog, the face of the device context's default font is
        // reported.
        const HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
        wchar_t face[LF_FACESIZE] = {};
        const int length = ::GetTextFaceW(dc, LF_FACESIZE, face);
        if (previous != nullptr) {
            ::SelectObject(dc, previous);
        }
        ::ReleaseDC(dialog, dc);
        // An empty string means the face name could not be read.
        return length > 0 ? Narrow(face) : std::string{};
    }

    int TextWidth(int id, std::string_view text) const override {
        const HWND control = Required(id);
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
        HDC dc = ::GetDC(control);
        const HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
        const std::wstring wide = Widen(text);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        if (previous != nullptr) {
            ::SelectObject(dc, previous);
        }
        ::ReleaseDC(control, dc);
        // `size` stays zero if the measurement fails.
        return size.cx;
    }

    int ScrollWidth(int id) const override {
        const HWND list = Required(id);
        RECT client{};
        ::GetClientRect(list, &client);
        // A client width of 120 with an extent of 300 gives 300; with an extent of 0 it gives 120.
        const int width = static_cast<int>(client.right - client.left);
        // The list box shows its scroll bar, and scrolls, only while the extent is wider.
        return std::max(width,
                        static_cast<int>(::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0)));
    }

    PixelRect ControlRect(int id) const override {
        RECT rect{};
        ::GetWindowRect(Required(id), &rect);
        ::MapWindowPoints(nullptr, m_peer->Window(), reinterpret_cast<POINT*>(&rect), 2);
        return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    }

    PixelRect ClientRect() const override {
        RECT rect{};
        ::GetClientRect(m_peer->Window(), &rect);
        // The origin is always (0, 0), since the rectangle is in the dialog's own client
        // coordinates.
        return {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    }

    PixelRect MapDialogRect(const DluRect& rect) const override {
        return m_peer->MapDialogRect(rect);
    }

    bool SaveImage(const std::string& path) const override {
        const HWND dialog = m_peer->Window();
        ::RedrawWindow(dialog, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Settle();
        const PixelRect client = ClientRect();
        return Capture(dialog, client.width, client.height, path);
    }

    bool SaveScreenImage(const std::string& path) const override {
        ::RedrawWindow(m_peer->Window(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Settle();
        // The size comes from the primary screen's metrics.
        return Capture(nullptr, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                       path);
    }

  private:
    // Every ID-based query goes through here, so an unknown ID throws out_of_range naming it.
    HWND Required(int id) const {
        const HWND control = m_peer->Control(id);
        if (control == nullptr) {
            throw std::out_of_range("no control " + std::to_string(id));
        }
        return control;
    }

    // Checks that the ID exists, then passes it through unchanged to the peer calls that take an
    // ID.
    int Id(int id) const {
        Required(id);
        return id;
    }

    ControlKind KindOf(int id) const {
        const ControlTemplate* control = m_peer->TemplateOf(id);
        // A control without a template counts as a label, so no special handling for edit, check
        // box or list box applies.
        return control != nullptr ? control->kind : ControlKind::label;
    }

    // Whether the user's mouse can reach the control: shown, enabled, in an enabled dialog.
    bool Reachable(HWND control) const {
        return ::IsWindowVisible(control) && ::IsWindowEnabled(control) &&
               ::IsWindowEnabled(m_peer->Window());
    }

    HWND FocusedWindow() const {
        const HWND focus = ::GetFocus();
        const HWND dialog = m_peer->Window();
        // When the focus is outside the dialog, keys go to the dialog itself and never to another
        // window.
        return focus != nullptr && (focus == dialog || ::IsChild(dialog, focus)) ? focus : dialog;
    }

    // A key goes to the focus with the modifiers held for its while; Alt makes it a system
    // key, as the keyboard does.
    void KeyPress(UINT virtualKey, unsigned modifiers) {
        BYTE saved[256] = {};
        ::GetKeyboardState(saved);
        BYTE held[256];
        // The high bit, 0x80, marks a key as down; the generic and left-hand codes are both set so
        // the control sees the modifier whichever code it reads.
        std::copy(std::begin(saved), std::end(saved), std::begin(held));
        const bool alt = (modifiers & Modifier::alt) != 0;
        auto hold = [&held](int key, bool down) { held[key] = down ? 0x80 : 0; };
        hold(VK_SHIFT, (modifiers & Modifier::shift) != 0);
        hold(VK_LSHIFT, (modifiers & Modifier::shift) != 0);
        hold(VK_CONTROL, (modifiers & Modifier::ctrl) != 0);
        hold(VK_LCONTROL, (modifiers & Modifier::ctrl) != 0);
        hold(VK_MENU, alt);
        hold(VK_LMENU, alt);
        ::SetKeyboardState(held);

        const HWND target = FocusedWindow();
        const UINT scan = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
        // The repeat count is 1, the scan code sits in bits 16 to 23, and bit 29 marks Alt held.
        const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (alt ? (1L << 29) : 0);
        // Bits 30 and 31 mark the key as previously down and now released.
        const LPARAM up = down | (1L << 30) | (1L << 31);
        ::PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, down);
        ::PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, virtualKey, up);
        // Settling before the state is restored lets the handlers see the modifiers while they
        // process the key.
        Settle();
        ::SetKeyboardState(saved);
    }

    void TypeCharacters(HWND control, std::string_view text) {
        // Text goes as UTF-16 units, so a character beyond the Basic Multilingual Plane is posted
        // as two surrogates.
        for (const wchar_t unit : Widen(text)) {
            ::PostMessageW(control, WM_CHAR, unit, 1);
        }
        Settle();
    }

    bool PutOnClipboard(std::string_view text) const {
        const std::wstring wide = Widen(text);
        // The size includes the terminator: "ab" needs 3 units, 6 bytes.
        const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (memory == nullptr) {
            return false;
        }
        if (void* target = ::GlobalLock(memory)) {
            std::memcpy(target, wide.c_str(), bytes);
            ::GlobalUnlock(memory);
        }
        // Until SetClipboardData succeeds the memory is still this code's, so each failure frees
        // it.
        if (!::OpenClipboard(m_peer->Window())) {
            ::GlobalFree(memory);
            return false;
        }
        ::EmptyClipboard();
        // Once set, the clipboard owns the memory.
        const bool set = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        ::CloseClipboard();
        if (!set) {
            ::GlobalFree(memory);
        }
        return set;
    }

    // Runs what is queued now and everything it leads to, as the modal loop would.
    void Settle() const {
        MSG message;
        // The cap ends the loop even if handlers keep posting new messages.
        for (int turns = 0; turns < 100000 && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
             ++turns) {
            if (message.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            win32::DispatchAsModalLoop(message);
        }
    }

    // Set in the constructor and never null afterwards; the peer is not owned here.
    Win32DialogPeer* m_peer;
};

}  // namespace

// Throws logic_error when the dialog's peer is not a Win32 one.
std::unique_ptr<DialogDriver> MakeDialogDriver(CDialog& dialog) {
    return std::make_unique<Win32DialogDriver>(dialog);
}

}  // namespace morvex::fw::testing

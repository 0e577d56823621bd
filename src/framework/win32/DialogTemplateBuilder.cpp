// Building the in-memory DLGTEMPLATE: header, caption, font, then one item per control in
// template order (which is also the tab order).
#include "framework/win32/DialogTemplateBuilder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "framework/win32/Win32Api.h"
#include "framework/win32/Win32Text.h"

namespace morvex::fw::win32 {

// The words written below follow the system's own records, the same on 32 and 64 bits.
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

namespace {

// The predefined control classes, by atom.
constexpr std::uint16_t kButtonClass = 0x0080;
constexpr std::uint16_t kEditClass = 0x0081;
constexpr std::uint16_t kStaticClass = 0x0082;
constexpr std::uint16_t kListBoxClass = 0x0083;
constexpr std::uint16_t kComboBoxClass = 0x0085;

// True when any bit of flag is set in style, which matters for flags spanning several bits.
bool Has(std::uint32_t style, std::uint32_t flag) {
    return (style & flag) != 0;
}

using StyleMap = std::pair<std::uint32_t, std::uint32_t>;  // framework flag, window style

// Ors together the window style of every pair whose framework flag appears in flags, and drops
// flags that have no entry. For example, tabStop|disabled with kCommonStyles gives
// WS_TABSTOP|WS_DISABLED.
template <std::size_t N>
std::uint32_t MapStyles(std::uint32_t flags, const StyleMap (&map)[N]) {
    std::uint32_t style = 0;
    for (const auto& [flag, windowStyle] : map) {
        if (Has(flags, flag)) {
            style |= windowStyle;
        }
    }
    return style;
}

// appWindow has no entry here, because it becomes an extended style in DialogExtendedStyle.
constexpr StyleMap kDialogStyles[] = {
    {DialogStyle::popup, WS_POPUP},
    {DialogStyle::visible, WS_VISIBLE},
    {DialogStyle::caption, WS_CAPTION},
    {DialogStyle::sysMenu, WS_SYSMENU},
    {DialogStyle::modalFrame, DS_MODALFRAME},
    {DialogStyle::look3d, DS_3DLOOK},
    {DialogStyle::center, DS_CENTER},
    {DialogStyle::minimizeBox, WS_MINIMIZEBOX},
    {DialogStyle::maximizeBox, WS_MAXIMIZEBOX},
};

constexpr StyleMap kCommonStyles[] = {
    {ControlStyle::group, WS_GROUP},     {ControlStyle::tabStop, WS_TABSTOP},
    {ControlStyle::border, WS_BORDER},   {ControlStyle::vScroll, WS_VSCROLL},
    {ControlStyle::hScroll, WS_HSCROLL}, {ControlStyle::disabled, WS_DISABLED},
};
// Shared by push buttons, default push buttons and check boxes, but not by group boxes.
constexpr StyleMap kButtonStyles[] = {{ControlStyle::multiLine, BS_MULTILINE}};
constexpr StyleMap kLabelStyles[] = {
    {ControlStyle::centerVertically, SS_CENTERIMAGE},
    {ControlStyle::noPrefix, SS_NOPREFIX},
};
constexpr StyleMap kEditStyles[] = {
    {ControlStyle::upperCase, ES_UPPERCASE},
    {ControlStyle::readOnly, ES_READONLY},
    {ControlStyle::autoHScroll, ES_AUTOHSCROLL},
};
constexpr StyleMap kListBoxStyles[] = {
    {ControlStyle::notify, LBS_NOTIFY},
    {ControlStyle::sorted, LBS_SORT},
    {ControlStyle::noIntegralHeight, LBS_NOINTEGRALHEIGHT},
};
constexpr StyleMap kDropDownStyles[] = {{ControlStyle::sorted, CBS_SORT}};

// Collects the template as 16-bit words in write order. Win32 requires each DLGITEMTEMPLATE to
// start on a DWORD boundary, which AlignToDword gives when the buffer itself starts DWORD-aligned.
class TemplateWriter {
  public:
    void Word(std::uint16_t value) { m_words.push_back(value); }
    void Dword(std::uint32_t value) {
        // The low word goes first, matching the little-endian layout of a DWORD in memory.
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    // Dialog units are 16-bit in a template; anything larger is a broken template.
    void Short(int value) {
        // For example, 40000 is stored as 32767 and -40000 as -32768. The cast through int16_t
        // keeps the two's-complement bits, so -1 is written as 0xFFFF.
        const int clamped =
            std::max<int>(std::numeric_limits<std::int16_t>::min(),
                          std::min<int>(std::numeric_limits<std::int16_t>::max(), value));
        Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped)));
    }
    void Text(std::string_view utf8) {
        // Each wchar_t, 16 bits on Windows, becomes one word, so a character outside the Basic
        // Multilingual Plane takes two. A zero word ends the string.
        for (const wchar_t unit : Widen(utf8)) {
            Word(static_cast<std::uint16_t>(unit));
        }
        Word(0);
    }
    void AlignToDword() {
        // An odd word count means the byte offset is 2 past a multiple of 4, and one padding word
        // restores the alignment.
        if (m_words.size() % 2 != 0) {
            Word(0);
        }
    }
    // Moves the words out, so it is called once, after everything is written.
    std::vector<std::uint16_t> Take() { return std::move(m_words); }

  private:
    std::vector<std::uint16_t> m_words;
};

}  // namespace

std::uint32_t DialogWindowStyle(const DialogTemplate& dialog) {
    // DS_SETFONT is always set because BuildDialogTemplate always writes a point size and face
    // name after the title. The system reads those fields only when this style is present.
    return DS_SETFONT | MapStyles(dialog.style, kDialogStyles);
}

std::uint32_t DialogExtendedStyle(const DialogTemplate& dialog) {
    // Only appWindow maps to an extended style, and every other dialog flag gives 0 here.
    return Has(dialog.style, DialogStyle::appWindow) ? WS_EX_APPWINDOW : 0;
}

DialogItemStyle ControlWindowStyle(const ControlTemplate& control) {
    const std::uint32_t flags = control.style;
    DialogItemStyle item;
    // Every control gets WS_CHILD|WS_VISIBLE plus its common styles, then the switch adds a class
    // atom and kind-specific styles. For example, autoCheckBox with tabStop|multiLine gives the
    // button atom and WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_AUTOCHECKBOX|BS_MULTILINE.
    item.style = WS_CHILD | WS_VISIBLE | MapStyles(flags, kCommonStyles);
    switch (control.kind) {
        case ControlKind::pushButton:
            item.classAtom = kButtonClass;
            item.style |= BS_PUSHBUTTON | MapStyles(flags, kButtonStyles);
            break;
        case ControlKind::defPushButton:
            item.classAtom = kButtonClass;
            item.style |= BS_DEFPUSHBUTTON | MapStyles(flags, kButtonStyles);
            break;
        case ControlKind::autoCheckBox:
            item.classAtom = kButtonClass;
            item.style |= BS_AUTOCHECKBOX | MapStyles(flags, kButtonStyles);
            break;
        // A group box takes nothing from kButtonStyles, so multiLine on one is dropped.
        case ControlKind::groupBox:
            item.classAtom = kButtonClass;
            item.style |= BS_GROUPBOX;
            break;
        case ControlKind::label:
            item.classAtom = kStaticClass;
            item.style |= SS_LEFT | MapStyles(flags, kLabelStyles);
            break;
        // An icon takes only the common styles; its image is set later.
        case ControlKind::icon:
            item.classAtom = kStaticClass;
            item.style |= SS_ICON;
            break;
        case ControlKind::edit:
            item.classAtom = kEditClass;
            item.style |= ES_LEFT | MapStyles(flags, kEditStyles);
            break;
        case ControlKind::listBox:
            item.classAtom = kListBoxClass;
            item.style |= MapStyles(flags, kListBoxStyles);
            break;
        case ControlKind::dropDownList:
            item.classAtom = kComboBoxClass;
            item.style |= CBS_DROPDOWNLIST | MapStyles(flags, kDropDownStyles);
            break;
    }
    return item;
}

std::vector<std::uint16_t> BuildDialogTemplate(const DialogTemplate& dialog) {
    TemplateWriter out;
    out.Dword(DialogWindowStyle(dialog));
    out.Dword(DialogExtendedStyle(dialog));
    // Must equal the number of items written below, which is one per control.
    out.Word(static_cast<std::uint16_t>(dialog.controls.size()));
    out.Short(dialog.rect.x);
    out.Short(dialog.rect.y);
    out.Short(dialog.rect.cx);
    out.Short(dialog.rect.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the system's dialog class
    out.Text(dialog.title);
    // The point size and face name follow the title directly, as DS_SETFONT expects in a plain
    // DLGTEMPLATE. This format has no weight or italic fields, unlike DLGTEMPLATEEX.
    out.Word(static_cast<std::uint16_t>(dialog.fontPointSize));
    out.Text(dialog.fontName);

    for (const ControlTemplate& control : dialog.controls) {
        // Each item must start DWORD-aligned, but the header strings or the previous item's text
        // may have ended on an odd word.
        out.AlignToDword();
        const DialogItemStyle item = ControlWindowStyle(control);
        out.Dword(item.style);
        out.Dword(item.extendedStyle);
        out.Short(control.rect.x);
        out.Short(control.rect.y);
        out.Short(control.rect.cx);
        out.Short(control.rect.cy);
        // IDC_STATIC (-1) is stored as 0xFFFF, as resource compilers store it.
        out.Word(static_cast<std::uint16_t>(control.id));
        // 0xFFFF before the class word marks the class as a predefined atom rather than a class
        // name string.
        out.Word(0xFFFF);
        out.Word(item.classAtom);
        // An icon's image is set once the dialog exists, from the program's own icon.
        out.Text(control.kind == ControlKind::icon ? std::string_view{} : control.text);
        out.Word(0);  // no creation data
    }
    return out.Take();
}

}  // namespace morvex::fw::win32

// Dialog windows made with Qt Widgets from the toolkit-neutral templates.
#include "framework/qt/QtDialogPeer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <algorithm>

#include "framework/Constants.h"
#include "framework/qt/QtDialogWindow.h"
#include "framework/qt/QtFonts.h"
#include "framework/qt/QtIcons.h"
#include "framework/qt/QtLimitedEdit.h"
#include "framework/qt/QtListControl.h"
#include "framework/qt/QtText.h"

namespace morvex::fw::qt {

namespace {

// Dynamic property on each label holding its text as given, '&' markers included; the shown text
// may have lost them, and GetText reads this one back.
const char* const kRawTextProperty = "morvexText";

bool Has(std::uint32_t style, std::uint32_t flag) {
    return (style & flag) != 0;
}

// The text of a label whose mnemonic has no control to go to: the '&' markers removed.
QString WithoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An '&' with a character after it is dropped and that character kept, so "Save &As" gives
        // "Save As" and "&&" gives "&"; a trailing '&' stays as it is.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// Only these kinds can hold keyboard focus, get a place in the tab order, or serve as a label's
// buddy; labels, icons and group boxes never do.
bool TakesFocus(ControlKind kind) {
    switch (kind) {
        case ControlKind::pushButton:
        case ControlKind::defPushButton:
        case ControlKind::autoCheckBox:
        case ControlKind::edit:
        case ControlKind::listBox:
        case ControlKind::dropDownList:
            return true;
        case ControlKind::label:
        case ControlKind::icon:
        case ControlKind::groupBox:
            break;
    }
    return false;
}

}  // namespace

// Only the owner's window is kept, not the owner peer; this peer has no window of its own until
// Build.
QtDialogPeer::QtDialogPeer(DialogHost& host, const DialogTemplate& dialog, QtDialogPeer* owner)
    : m_host(host), m_template(dialog), m_owner(owner != nullptr ? owner->Window() : nullptr) {}

QtDialogPeer::~QtDialogPeer() = default;

QDialog* QtDialogPeer::Window() const {
    return m_window.get();
}

// IDC_STATIC controls are never in m_controls, so no id lookup finds them.
QWidget* QtDialogPeer::Control(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

// Linear search; 0 means the widget is not an addressed control.
int QtDialogPeer::ControlId(const QWidget* widget) const {
    for (const auto& [id, control] : m_controls) {
        if (control == widget) {
            return id;
        }
    }
    return 0;
}

// Taken from m_ordered, the only place statics are kept, so they come in template order.
std::vector<QWidget*> QtDialogPeer::StaticControls() const {
    std::vector<QWidget*> controls;
    for (const auto& [control, widget] : m_ordered) {
        if (control->id == IDC_STATIC) {
            controls.push_back(widget);
        }
    }
    return controls;
}

PixelRect QtDialogPeer::MapDialogRect(const DluRect& rect) const {
    return ToPixels(rect, m_units);
}

void QtDialogPeer::Build() {
    // Each Build makes a new window, replacing any earlier one, and clears both control tables so
    // ids from an earlier window never linger.
    m_window = std::make_unique<DialogWindow>(m_host, m_owner.data());
    m_controls.clear();
    m_ordered.clear();

    // CustomizeWindowHint makes the hints below the whole set of title-bar buttons: a template
    // without sysMenu gets no close button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (Has(m_template.style, DialogStyle::sysMenu)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (Has(m_template.style, DialogStyle::minimizeBox)) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (Has(m_template.style, DialogStyle::maximizeBox)) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    m_window->setWindowFlags(flags);
    m_window->setWindowTitle(ToQString(m_template.title));

    const QFont font =
        DialogFont(m_template.fontName, m_template.fontPointSize, m_template.fontWeight);
    m_window->setFont(font);
    // The base units come from the font just set, and every rect below is converted with them, so
    // the font must be in place before MapDialogRect is used.
    m_units = BaseUnitsOf(font);

    const PixelRect client = MapDialogRect(m_template.rect);
    // Fixed size: the dialog cannot be resized.
    m_window->setFixedSize(client.width, client.height);

    for (const ControlTemplate& control : m_template.controls) {
        AddControl(control);
    }
    // Runs only after every control exists, because a label's buddy is a control that follows it.
    LinkLabelsAndTabOrder();

    // F1 reaches the host from anywhere in the window, whichever control has the focus.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), m_window.get());
    help->setContext(Qt::WindowShortcut);
    QObject::connect(help, &QShortcut::activated, m_window.get(), [this] { m_host.HostHelpKey(); });
}

void QtDialogPeer::AddControl(const ControlTemplate& control) {
    QWidget* const parent = m_window.get();
    const QString text = ToQString(control.text);
    const int id = control.id;
    QWidget* widget = nullptr;
    // Pixel rect that some kinds below change before it is applied.
    PixelRect rect = MapDialogRect(control.rect);

    switch (control.kind) {
        case ControlKind::pushButton:
        case ControlKind::defPushButton: {
            auto* button = new QPushButton(text, parent);
            // As on the platform: the focused push button is the one Enter clicks.
            button->setAutoDefault(true);
            // Only the template's default push button is clicked by Enter while no push button has
            // the focus.
            button->setDefault(control.kind == ControlKind::defPushButton);
            // The window is the connection's context, so the link goes with the window; the host
            // gets BN_CLICKED with this control's id.
            QObject::connect(button, &QPushButton::clicked, parent,
                             [this, id] { m_host.HostCommand(id, BN_CLICKED); });
            widget = button;
            break;
        }
        case ControlKind::autoCheckBox: {
            auto* check = new QCheckBox(text, parent);
            // clicked comes only from the user, not from setChecked, so SetCheck never reports to
            // the host.
            QObject::connect(check, &QCheckBox::clicked, parent,
                             [this, id] { m_host.HostCommand(id, BN_CLICKED); });
            widget = check;
            break;
        }
        case ControlKind::label: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
            // The raw text is kept beside the shown one; LinkLabelsAndTabOrder may later show it
            // without its markers.
            label->setProperty(kRawTextProperty, text);
            const bool centred = Has(control.style, ControlStyle::centerVertically);
            // A vertically centred label stays on one line; any other wraps from the top.
            label->setAlignment(Qt::AlignLeft | (centred ? Qt::AlignVCenter : Qt::AlignTop));
            label->setWordWrap(!centred);
            widget = label;
            break;
        }
        case ControlKind::icon: {
            auto* label = new QLabel(parent);
            // A static icon takes the icon's own size, whatever the template says.
            rect.width = rect.height = 32;
            label->setPixmap(ToQIcon(control.icon).pixmap(rect.width, rect.height));
            widget = label;
            break;
        }
        case ControlKind::groupBox: {
            widget = new QGroupBox(text, parent);
            break;
        }
        case ControlKind::edit: {
            auto* edit = new QLineEdit(parent);
            // The validator, owned by the edit, applies upper-casing and the length limit that
            // SetLimitText sets later.
            edit->setValidator(
                new EditValidator(Has(control.style, ControlStyle::upperCase), edit));
            edit->setFrame(Has(control.style, ControlStyle::border));
            if (Has(control.style, ControlStyle::readOnly)) {
                edit->setReadOnly(true);
                // Read-only edits wear the dialog's colour, as on the platform.
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                edit->setPalette(palette);
            }
            widget = edit;
            break;
        }
        case ControlKind::listBox: {
            auto* list = new ListBoxWidget(parent);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            const bool scrollsSideways = Has(control.style, ControlStyle::hScroll);
            // Uniform sizes would take every item's width from the first one, and the others
            // would be cut (with an ellipsis) instead of scrolled to.
            list->setUniformItemSizes(!scrollsSideways);
            if (scrollsSideways) {
                list->setTextElideMode(Qt::ElideNone);
            }
            list->setHorizontalScrollBarPolicy(scrollsSideways ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
            list->setVerticalScrollBarPolicy(Has(control.style, ControlStyle::vScroll)
                                                 ? Qt::ScrollBarAsNeeded
                                                 : Qt::ScrollBarAlwaysOff);
            if (!Has(control.style, ControlStyle::border)) {
                list->setFrameShape(QFrame::NoFrame);
            }
            list->setSortingEnabled(Has(control.style, ControlStyle::sorted));
            if (Has(control.style, ControlStyle::notify)) {
                // Only lists with the notify style report LBN_SELCHANGE to the host.
                list->OnUserSelection([this, id] { m_host.HostCommand(id, LBN_SELCHANGE); });
            }
            widget = list;
            break;
        }
        case ControlKind::dropDownList: {
            auto* combo = new DropDownList(parent);
            combo->setEditable(false);
            for (const std::string_view item : control.initialItems) {
                combo->addItem(ToQString(item));
            }
            // Nothing is selected at first, whatever the initial items.
            combo->setCurrentIndex(-1);
            // The template's height is that of the opened list; the closed box is as high
            // as its font needs.
            const int dropped = rect.height;
            rect.height = combo->sizeHint().height();
            const int rowHeight = QFontMetrics(combo->font()).height() + 2;
            // E.g. template height 100, closed height 24, font height 14: rows of 16 give (100 -
            // 24) / 16 = 4 visible items; never fewer than 1, even when the template is lower than
            // the closed box.
            combo->setMaxVisibleItems(std::max(1, (dropped - rect.height) / rowHeight));
            widget = combo;
            break;
        }
    }

    if (TakesFocus(control.kind)) {
        // Tab-stop controls take focus from Tab and clicks; the rest only from clicks, so Tab
        // passes them by.
        widget->setFocusPolicy(Has(control.style, ControlStyle::tabStop) ? Qt::StrongFocus
                                                                         : Qt::ClickFocus);
    } else {
        widget->setFocusPolicy(Qt::NoFocus);
    }
    if (Has(control.style, ControlStyle::disabled)) {
        widget->setEnabled(false);
    }
    widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
    // IDC_STATIC controls are kept only in m_ordered; several may share that id.
    if (id != IDC_STATIC) {
        m_controls.emplace(id, widget);
    }
    // m_ordered points at the template's control entries, which must stay in place while it is
    // used.
    m_ordered.emplace_back(&control, widget);
}

void QtDialogPeer::LinkLabelsAndTabOrder() {
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < m_ordered.size(); ++i) {
        const auto [control, widget] = m_ordered[i];
        // A noPrefix label keeps its text untouched and gets no buddy.
        if (control->kind == ControlKind::label && !Has(control->style, ControlStyle::noPrefix)) {
            // A label's mnemonic moves the focus to the next control that takes it.
            auto* label = static_cast<QLabel*>(widget);
            QWidget* buddy = nullptr;
            // The buddy is the nearest later control that takes focus, tab stop or not, enabled or
            // not: label, group box, edit gives the edit.
            for (std::size_t j = i + 1; j < m_ordered.size() && buddy == nullptr; ++j) {
                if (TakesFocus(m_ordered[j].first->kind)) {
                    buddy = m_ordered[j].second;
                }
            }
            if (buddy != nullptr) {
                label->setBuddy(buddy);
            } else {
                // With no control after it to take the mnemonic, the markers are removed rather
                // than shown.
                label->setText(WithoutMnemonic(label->text()));
            }
        }
        // Tab order follows template order over focus-taking controls only, each chained after the
        // one before.
        if (TakesFocus(control->kind)) {
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, widget);
            }
            previous = widget;
        }
    }
}

int QtDialogPeer::RunModal() {
    Build();
    m_running = true;
    m_ended = false;
    m_result = 0;
    // The first enabled tab-stop control gets the focus only when HostInitDialog returns true;
    // false leaves the focus as the host set it.
    if (m_host.HostInitDialog()) {
        for (const auto& [control, widget] : m_ordered) {
            if (Has(control->style, ControlStyle::tabStop) && TakesFocus(control->kind) &&
                widget->isEnabled()) {
                widget->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    // The host may have ended the dialog during HostInitDialog; exec is then skipped and the
    // result EndModal stored is returned.
    if (!m_ended) {
        m_window->exec();
    }
    m_running = false;
    return m_result;
}

void QtDialogPeer::EndModal(int result) {
    m_ended = true;
    m_result = result;
    // Before the window is shown only the flag and result are stored, which RunModal checks; once
    // shown, done makes exec return.
    if (m_window != nullptr && m_window->isVisible()) {
        m_window->done(result);
    }
}

bool QtDialogPeer::IsRunning() const {
    // False before RunModal starts, and from EndModal on even while exec is still returning.
    return m_running && !m_ended;
}

void QtDialogPeer::SetTitle(std::string_view title) {
    if (m_window != nullptr) {
        m_window->setWindowTitle(ToQString(title));
    }
}

std::string QtDialogPeer::Title() const {
    return m_window != nullptr ? ToUtf8(m_window->windowTitle()) : std::string{};
}

// The second argument is not used.
void QtDialogPeer::SetIcon(IconHandle icon, bool) {
    // One icon with every image it has; the window system picks the size it shows.
    if (m_window != nullptr) {
        m_window->setWindowIcon(ToQIcon(icon));
    }
}

bool QtDialogPeer::AppendSystemMenu(const MenuItem&) {
    // The window manager owns the window menu; Qt gives programs no way into it.
    return false;
}

bool QtDialogPeer::IsIconic() const {
    return m_window != nullptr && m_window->isMinimized();
}

std::pair<int, int> QtDialogPeer::ClientSize() const {
    return m_window != nullptr ? std::pair{m_window->width(), m_window->height()} : std::pair{0, 0};
}

void QtDialogPeer::DrawIconicIcon(IconHandle, int, int) {
    // Window managers draw minimized windows themselves.
}

std::pair<int, int> QtDialogPeer::SystemIconSize() const {
    // Fixed at 32 by 32, the same size AddControl gives a static icon.
    return {32, 32};
}

bool QtDialogPeer::HasControl(int id) const {
    return Control(id) != nullptr;
}

std::string QtDialogPeer::GetText(int id) const {
    QWidget* widget = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return ToUtf8(edit->text());
    }
    // A label answers with its raw text, markers included, not the text it shows.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return ToUtf8(label->property(kRawTextProperty).toString());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return ToUtf8(button->text());
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The selected item's text, empty while nothing is selected.
        return ToUtf8(combo->currentText());
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return ToUtf8(group->title());
    }
    // An unknown id or a kind with no text gives an empty string.
    return {};
}

void QtDialogPeer::SetText(int id, std::string_view text) {
    QWidget* widget = Control(id);
    const QString value = ToQString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        EditValidator* validator = ValidatorOf(edit);
        // The limit is switched off only around this setText, so program text is set in full while
        // typing stays limited.
        if (validator != nullptr) {
            validator->HonourLimit(false);
        }
        edit->setText(value);
        if (validator != nullptr) {
            validator->HonourLimit(true);
        }
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setProperty(kRawTextProperty, value);
        // As at build time, the markers are shown only when the label has a buddy.
        label->setText(label->buddy() != nullptr ? value : WithoutMnemonic(value));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
    }
}

void QtDialogPeer::Enable(int id, bool enable) {
    if (QWidget* widget = Control(id)) {
        widget->setEnabled(enable);
    }
}

bool QtDialogPeer::IsEnabled(int id) const {
    QWidget* widget = Control(id);
    return widget != nullptr && widget->isEnabled();
}

void QtDialogPeer::SetFocus(int id) {
    if (QWidget* widget = Control(id)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

int QtDialogPeer::FocusedControl() const {
    // Walks up from the focused widget, so focus inside a composite widget maps to its control;
    // stops at the dialog window and gives 0 for focus elsewhere or on a static.
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (widget == m_window.get()) {
            break;
        }
        if (const int id = ControlId(widget); id != 0) {
            return id;
        }
    }
    return 0;
}

void QtDialogPeer::SetLimitText(int id, int maxChars) {
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) {
        if (EditValidator* validator = ValidatorOf(edit)) {
            validator->SetLimit(maxChars);
        }
    }
}

void QtDialogPeer::SetSel(int id, int start, int end) {
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) {
        const int length = static_cast<int>(edit->text().size());
        // An end below 0 or past the text means the text's end, and start is clamped to 0..to:
        // with 5 characters SetSel(2, -1) selects 2..5 and SetSel(7, 3) leaves an empty selection
        // at 3.
        const int to = end < 0 || end > length ? length : end;
        const int from = std::clamp(start, 0, to);
        edit->setSelection(from, to - from);
    }
}

std::pair<int, int> QtDialogPeer::GetSel(int id) const {
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) {
        if (edit->hasSelectedText()) {
            const int start = edit->selectionStart();
            return {start, start + edit->selectionLength()};
        }
        // Without a selection both ends are the cursor position.
        return {edit->cursorPosition(), edit->cursorPosition()};
    }
    return {0, 0};
}

int QtDialogPeer::GetCheck(int id) const {
    // Any button answers; one that is not checked, or not checkable, reads as 0.
    auto* check = qobject_cast<QAbstractButton*>(Control(id));
    return check != nullptr && check->isChecked() ? 1 : 0;
}

void QtDialogPeer::SetCheck(int id, int state) {
    if (auto* check = qobject_cast<QCheckBox*>(Control(id))) {
        // Signals are blocked so that a checked state set by the program does not look like the
        // user's change.
        const QSignalBlocker quiet(check);
        check->setChecked(state != 0);
    }
}

ListControl* QtDialogPeer::List(int id) const {
    // A control that is not a ListControl gives null, so the list calls treat it like a missing
    // id.
    return dynamic_cast<ListControl*>(Control(id));
}

int QtDialogPeer::GetCount(int id) const {
    const ListControl* list = List(id);
    return list != nullptr ? list->Count() : 0;
}

int QtDialogPeer::InsertString(int id, int index, std::string_view text) {
    ListControl* list = List(id);
    // Both -1 and Count append: with 3 items, index 3 inserts at 3, index 4 gives LB_ERR.
    if (list == nullptr || index < -1 || index > list->Count()) {
        return LB_ERR;
    }
    const int at = index == -1 ? list->Count() : index;
    list->Insert(at, ToQString(text));
    return at;
}

int QtDialogPeer::DeleteString(int id, int index) {
    ListControl* list = List(id);
    if (list == nullptr || index < 0 || index >= list->Count()) {
        return LB_ERR;
    }
    // The selection is read before Remove changes the indices.
    const bool wasSelected = list->Selected() == index;
    list->Remove(index);
    if (wasSelected) {
        // Deleting the selected item leaves nothing selected; the result is the count left, e.g. 2
        // after deleting from 3.
        list->Select(-1);
    }
    return list->Count();
}

void QtDialogPeer::ResetContent(int id) {
    if (ListControl* list = List(id)) {
        list->Clear();
    }
}

std::string QtDialogPeer::GetItemText(int id, int index) const {
    const ListControl* list = List(id);
    if (list == nullptr || index < 0 || index >= list->Count()) {
        return {};
    }
    return ToUtf8(list->ItemText(index));
}

std::intptr_t QtDialogPeer::GetItemData(int id, int index) const {
    // Range first: -1 is also a lawful item value (the list's marker carries it).
    const ListControl* list = List(id);
    if (list == nullptr || index < 0 || index >= list->Count()) {
        return LB_ERR;
    }
    return list->ItemData(index);
}

int QtDialogPeer::SetItemData(int id, int index, std::intptr_t data) {
    ListControl* list = List(id);
    if (list == nullptr || index < 0 || index >= list->Count()) {
        return LB_ERR;
    }
    list->SetItemData(index, data);
    // 0 means success.
    return 0;
}

int QtDialogPeer::GetCurSel(int id) const {
    const ListControl* list = List(id);
    const int selected = list != nullptr ? list->Selected() : -1;
    // Any negative selection, and a missing list, read as LB_ERR.
    return selected >= 0 ? selected : LB_ERR;
}

int QtDialogPeer::SetCurSel(int id, int index) {
    ListControl* list = List(id);
    if (list == nullptr) {
        return LB_ERR;
    }
    const bool valid = index >= 0 && index < list->Count();
    // An out-of-range index, -1 included, clears the selection and returns LB_ERR.
    list->Select(valid ? index : -1);
    return valid ? index : LB_ERR;
}

}  // namespace morvex::fw::qt

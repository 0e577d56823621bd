// The Qt backend's test driver: real mouse and key events through Qt Test, on the real widgets.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <stdexcept>

#include "framework/PromptScript.h"
#include "framework/qt/QtDialogPeer.h"
#include "framework/qt/QtText.h"
#include "framework/testing/DialogDriver.h"

namespace morvex::fw::testing {
namespace {

using qt::QtDialogPeer;
using qt::ToQString;
using qt::ToUtf8;

// Ids outside the enum fall out of the switch and become Qt::Key_unknown.
Qt::Key ToQtKey(Key key) {
    switch (key) {
        case Key::enter:
            return Qt::Key_Return;
        case Key::escape:
            return Qt::Key_Escape;
        case Key::tab:
            return Qt::Key_Tab;
        case Key::f1:
            return Qt::Key_F1;
        case Key::f10:
            return Qt::Key_F10;
        case Key::up:
            return Qt::Key_Up;
        case Key::down:
            return Qt::Key_Down;
        case Key::left:
            return Qt::Key_Left;
        case Key::right:
            return Qt::Key_Right;
        case Key::home:
            return Qt::Key_Home;
        case Key::end:
            return Qt::Key_End;
        case Key::space:
            return Qt::Key_Space;
        case Key::backspace:
            return Qt::Key_Backspace;
    }
    return Qt::Key_unknown;
}

// Each modifier bit maps on its own and any other bits are ignored. For example, shift|ctrl gives
// ShiftModifier|ControlModifier, and 0 gives no modifier.
Qt::KeyboardModifiers ToQtModifiers(unsigned modifiers) {
    Qt::KeyboardModifiers out;
    if ((modifiers & Modifier::shift) != 0) {
        out |= Qt::ShiftModifier;
    }
    if ((modifiers & Modifier::ctrl) != 0) {
        out |= Qt::ControlModifier;
    }
    if ((modifiers & Modifier::alt) != 0) {
        out |= Qt::AltModifier;
    }
    return out;
}

// Copies the rectangle's position and size unchanged, in widget pixels.
PixelRect ToPixelRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Drives a dialog that is running on the Qt backend. Every action is sent through Qt Test to the
// widget the peer holds for a control id, so each widget handles it as it would input from a user.
// Every query reads back either that widget or the peer.
class QtDialogDriver final : public DialogDriver {
  public:
    // Throws when the dialog's peer is not a Qt peer or has no window yet. If the window is not
    // shown and activated in time, this is recorded as a problem in the active script instead of
    // thrown, and the driver is still built. Because of the short-circuit, activation is not
    // waited for once exposure fails.
    explicit QtDialogDriver(CDialog& dialog)
        : DialogDriver(dialog), m_peer(dynamic_cast<QtDialogPeer*>(dialog.GetPeer())) {
        if (m_peer == nullptr || m_peer->Window() == nullptr) {
            throw std::logic_error("the dialog is not running on the Qt backend");
        }
        QDialog* window = m_peer->Window();
        if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitForWindowActive(window)) {
            if (PromptScript* script = PromptScript::Active()) {
                script->AddProblem("dialog window did not become active");
            }
        }
    }

    // Other widgets are clicked at their centre; for example, a 100x20 button is clicked at
    // (50,10).
    void Click(int id) override {
        QWidget* widget = Required(id);
        // A check box reacts to clicks on its box and text only; its box sits at the left.
        const QPoint at = qobject_cast<QCheckBox*>(widget) != nullptr
                              ? QPoint(6, widget->height() / 2)
                              : widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    }

    // Throws out_of_range when the control is not a list widget or has no item at `index`.
    // Scrolling first keeps the item's rectangle inside the viewport. The click goes to the
    // viewport, where the items are drawn.
    void ClickItem(int id, int index) override {
        auto* list = qobject_cast<QListWidget*>(Required(id));
        QListWidgetItem* item = list != nullptr ? list->item(index) : nullptr;
        if (item == nullptr) {
            throw std::out_of_range("no such list item");
        }
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(item).center());
    }

    // Chooses by keyboard, as a user would: Home, then Down `index` times. Index 2, for example,
    // is Home, Down, Down.
    void ChooseItem(int id, int index) override {
        QWidget* combo = Required(id);
        Focus(id);
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i) {
            QTest::keyClick(combo, Qt::Key_Down);
        }
    }

    // A disabled widget, or one that takes no focus, keeps the focus where it was.
    void Focus(int id) override {
        QWidget* widget = Required(id);
        if (widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus) {
            widget->setFocus(Qt::MouseFocusReason);
        }
    }

    void Type(int id, std::string_view text) override {
        Focus(id);
        QTest::keyClicks(Required(id), ToQString(text));
    }

    // Ctrl+A selects everything, so the typed text replaces it. An empty text sends Delete
    // instead, because typing nothing would leave the selection in place.
    void ReplaceText(int id, std::string_view text) override {
        Focus(id);
        QWidget* widget = Required(id);
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        if (text.empty()) {
            QTest::keyClick(widget, Qt::Key_Delete);
        } else {
            QTest::keyClicks(widget, ToQString(text));
        }
    }

    // Overwrites the application clipboard with `text` before pasting it with Ctrl+V.
    void Paste(int id, std::string_view text) override {
        Focus(id);
        QGuiApplication::clipboard()->setText(ToQString(text));
        QTest::keyClick(Required(id), Qt::Key_V, Qt::ControlModifier);
    }

    // Keys go to the focused widget only when it lies in this dialog's window; otherwise they go
    // to the window itself.
    void Press(Key key, unsigned modifiers) override {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr || target->window() != m_peer->Window()) {
            target = m_peer->Window();
        }
        QTest::keyClick(target, ToQtKey(key), ToQtModifiers(modifiers));
    }

    void Press(char letter, unsigned modifiers) override {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr || target->window() != m_peer->Window()) {
            target = m_peer->Window();
        }
        QTest::keyClick(target, letter, ToQtModifiers(modifiers));
    }

    // Sends a mouse-reason context menu event at (2,2) of the window, with the matching screen
    // position, and delivers it at once rather than queueing it.
    void ContextMenu() override {
        QDialog* window = m_peer->Window();
        const QPoint at(2, 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
        QApplication::sendEvent(window, &event);
    }

    void CloseBox() override { m_peer->Window()->close(); }

    std::string Title() const override { return ToUtf8(m_peer->Window()->windowTitle()); }

    // Labels are read straight from the widget; every other control is read through the peer.
    std::string Text(int id) const override {
        QWidget* widget = Required(id);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            return ToUtf8(label->text());
        }
        return m_peer->GetText(id);
    }

    // Labels that show a picture give no text, and group boxes give their title. Other static
    // controls are left out.
    std::vector<std::string> StaticTexts() const override {
        std::vector<std::string> texts;
        for (QWidget* widget : m_peer->StaticControls()) {
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                if (label->pixmap().isNull()) {
                    texts.push_back(ToUtf8(label->text()));
                }
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                texts.push_back(ToUtf8(group->title()));
            }
        }
        return texts;
    }

    bool IsEnabled(int id) const override { return Required(id)->isEnabled(); }

    bool IsChecked(int id) const override {
        auto* button = qobject_cast<QAbstractButton*>(Required(id));
        return button != nullptr && button->isChecked();
    }

    std::vector<std::string> Items(int id) const override {
        std::vector<std::string> items;
        for (int i = 0; i < m_peer->GetCount(id); ++i) {
            items.push_back(m_peer->GetItemText(id, i));
        }
        return items;
    }

    int Selection(int id) const override { return m_peer->GetCurSel(id); }
    int Focused() const override { return m_peer->FocusedControl(); }
    std::pair<int, int> TextSelection(int id) const override { return m_peer->GetSel(id); }

    bool IsDefaultButton(int id) const override {
        auto* button = qobject_cast<QPushButton*>(Required(id));
        return button != nullptr && button->isDefault();
    }

    bool HasWindowIcon() const override { return !m_peer->Window()->windowIcon().isNull(); }

    std::string FontFamily() const override {
        return ToUtf8(QFontInfo(m_peer->Window()->font()).family());
    }

    int TextWidth(int id, std::string_view text) const override {
        return QFontMetrics(Required(id)->font())
            .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

    // Events are processed first so that pending layout updates the scroll bar's range. The width
    // is then the viewport plus the scroll range; for example, a 200-pixel viewport with a maximum
    // of 150 gives 350. With the horizontal bar always off, it is just the viewport.
    int ScrollWidth(int id) const override {
        auto* list = qobject_cast<QListWidget*>(Required(id));
        if (list == nullptr) {
            return 0;
        }
        QApplication::processEvents();
        const int width = list->viewport()->width();
        return list->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                   ? width
                   : width + list->horizontalScrollBar()->maximum();
    }

    PixelRect ControlRect(int id) const override { return ToPixelRect(Required(id)->geometry()); }
    PixelRect ClientRect() const override { return ToPixelRect(m_peer->Window()->rect()); }
    PixelRect MapDialogRect(const DluRect& rect) const override {
        return m_peer->MapDialogRect(rect);
    }

    bool SaveImage(const std::string& path) const override {
        return m_peer->Window()->grab().save(QString::fromStdString(path), "PNG");
    }

    // Captures the whole screen, including whatever covers the dialog, and returns false when the
    // window has no screen.
    bool SaveScreenImage(const std::string& path) const override {
        // Let the window system catch up with what the widgets have drawn.
        m_peer->Window()->repaint();
        QTest::qWait(100);
        QScreen* screen = m_peer->Window()->screen();
        return screen != nullptr && screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
    }

  private:
    // Throws out_of_range naming the id when the peer has no widget for it; every control action
    // and query goes through here.
    QWidget* Required(int id) const {
        QWidget* widget = m_peer->Control(id);
        if (widget == nullptr) {
            throw std::out_of_range("no control " + std::to_string(id));
        }
        return widget;
    }

    QtDialogPeer* m_peer;
};

}  // namespace

// Passes on the constructor's exception when the dialog is not running on the Qt backend.
std::unique_ptr<DialogDriver> MakeDialogDriver(CDialog& dialog) {
    return std::make_unique<QtDialogDriver>(dialog);
}

}  // namespace morvex::fw::testing

// The Qt window of a dialog: Escape, the close box and context menus go to the program.
#include "framework/qt/QtDialogWindow.h"

#include <QContextMenuEvent>
#include <QKeySequence>
#include <QShortcut>

#include "framework/Constants.h"

namespace morvex::fw::qt {

DialogWindow::DialogWindow(DialogHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    // Shift+F10 is the context menu's key on keyboards without a Menu key, as on Windows; Qt
    // turns only the Menu key into a context menu event.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    menuKey->setContext(Qt::WindowShortcut);
    QObject::connect(menuKey, &QShortcut::activated, this, [this] { m_host.HostContextMenu(); });
}

void DialogWindow::reject() {
    m_host.HostCommand(IDCANCEL, BN_CLICKED);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    m_host.HostContextMenu();
}

}  // namespace morvex::fw::qt

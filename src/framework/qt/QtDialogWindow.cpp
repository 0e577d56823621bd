// The Qt window of a dialog: Escape, the close box and context menus go to the program.
#include "framework/qt/QtDialogWindow.h"

#include <QContextMenuEvent>

#include "framework/Constants.h"

namespace morvex::fw::qt {

DialogWindow::DialogWindow(DialogHost& host, QWidget* parent) : QDialog(parent), m_host(host) {}

void DialogWindow::reject() {
    m_host.HostCommand(IDCANCEL, BN_CLICKED);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    m_host.HostContextMenu();
}

}  // namespace morvex::fw::qt

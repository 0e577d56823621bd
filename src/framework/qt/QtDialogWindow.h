// The Qt window of a dialog: Escape, the close box and context menus go to the program.
#pragma once

#include <QDialog>

#include "framework/Backend.h"

namespace morvex::fw::qt {

class DialogWindow final : public QDialog {
  public:
    DialogWindow(DialogHost& host, QWidget* parent);

    // Escape and the close box come here; the program decides whether the dialog ends.
    void reject() override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    DialogHost& m_host;
};

}  // namespace morvex::fw::qt

// CDriverChooserDlg: the drivers a disk image holds, of which the user opens one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "disk/DiskImage.h"
#include "framework/Dialog.h"

namespace morvex::ui {

class CDriverChooserDlg : public fw::CDialog {
  public:
    // `image` is shown as the user chose it; `drivers` in the order the search found them.
    CDriverChooserDlg(std::string image, std::vector<disk::DriverCandidate> drivers,
                      fw::CWnd* pParent = nullptr);
    ~CDriverChooserDlg() override;

    // The driver selected when OK ended the dialog; nothing otherwise.
    const std::optional<disk::DriverCandidate>& GetChosenDriver() const { return m_chosen; }

  protected:
    bool OnInitDialog() override;
    void OnOK() override;

  private:
    std::string m_image;
    std::vector<disk::DriverCandidate> m_drivers;
    std::optional<disk::DriverCandidate> m_chosen;
};

}  // namespace morvex::ui

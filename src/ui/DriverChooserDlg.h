// CDriverChooserDlg: the drivers a disk image holds, of which the user opens one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/DiskImage.h"
#include "framework/Dialog.h"

namespace morvex::ui {

class CDriverChooserDlg : public fw::CDialog {
  public:
    // `image` is shown as the user chose it; `drivers` (two or more) in the order the search
    // found them.
    // Both must outlive the dialog: the chosen driver is one of `drivers`.
    CDriverChooserDlg(const std::string& image, const std::vector<disk::DriverCandidate>& drivers,
                      fw::CWnd* pParent = nullptr);
    ~CDriverChooserDlg() override;

    // The driver selected when OK ended the dialog; null otherwise.
    const disk::DriverCandidate* GetChosenDriver() const {
        return m_chosen < m_drivers.size() ? &m_drivers[m_chosen] : nullptr;
    }

  protected:
    bool OnInitDialog() override;
    void OnOK() override;

  private:
    const std::string& m_image;
    const std::vector<disk::DriverCandidate>& m_drivers;
    std::size_t m_chosen = SIZE_MAX;
};

}  // namespace morvex::ui

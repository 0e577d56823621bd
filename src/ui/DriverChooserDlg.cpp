// The chooser of a driver inside a disk image: one line per driver the search found; OK hands
// the selected one back, and nothing is opened here.
#include "ui/DriverChooserDlg.h"

#include "DiskChooserTexts.h"
#include "Resources.h"
#include "image/FileSystem.h"

namespace morvex::ui {

using namespace fw;
using namespace res;

CDriverChooserDlg::CDriverChooserDlg(const std::string& image,
                                     const std::vector<disk::DriverCandidate>& drivers,
                                     CWnd* pParent)
    : CDialog(*FindDialog(IDD_DRIVER_CHOOSER), pParent), m_image(image), m_drivers(drivers) {}

CDriverChooserDlg::~CDriverChooserDlg() = default;

bool CDriverChooserDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_chosen = SIZE_MAX;
    GetDlgItem(IDC_IMAGE_NAME)->SetWindowText(FileNameToText(m_image));
    auto* list = GetDlgItemAs<CListBox>(IDC_DRIVER_LIST);
    for (std::size_t i = 0; i < m_drivers.size(); ++i) {
        const int at = list->AddString(FileNameToText(DriverLine(m_drivers[i])));
        list->SetItemData(at, static_cast<std::intptr_t>(i));
    }
    // Opened only for two drivers or more: there is always one to select.
    list->SetCurSel(0);
    return true;
}

void CDriverChooserDlg::OnOK() {
    auto* list = GetDlgItemAs<CListBox>(IDC_DRIVER_LIST);
    const int selected = list->GetCurSel();
    if (selected < 0) {
        return;
    }
    m_chosen = static_cast<std::size_t>(list->GetItemData(selected));
    if (GetChosenDriver() != nullptr) {
        CDialog::OnOK();
    }
}

}  // namespace morvex::ui

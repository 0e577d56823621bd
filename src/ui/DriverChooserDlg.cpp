// The chooser of a driver inside a disk image: one line per driver the search found; OK hands
// the selected one back, and nothing is opened here.
#include "ui/DriverChooserDlg.h"

#include <utility>

#include "DiskChooserTexts.h"
#include "Resources.h"
#include "image/FileSystem.h"

namespace morvex::ui {

using namespace fw;
using namespace res;

CDriverChooserDlg::CDriverChooserDlg(std::string image, std::vector<disk::DriverCandidate> drivers,
                                     CWnd* pParent)
    : CDialog(*FindDialog(IDD_DRIVER_CHOOSER), pParent),
      m_image(std::move(image)),
      m_drivers(std::move(drivers)) {}

CDriverChooserDlg::~CDriverChooserDlg() = default;

bool CDriverChooserDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_chosen.reset();
    GetDlgItem(IDC_IMAGE_NAME)->SetWindowText(FileNameToText(m_image));
    auto* list = GetDlgItemAs<CListBox>(IDC_DRIVER_LIST);
    for (std::size_t i = 0; i < m_drivers.size(); ++i) {
        const int at = list->AddString(FileNameToText(DriverLine(m_drivers[i])));
        list->SetItemData(at, static_cast<std::intptr_t>(i));
    }
    list->SetCurSel(m_drivers.empty() ? -1 : 0);
    GetDlgItem(IDOK)->EnableWindow(!m_drivers.empty());
    return true;
}

void CDriverChooserDlg::OnOK() {
    auto* list = GetDlgItemAs<CListBox>(IDC_DRIVER_LIST);
    const int selected = list->GetCurSel();
    if (selected < 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(list->GetItemData(selected));
    if (index >= m_drivers.size()) {
        return;
    }
    m_chosen = m_drivers[index];
    CDialog::OnOK();
}

}  // namespace morvex::ui

// The setup dialog's handlers: each user action calls the core and turns its outcome into
// a message box and the enabled state of the controls.
#include "ui/SetupDlg.h"

#include "Resources.h"
#include "editor/EntryEditor.h"
#include "framework/FileDialog.h"
#include "report/TextReport.h"
#include "ui/AboutDlg.h"

namespace morvex::ui {

using namespace fw;
using namespace res;

CSetupDlg::CSetupDlg(CWnd* pParent, FileSystem& files, DriverImage::BufferAllocator allocate)
    : CDialog(*FindDialog(IDD_SETUP_DIALOG), pParent),
      m_image(files, std::move(allocate)),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_files(files) {}

CSetupDlg::~CSetupDlg() = default;

void CSetupDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The path has no length limit: a long path must neither be cut nor stop the exchange.
    // It is a file name in the system's encoding, shown as text: converted both ways, or a
    // name with letters beyond ASCII would come back from the control as another name.
    std::string shownPath = FileNameToText(m_strPath);
    DDX_Text(pDX, IDC_PATH, shownPath);
    if (pDX->m_bSaveAndValidate) {
        m_strPath = TextToFileName(shownPath);
    }
    DDX_CBIndex(pDX, IDC_PROTOCOL, m_nProtocol);
    DDX_Check(pDX, IDC_WRITE_PROTECT, m_bWriteProtect);
    DDX_LBIndex(pDX, IDC_ENTRY_LIST, m_nEntry);
    DDX_Text(pDX, IDC_PID, m_strPID);
    DDV_MaxChars(pDX, m_strPID, 4);
    DDX_Text(pDX, IDC_VID, m_strVID);
    DDV_MaxChars(pDX, m_strVID, 4);
    DDX_Text(pDX, IDC_MAX_ENTRIES, m_strMaxEntries);
    DDV_MaxChars(pDX, m_strMaxEntries, 5);
}

const MessageMap* CSetupDlg::GetThisMessageMap() {
    static constexpr MessageMapEntry entries[] = {
        OnSysCommandMessage<&CSetupDlg::OnSysCommand>(),
        OnPaintMessage<&CSetupDlg::OnPaint>(),
        OnQueryDragIconMessage<&CSetupDlg::OnQueryDragIcon>(),
        OnClicked<&CSetupDlg::OnRefer>(IDC_REFER),
        OnSelChange<&CSetupDlg::OnSelchangeEntryList>(IDC_ENTRY_LIST),
        OnClicked<&CSetupDlg::OnUpdateEntry>(IDC_UPDATE),
        OnClicked<&CSetupDlg::OnTextOut>(IDC_TEXT_OUT),
    };
    static const MessageMap map{CDialog::GetThisMessageMap(), entries};
    return &map;
}

bool CSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* systemMenu = GetSystemMenu(false)) {
        const std::string_view about = LoadString(IDS_ABOUTBOX);
        if (!about.empty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
        // Offered only while a table is loaded: EnableEditing keeps it in step.
        if (const std::string_view devices = LoadString(IDS_DEVICES); !devices.empty()) {
            systemMenu->AppendMenu(MF_STRING | MF_GRAYED, IDM_DEVICES, devices);
        }
    }
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);

    EnableEditing(false);
    return true;
}

void CSetupDlg::OnSysCommand(unsigned nID, long lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else if ((nID & 0xFFF0) == IDM_DEVICES) {
        OnDevices();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

std::pair<int, int> MinimizedIconOrigin(int clientWidth, int clientHeight, int iconWidth,
                                        int iconHeight) {
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

void CSetupDlg::OnPaint() {
    if (IsIconic()) {
        const auto [width, height] = GetClientSize();
        const auto [iconWidth, iconHeight] = GetSystemIconSize();
        const auto [x, y] = MinimizedIconOrigin(width, height, iconWidth, iconHeight);
        PaintIconicIcon(m_hIcon, x, y);
    } else {
        CDialog::OnPaint();
    }
}

IconHandle CSetupDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CSetupDlg::EnableEditing(bool enable) {
    for (const int id : {IDC_ENTRY_LIST, IDC_PID, IDC_VID, IDC_PROTOCOL, IDC_WRITE_PROTECT,
                         IDC_UPDATE, IDC_TEXT_OUT, IDOK}) {
        GetDlgItem(id)->EnableWindow(enable);
    }
    // The device picker fills the editing controls, so it is there exactly when they are.
    if (CMenu* systemMenu = GetSystemMenu(false)) {
        systemMenu->EnableMenuItem(IDM_DEVICES, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
    }
}

void CSetupDlg::OnRefer() {
    if (const auto message = MessageFor(m_image.AllocateBuffer())) {
        MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
        return;
    }

    CFileDialog fileDialog(true, text::kReferExtension, {}, OFN_FILEMUSTEXIST, text::kReferFilter,
                           this);
    fileDialog.SetTitle(text::kReferTitle);
    if (fileDialog.DoModal() != IDOK) {
        return;
    }

    EnableEditing(false);
    m_strMaxEntries = "0";
    m_strPath = fileDialog.GetPathName();
    UpdateData(false);

    if (const auto message = MessageFor(m_image.Load(m_strPath))) {
        MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
        return;
    }

    auto* list = GetDlgItemAs<CListBox>(IDC_ENTRY_LIST);
    list->ResetContent();
    const EntryList entries = BuildList(m_image);
    for (const ListItem& item : entries.items) {
        const int at = list->AddString(item.text);
        list->SetItemData(at, item.itemValue);
    }

    m_nEntry = entries.selected;
    m_strMaxEntries = std::to_string(m_image.GetCapacity());
    UpdateData(false);

    EnableEditing(true);
    OnSelchangeEntryList();
}

void CSetupDlg::OnSelchangeEntryList() {
    if (m_nEntry == -1) {
        return;
    }
    auto* list = GetDlgItemAs<CListBox>(IDC_ENTRY_LIST);
    m_nEntry = list->GetCurSel();
    if (!m_image.IsLoaded()) {
        return;
    }

    const EntryView view = GetFieldsFor(m_image, static_cast<int>(list->GetItemData(m_nEntry)));
    m_strVID = view.fields.m_strVID;
    m_strPID = view.fields.m_strPID;
    m_nProtocol = view.fields.m_nProtocol;
    m_bWriteProtect = view.fields.m_bWriteProtect;
    UpdateData(false);

    GetDlgItem(IDC_UPDATE)
        ->SetWindowText(view.label == ApplyLabel::add ? text::kAddLabel : text::kUpdateLabel);
    GetDlgItem(IDC_WRITE_PROTECT)->EnableWindow(view.canApply);
    GetDlgItem(IDC_UPDATE)->EnableWindow(view.canApply);
}

void CSetupDlg::OnUpdateEntry() {
    UpdateData(true);
    if (m_nEntry == -1) {
        return;
    }
    auto* list = GetDlgItemAs<CListBox>(IDC_ENTRY_LIST);
    m_nEntry = list->GetCurSel();
    // Nothing selected means nothing to apply to; the list box never gets there by itself.
    if (m_nEntry < 0 || !m_image.IsLoaded()) {
        return;
    }

    const EntryFields fields{m_strVID, m_strPID, m_nProtocol, m_bWriteProtect};
    const ApplyResult result =
        Apply(m_image, m_nEntry, static_cast<int>(list->GetItemData(m_nEntry)), fields);
    if (const auto message = MessageFor(result.outcome)) {
        MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
        return;
    }

    if (result.change == ListChange::replaced) {
        list->DeleteString(m_nEntry);
    }
    list->InsertString(m_nEntry, result.itemText);
    list->SetItemData(m_nEntry, m_nEntry);

    UpdateData(false);
    OnSelchangeEntryList();
}

void CSetupDlg::OnTextOut() {
    CFileDialog fileDialog(true, text::kTextOutExtension, {}, 0, text::kTextOutFilter, this);
    fileDialog.SetTitle(text::kTextOutTitle);
    if (fileDialog.DoModal() != IDOK) {
        return;
    }
    if (!m_image.IsLoaded()) {
        return;
    }
    if (const auto message =
            MessageFor(TextReport::Write(fileDialog.GetPathName(), m_image, m_strPath, m_files))) {
        MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
    } else {
        MessageBox(text::kTextOutDone, {}, MB_OK);
    }
}

void CSetupDlg::OnDevices() {
    // The menu item is grayed without a table; a command that comes anyway finds nothing to
    // fill (after a failed load the image may still hold the earlier table).
    if (!m_image.IsLoaded() || !GetDlgItem(IDC_ENTRY_LIST)->IsWindowEnabled()) {
        return;
    }
    if (!m_deviceSource) {
        m_deviceSource =
            devices::SystemDeviceSource(HasBackend() ? GetBackend().ExecutablePath() : "");
    }
    CDevicePickerDlg picker(
        *m_deviceSource,
        [this](std::uint16_t vid, std::uint16_t pid) {
            return FindEntry(m_image, vid, pid).has_value();
        },
        this);
    if (picker.DoModal() != IDOK || !picker.GetChosenDevice()) {
        return;
    }
    TakeDevice(*picker.GetChosenDevice());
}

void CSetupDlg::TakeDevice(const devices::AttachedDevice& device) {
    auto* list = GetDlgItemAs<CListBox>(IDC_ENTRY_LIST);
    // List positions are slot numbers.
    if (const auto position = FindEntry(m_image, device.vid, device.pid)) {
        list->SetCurSel(*position);
        m_nEntry = *position;
        OnSelchangeEntryList();
        return;
    }

    int marker = -1;
    for (int position = list->GetCount() - 1; position >= 0 && marker < 0; --position) {
        if (static_cast<int>(list->GetItemData(position)) == NewEntryMarker) {
            marker = position;
        }
    }
    if (marker < 0) {
        return;
    }
    if (list->GetCurSel() == marker) {
        // Already on the new entry: the write protection the user set there stays.
        m_bWriteProtect = GetDlgItemAs<CButton>(IDC_WRITE_PROTECT)->GetCheck() == 1;
    } else {
        list->SetCurSel(marker);
        m_nEntry = marker;
        OnSelchangeEntryList();
    }
    m_nEntry = marker;
    m_strVID = FormatHex16(device.vid);
    m_strPID = FormatHex16(device.pid);
    // Without a suggestion, whatever the field showed (the free slot's code byte, or a choice
    // made for another device) is no choice for this one: Add refuses "--- Ignore ---" until
    // the user picks one.
    m_nProtocol = static_cast<int>(device.suggestion.Choice().value_or(ProtocolChoice::ignore));
    UpdateData(false);
}

void CSetupDlg::OnOK() {
    OnSave();
}

void CSetupDlg::OnSave() {
    if (m_image.IsLoaded() &&
        MessageBox(text::kSaveSettings, {}, MB_ICONQUESTION | MB_YESNO) == IDYES) {
        if (const auto message = MessageFor(m_image.Save(m_strPath))) {
            MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
        }
    }
    CDialog::OnOK();
}

}  // namespace morvex::ui

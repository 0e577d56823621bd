// The setup dialog's handlers: each user action calls the core and turns its outcome into
// a message box and the enabled state of the controls.
#include "ui/SetupDlg.h"

#include "DiskChooserTexts.h"
#include "DiskOutcomeTexts.h"
#include "Resources.h"
#include "disk/DiskImage.h"
#include "editor/EntryEditor.h"
#include "framework/FileDialog.h"
#include "report/TextReport.h"
#include "ui/AboutDlg.h"
#include "ui/DriverChooserDlg.h"

namespace morvex::ui {

using namespace fw;
using namespace res;

CSetupDlg::CSetupDlg(CWnd* pParent, FileSystem& files, DriverImage::BufferAllocator allocate)
    : CDialog(*FindDialog(IDD_SETUP_DIALOG), pParent),
      m_image(std::make_unique<DriverImage>(files, allocate)),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_files(files),
      m_allocate(std::move(allocate)) {}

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
    if (const auto message = MessageFor(m_image->AllocateBuffer())) {
        MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
        return;
    }

    CFileDialog fileDialog(true, text::kReferExtension, {}, OFN_FILEMUSTEXIST, text::kReferFilter,
                           this);
    fileDialog.SetTitle(text::kReferTitle);
    if (fileDialog.DoModal() != IDOK) {
        return;
    }
    const std::string chosen = fileDialog.GetPathName();

    // Read into an image of its own first: a disk image is then searched for its drivers and
    // never taken for a driver itself, whatever its first 64 KiB hold (told by those bytes,
    // never by the name), and the chooser's Cancel finds the earlier table untouched.
    auto candidate = NewImage(m_files);
    if (candidate == nullptr) {
        return;
    }
    const LoadOutcome outcome = candidate->Load(chosen);
    if (outcome != LoadOutcome::readFailed && disk::LooksLikeDiskImage(candidate->Bytes())) {
        ReferInsideImage(chosen);
        return;
    }

    EnableEditing(false);
    m_strMaxEntries = "0";
    m_strPath = chosen;
    UpdateData(false);

    if (const auto message = MessageFor(outcome)) {
        // The path shown is the failed one: a save that came anyway must not reach it.
        m_strOpenPath.clear();
        MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    m_image = std::move(candidate);
    m_disk.reset();
    m_strOpenPath = chosen;
    ShowLoadedTable();
}

bool CSetupDlg::ReferInsideImage(const std::string& chosen) {
    // The image is named absolute wherever it is shown, as morvex-cli names it.
    const std::string image = AbsoluteFileName(chosen).value_or(chosen);

    // The search reads without a lock; the chosen driver's open below makes every check.
    std::vector<disk::DriverCandidate> found;
    disk::DiskOutcome searched = disk::DiskOutcome::imageUnreadable;
    if (auto handle = m_files.Open(image, OpenMode::readExisting)) {
        std::unique_ptr<disk::DiskImage> opened;
        searched = disk::DiskImage::Open(*handle, opened);
        if (searched == disk::DiskOutcome::ok) {
            searched = disk::FindDriversOnEveryVolume(*opened, found);
        }
        opened.reset();
        handle->Close();
    }
    auto refusal = MessageFor(searched);
    if (!refusal && found.empty()) {
        refusal = text::kNoDriverInImage;
    }
    if (refusal) {
        ShowFailedLoad(image, *refusal);
        return true;
    }

    const disk::DriverCandidate* chosenDriver = &found.front();
    if (found.size() > 1) {
        // Cancel is as if the image had never been chosen: the table loaded before stays.
        CDriverChooserDlg chooser(image, found, this);
        if (chooser.DoModal() != IDOK || (chosenDriver = chooser.GetChosenDriver()) == nullptr) {
            return false;
        }
    }
    const disk::DriverCandidate& driver = *chosenDriver;

    auto files = std::make_unique<disk::DiskFileSystem>(m_files, image, driver.volume);
    auto loaded = NewImage(*files);
    if (loaded == nullptr) {
        return false;
    }
    std::string shown = disk::InsideImagePath(image, driver.path);
    // Opened for writing, so every doubt a save would meet (dirty flag, cross-link, a lock
    // held by an emulator ...) is told now, before any editing. An image nobody may write is
    // still shown, as a read-only driver file is; its save is refused with the image's line.
    auto held = files->Open(driver.path, OpenMode::readWriteExisting);
    if (held == nullptr && files->LastOutcome() == disk::DiskOutcome::imageNotWritable) {
        held = files->Open(driver.path, OpenMode::readExisting);
    }
    if (held == nullptr) {
        ShowFailedLoad(shown, MessageFor(files->LastOutcome()).value_or(text::kCannotRead));
        return true;
    }
    LoadOutcome outcome = loaded->LoadFrom(*held);
    if (!held->Close() && outcome == LoadOutcome::loaded) {
        outcome = LoadOutcome::readFailed;
    }
    held.reset();
    if (const auto message = MessageFor(outcome)) {
        ShowFailedLoad(shown, *message);
        return true;
    }

    m_image = std::move(loaded);
    m_disk = std::move(files);
    m_strPath = std::move(shown);
    m_strOpenPath = driver.path;
    EnableEditing(false);
    ShowLoadedTable();
    return true;
}

std::unique_ptr<DriverImage> CSetupDlg::NewImage(FileSystem& files) {
    auto image = std::make_unique<DriverImage>(files, m_allocate);
    if (const auto message = MessageFor(image->AllocateBuffer())) {
        MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
        return nullptr;
    }
    return image;
}

void CSetupDlg::ShowFailedLoad(const std::string& shownPath, std::string_view message) {
    EnableEditing(false);
    m_strMaxEntries = "0";
    m_strPath = shownPath;
    // Nothing of this load can be saved: a save that came anyway would find no such file.
    m_strOpenPath.clear();
    UpdateData(false);
    MessageBox(message, {}, MB_ICONEXCLAMATION | MB_OK);
}

void CSetupDlg::ShowLoadedTable() {
    auto* list = GetDlgItemAs<CListBox>(IDC_ENTRY_LIST);
    list->ResetContent();
    const EntryList entries = BuildList(*m_image);
    for (const ListItem& item : entries.items) {
        const int at = list->AddString(item.text);
        list->SetItemData(at, item.itemValue);
    }

    m_nEntry = entries.selected;
    m_strMaxEntries = std::to_string(m_image->GetCapacity());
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
    if (!m_image->IsLoaded()) {
        return;
    }

    const EntryView view = GetFieldsFor(*m_image, static_cast<int>(list->GetItemData(m_nEntry)));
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
    if (m_nEntry < 0 || !m_image->IsLoaded()) {
        return;
    }

    const EntryFields fields{m_strVID, m_strPID, m_nProtocol, m_bWriteProtect};
    const ApplyResult result =
        Apply(*m_image, m_nEntry, static_cast<int>(list->GetItemData(m_nEntry)), fields);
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
    if (!m_image->IsLoaded()) {
        return;
    }
    if (const auto message =
            MessageFor(TextReport::Write(fileDialog.GetPathName(), *m_image, m_strPath, m_files))) {
        MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
    } else {
        MessageBox(text::kTextOutDone, {}, MB_OK);
    }
}

void CSetupDlg::OnDevices() {
    // The menu item is grayed without a table; a command that comes anyway finds nothing to
    // fill (after a failed load the image may still hold the earlier table).
    if (!m_image->IsLoaded() || !GetDlgItem(IDC_ENTRY_LIST)->IsWindowEnabled()) {
        return;
    }
    if (!m_deviceSource) {
        m_deviceSource =
            devices::SystemDeviceSource(HasBackend() ? GetBackend().ExecutablePath() : "");
    }
    CDevicePickerDlg picker(
        *m_deviceSource,
        [this](std::uint16_t vid, std::uint16_t pid) {
            return FindEntry(*m_image, vid, pid).has_value();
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
    if (const auto position = FindEntry(*m_image, device.vid, device.pid)) {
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
    if (m_image->IsLoaded() &&
        MessageBox(text::kSaveSettings, {}, MB_ICONQUESTION | MB_YESNO) == IDYES) {
        auto message = MessageFor(m_image->Save(m_strOpenPath));
        // Inside an image a refusal at the open (a lock, the dirty flag, a chain changed
        // since the load ...) has its own line; a failure after it is the driver's.
        if (message && m_disk != nullptr) {
            if (const auto refusal = MessageFor(m_disk->LastOutcome())) {
                message = refusal;
            }
        }
        if (message) {
            MessageBox(*message, {}, MB_ICONEXCLAMATION | MB_OK);
        }
    }
    CDialog::OnOK();
}

}  // namespace morvex::ui

// The attached-device picker: lists what the device source gives, explains the selection,
// and hands the chosen device back to the setup dialog. It changes no table itself.
#include "ui/DevicePickerDlg.h"

#include <utility>

#include "Resources.h"
#include "editor/EntryEditor.h"

namespace morvex::ui {
namespace {

using namespace fw;
using namespace res;
using devices::AttachedDevice;

constexpr std::string_view kGap = "  ";

// ProtocolItems is indexed by the choice's enum value, so its order follows ProtocolChoice. No
// choice gives an empty view, which callers drop.
std::string_view ProtocolText(devices::ProtocolSuggestion suggestion) {
    const auto choice = suggestion.Choice();
    return choice ? ProtocolItems()[static_cast<std::size_t>(*choice)] : std::string_view{};
}

}  // namespace

std::string DeviceLine(const AttachedDevice& device, bool inTable) {
    std::string line = FormatDeviceIds(device.vid, device.pid);
    // The protocol text comes first, then the in-table mark. An empty part adds no gap, so a
    // device with neither shows its IDs and then its name.
    for (const std::string_view part :
         {ProtocolText(device.suggestion), inTable ? text::kInTheTable : std::string_view{}}) {
        if (!part.empty()) {
            line += kGap;
            line += part;
        }
    }
    // An empty name adds nothing, so the line never ends in a bare gap.
    if (const std::string name = devices::DeviceName(device); !name.empty()) {
        line += kGap;
        line += name;
    }
    return line;
}

std::string DeviceNote(const AttachedDevice& device, bool inTable) {
    std::string note;
    // A reason wins: the suggested protocol is named only when there is no reason against one.
    if (const auto reason = device.suggestion.Reason()) {
        note = WhyNoSuggestion(*reason);
    } else {
        note = std::string(text::kSuggestedProtocol) +
               std::string(ProtocolText(device.suggestion)) + ".";
    }
    note += ' ';
    // A device already in the table has its entry selected by OK. Otherwise OK fills every field
    // when a protocol is suggested, and only the IDs when none is.
    if (inTable) {
        note += text::kOkSelectsEntry;
    } else {
        note += device.suggestion.Choice() ? text::kOkFillsAll : text::kOkFillsIds;
    }
    return note;
}

CDevicePickerDlg::CDevicePickerDlg(devices::DeviceSource source, InTableCheck inTable,
                                   CWnd* pParent)
    : CDialog(*FindDialog(IDD_DEVICE_PICKER), pParent),
      m_source(std::move(source)),
      m_inTable(std::move(inTable)) {}

CDevicePickerDlg::~CDevicePickerDlg() = default;

const MessageMap* CDevicePickerDlg::GetThisMessageMap() {
    static constexpr MessageMapEntry entries[] = {
        OnClicked<&CDevicePickerDlg::OnRefresh>(IDC_REFRESH),
        OnSelChange<&CDevicePickerDlg::OnSelchangeDeviceList>(IDC_DEVICE_LIST),
    };
    static const MessageMap map{CDialog::GetThisMessageMap(), entries};
    return &map;
}

bool CDevicePickerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Cleared at each opening, so GetChosenDevice reports only an OK from this run.
    m_chosen.reset();
    FillList();
    return true;
}

bool CDevicePickerDlg::IsInTable(const AttachedDevice& device) const {
    // With no check given, every device counts as not in the table.
    return m_inTable && m_inTable(device.vid, device.pid);
}

const AttachedDevice* CDevicePickerDlg::SelectedDevice() {
    auto* list = GetDlgItemAs<CListBox>(IDC_DEVICE_LIST);
    const int selected = list->GetCurSel();
    if (selected < 0) {
        return nullptr;
    }
    // The item data is the index into m_devices that FillList stored. The bound check turns an
    // index that no longer fits into null rather than an out-of-range access.
    const auto index = static_cast<std::size_t>(list->GetItemData(selected));
    return index < m_devices.size() ? &m_devices[index] : nullptr;
}

void CDevicePickerDlg::FillList() {
    // A copy is taken because the pointer into m_devices dangles once the new listing is moved in.
    std::optional<AttachedDevice> kept;
    if (const AttachedDevice* selected = SelectedDevice()) {
        kept = *selected;
    }
    devices::DeviceListing listing = devices::ListNamedDevices(m_source);
    m_devices = std::move(listing.devices);
    m_failure = std::move(listing.failure);

    auto* list = GetDlgItemAs<CListBox>(IDC_DEVICE_LIST);
    list->ResetContent();
    // The first device is selected by default. If the kept device is found again, its new position
    // replaces this. An empty list gives -1, which clears the selection.
    int select = m_devices.empty() ? -1 : 0;
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        const AttachedDevice& device = m_devices[i];
        const int at = list->AddString(DeviceLine(device, IsInTable(device)));
        list->SetItemData(at, static_cast<std::intptr_t>(i));
        // The location is compared as well as the IDs, so of two devices with the same VID and PID
        // in different ports, the one that was selected stays selected.
        if (kept && device.vid == kept->vid && device.pid == kept->pid &&
            device.location == kept->location) {
            select = at;
        }
    }
    list->SetCurSel(select);
    // Without a device OK has nothing to take.
    GetDlgItem(IDOK)->EnableWindow(select >= 0);
    // Called after SetCurSel because ShowNote reads the list's current selection.
    ShowNote();
}

void CDevicePickerDlg::ShowNote() {
    const AttachedDevice* device = SelectedDevice();
    std::string note;
    // The selected device comes first, then a listing failure, then an empty list. Otherwise the
    // note is cleared.
    if (device != nullptr) {
        note = DeviceNote(*device, IsInTable(*device));
    } else if (m_failure) {
        note = DevicesUnreadable(*m_failure);
    } else if (m_devices.empty()) {
        note = text::kNoDeviceAttached;
    }
    GetDlgItem(IDC_DEVICE_NOTE)->SetWindowText(note);
}

void CDevicePickerDlg::OnRefresh() {
    FillList();
}

void CDevicePickerDlg::OnSelchangeDeviceList() {
    ShowNote();
}

void CDevicePickerDlg::OnOK() {
    const AttachedDevice* device = SelectedDevice();
    // Without a selection the dialog stays open and m_chosen stays empty.
    if (device == nullptr) {
        return;
    }
    // A copy is kept, so the result outlives the next refill of m_devices.
    m_chosen = *device;
    CDialog::OnOK();
}

}  // namespace morvex::ui

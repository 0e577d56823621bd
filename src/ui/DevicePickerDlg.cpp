// The attached-device picker: lists what the device source gives, explains the selection,
// and hands the chosen device back to the setup dialog. It changes no table itself.
#include "ui/DevicePickerDlg.h"

#include <memory>
#include <utility>

#include "Resources.h"
#include "devices/DeviceList.h"
#include "devices/UsbIds.h"
#include "editor/EntryEditor.h"
#include "image/FileSystem.h"

namespace morvex::ui {
namespace {

using namespace fw;
using namespace res;
using devices::AttachedDevice;

constexpr std::string_view kGap = "  ";

std::string_view ProtocolText(devices::ProtocolSuggestion suggestion) {
    return suggestion.choice ? ProtocolItems()[static_cast<std::size_t>(*suggestion.choice)]
                             : std::string_view{};
}

// The folder of the program, as bytes in the system's encoding like every file name here
// (both separators count, as they do on Windows); empty when the path names no folder.
std::string ProgramFolder(const std::string& executablePath) {
    const std::size_t separator = executablePath.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : executablePath.substr(0, separator);
}

}  // namespace

DeviceSource SystemDeviceSource(const std::string& executablePath) {
    auto names = std::make_shared<devices::UsbNames>(
        devices::UsbIdsSearchPath(ProgramFolder(executablePath)));
    return [names] {
        std::vector<AttachedDevice> found = devices::ListAttachedDevices();
        devices::AddNames(found, *names);
        return found;
    };
}

std::string DeviceLine(const AttachedDevice& device, bool inTable) {
    std::string line = "VID_" + FormatHex16(device.vid) + "&PID_" + FormatHex16(device.pid);
    if (const std::string name = devices::DeviceName(device); !name.empty()) {
        line += kGap;
        line += name;
    }
    if (const std::string_view protocol = ProtocolText(device.suggestion); !protocol.empty()) {
        line += kGap;
        line += protocol;
    }
    if (inTable) {
        line += kGap;
        line += text::kInTheTable;
    }
    return line;
}

std::string DeviceNote(const AttachedDevice& device, bool inTable) {
    std::string note;
    if (device.suggestion.choice) {
        note = std::string(text::kSuggestedProtocol) +
               std::string(ProtocolText(device.suggestion)) + ".";
    } else {
        note = WhyNoSuggestion(device.suggestion.reason);
    }
    note += ' ';
    if (inTable) {
        note += text::kOkSelectsEntry;
    } else {
        note += device.suggestion.choice ? text::kOkFillsAll : text::kOkFillsIds;
    }
    return note;
}

CDevicePickerDlg::CDevicePickerDlg(DeviceSource source, InTableCheck inTable, CWnd* pParent)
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
    m_chosen.reset();
    FillList();
    return true;
}

bool CDevicePickerDlg::IsInTable(const AttachedDevice& device) const {
    return m_inTable && m_inTable(device.vid, device.pid);
}

const AttachedDevice* CDevicePickerDlg::SelectedDevice() {
    auto* list = GetDlgItemAs<CListBox>(IDC_DEVICE_LIST);
    const int selected = list->GetCurSel();
    if (selected < 0) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(list->GetItemData(selected));
    return index < m_devices.size() ? &m_devices[index] : nullptr;
}

void CDevicePickerDlg::FillList() {
    std::optional<AttachedDevice> kept;
    if (const AttachedDevice* selected = SelectedDevice()) {
        kept = *selected;
    }
    m_devices = m_source ? m_source() : std::vector<AttachedDevice>{};

    auto* list = GetDlgItemAs<CListBox>(IDC_DEVICE_LIST);
    list->ResetContent();
    int select = m_devices.empty() ? -1 : 0;
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        const AttachedDevice& device = m_devices[i];
        const int at = list->AddString(DeviceLine(device, IsInTable(device)));
        list->SetItemData(at, static_cast<std::intptr_t>(i));
        if (kept && device.vid == kept->vid && device.pid == kept->pid &&
            device.location == kept->location) {
            select = at;
        }
    }
    list->SetCurSel(select);
    // Without a device OK has nothing to take.
    GetDlgItem(IDOK)->EnableWindow(select >= 0);
    ShowNote();
}

void CDevicePickerDlg::ShowNote() {
    const AttachedDevice* device = SelectedDevice();
    std::string note;
    if (device != nullptr) {
        note = DeviceNote(*device, IsInTable(*device));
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
    if (device == nullptr) {
        return;
    }
    m_chosen = *device;
    CDialog::OnOK();
}

}  // namespace morvex::ui

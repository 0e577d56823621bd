// The Windows device list: every present node of the USB enumerator through SetupAPI and the
// configuration manager, calls Windows XP already has.
#include <windows.h>
// windows.h first: the SetupAPI headers need its types.
#include <cfgmgr32.h>
#include <setupapi.h>

#include <memory>
#include <string>

#include "devices/DeviceList.h"
#include "devices/WindowsDeviceIds.h"
#include "platform/Paths.h"
#include "platform/WideText.h"

namespace morvex::devices {
namespace {

// IDs and locations are ASCII; anything else cannot match an ID and shows as '?'.
std::string Narrow(const wchar_t* text, std::size_t length) {
    std::string result;
    result.reserve(length);
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) {
        result.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return result;
}

// A registry property as its strings: one for REG_SZ, each of a REG_MULTI_SZ.
std::vector<std::string> Property(HDEVINFO set, SP_DEVINFO_DATA& node, DWORD property) {
    DWORD type = 0;
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &node, property, &type, nullptr, 0, &size);
    if (size == 0 || (type != REG_SZ && type != REG_MULTI_SZ)) {
        return {};
    }
    // Room for two terminators the property may lack.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, 0);
    if (!SetupDiGetDeviceRegistryPropertyW(set, &node, property, &type,
                                           reinterpret_cast<BYTE*>(buffer.data()), size, nullptr)) {
        return {};
    }
    std::vector<std::string> strings;
    std::size_t at = 0;
    while (at < buffer.size() && buffer[at] != 0) {
        std::size_t end = at;
        while (end < buffer.size() && buffer[end] != 0) {
            ++end;
        }
        strings.push_back(Narrow(buffer.data() + at, end - at));
        if (type == REG_SZ) {
            break;
        }
        at = end + 1;
    }
    return strings;
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& node) {
    wchar_t buffer[MAX_DEVICE_ID_LEN + 1] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &node, buffer, MAX_DEVICE_ID_LEN + 1, nullptr)) {
        return {};
    }
    return Narrow(buffer, MAX_DEVICE_ID_LEN);
}

std::string ParentInstanceId(DEVINST node) {
    DEVINST parent = 0;
    wchar_t buffer[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS ||
        CM_Get_Device_IDW(parent, buffer, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) {
        return {};
    }
    return Narrow(buffer, MAX_DEVICE_ID_LEN);
}

// The system's words for `code` in UTF-8, as the dialog and morvex-cli take text, without the
// line end the system adds; its number when it has none.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        length > 0 && text != nullptr
            ? platform::FromUtf16(std::wstring_view(text, length), platform::CodePage::utf8)
            : std::string();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

struct DeviceSetCloser {
    void operator()(HDEVINFO set) const { SetupDiDestroyDeviceInfoList(set); }
};

}  // namespace

DeviceListing ListAttachedDevices() {
    DeviceListing listing;
    try {
        // Every class, not only disks: a stick whose driver is missing, or a composite
        // device's interface nodes, are in no disk class.
        const HDEVINFO set =
            SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE) {
            listing.failure = SystemMessage(::GetLastError());
            return listing;
        }
        std::unique_ptr<void, DeviceSetCloser> owner(set);
        std::vector<UsbDeviceNode> nodes;
        SP_DEVINFO_DATA node{};
        node.cbSize = sizeof node;
        for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &node); ++index) {
            UsbDeviceNode entry;
            entry.instanceId = InstanceId(set, node);
            entry.parentInstanceId = ParentInstanceId(node.DevInst);
            entry.hardwareIds = Property(set, node, SPDRP_HARDWAREID);
            entry.compatibleIds = Property(set, node, SPDRP_COMPATIBLEIDS);
            const auto location = Property(set, node, SPDRP_LOCATION_INFORMATION);
            if (!location.empty()) {
                entry.location = location.front();
            }
            nodes.push_back(std::move(entry));
        }
        listing.devices = MergeDeviceNodes(nodes);
    } catch (...) {
        // Out of memory: the devices not merged yet are not listed.
    }
    return listing;
}

std::vector<std::string> UsbIdsSearchPath(const std::string& programFolder) {
    // Windows has no shared copy: the bundle puts one beside the program.
    return {platform::InFolder(programFolder, "usb.ids")};
}

}  // namespace morvex::devices

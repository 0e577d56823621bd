// Names from usb.ids for listed devices.
#include "devices/DeviceList.h"

namespace morvex::devices {

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string DeviceName(const AttachedDevice& device) {
    const auto firstKnown = [](const std::optional<std::string>& preferred,
                               const std::optional<std::string>& fallback) {
        std::string name = preferred ? Printable(*preferred) : std::string();
        return name.empty() && fallback ? Printable(*fallback) : name;
    };
    const std::string vendor = firstKnown(device.vendorName, device.manufacturer);
    const std::string product = firstKnown(device.productName, device.product);
    return vendor + (!vendor.empty() && !product.empty() ? " " : "") + product;
}

std::vector<UsbDeviceIds> IdsOf(const std::vector<AttachedDevice>& devices) {
    std::vector<UsbDeviceIds> ids;
    ids.reserve(devices.size());
    for (const auto& device : devices) {
        ids.push_back({device.vid, device.pid});
    }
    return ids;
}

void AddNames(std::vector<AttachedDevice>& devices, const UsbNames& names) {
    try {
        for (auto& device : devices) {
            if (const auto vendor = names.VendorName(device.vid)) {
                device.vendorName = std::string(*vendor);
            }
            if (const auto product = names.ProductName(device.vid, device.pid)) {
                device.productName = std::string(*product);
            }
        }
    } catch (...) {
        // Out of memory: the names not copied stay unknown.
    }
}

}  // namespace morvex::devices

// Names from usb.ids for listed devices.
#include "devices/DeviceList.h"

namespace morvex::devices {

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

// Names from usb.ids for listed devices, and how a line shows them.
#include "devices/DeviceList.h"

#include "platform/Paths.h"

namespace morvex::devices {

// Bytes 00-1F and 7F become spaces while bytes from 80 up are kept, so UTF-8 names pass through;
// for example "\tAcme Disk\n" becomes " Acme Disk " and then "Acme Disk".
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
    // Cannot be npos here, since `first` found a non-space, so the length is always at least one.
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string DisplayName(std::string_view vendor, std::string_view product) {
    const std::string vendorText = Printable(vendor);
    if (vendorText.empty()) {
        return {};
    }
    const std::string productText = Printable(product);
    return productText.empty() ? vendorText : vendorText + " " + productText;
}

std::string DeviceName(const AttachedDevice& device) {
    // usb.ids' name where it has a printable one, else the device's own.
    const auto firstKnown = [](const std::optional<std::string>& preferred,
                               const std::optional<std::string>& fallback) -> std::string_view {
        // Tests the printable form, so a usb.ids name made only of control characters or blanks
        // falls back to the device's own string; the raw text is returned and DisplayName cleans
        // it.
        if (preferred && !Printable(*preferred).empty()) {
            return *preferred;
        }
        return fallback ? std::string_view(*fallback) : std::string_view();
    };
    return DisplayName(firstKnown(device.vendorName, device.manufacturer),
                       firstKnown(device.productName, device.product));
}

DeviceSource SystemDeviceSource(const std::string& programPath) {
    return DeviceSource{ListAttachedDevices, UsbIdsSearchPath(platform::FolderOf(programPath))};
}

DeviceListing ListNamedDevices(const DeviceSource& source) {
    // A source without a list function gives an empty listing with no failure.
    DeviceListing listing = source.list ? source.list() : DeviceListing{};
    // usb.ids is opened only for a successful, non-empty listing, and only the listed devices' ids
    // are asked for.
    if (!listing.failure && !listing.devices.empty()) {
        try {
            const UsbNames names(source.usbIds, IdsOf(listing.devices));
            AddNames(listing.devices, names);
        } catch (...) {
            // Out of memory: the devices are listed without names.
        }
    }
    return listing;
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
            // Where usb.ids has no name, the field keeps whatever it held before.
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

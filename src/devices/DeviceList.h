// Lists the USB mass-storage devices attached now (sysfs on Linux, SetupAPI on Windows), and
// names them from usb.ids.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/AttachedDevice.h"
#include "devices/UsbIds.h"

namespace morvex::devices {

// What asking the system for its devices gave: the devices, or that it could not be asked.
struct DeviceListing {
    // Empty when the system was asked: no device attached is then a true answer.
    std::optional<std::string> failure;  // why it could not be asked, in the system's words
    std::vector<AttachedDevice> devices;
};

// Devices with a mass-storage interface (class 08) in their active configuration, in the
// order of their location. A device whose details the system does not tell is left out or
// has fewer fields; only a system that cannot be asked at all is a failure.
DeviceListing ListAttachedDevices();

// Where devices are listed from and where their names are looked up: the system's, or a
// test's own.
struct DeviceSource {
    std::function<DeviceListing()> list;
    // Where usb.ids is looked for, first found wins; read only when a device is listed.
    std::vector<std::string> usbIds;
};

// The running system's devices and the usb.ids it has (on Windows the copy beside the
// program at `programPath`).
DeviceSource SystemDeviceSource(const std::string& programPath);

// What `source` lists, each device with its names from the first usb.ids found: only the
// names of the listed devices are read.
DeviceListing ListNamedDevices(const DeviceSource& source);

// Each device's ids, in the same order: the names to ask usb.ids for.
std::vector<UsbDeviceIds> IdsOf(const std::vector<AttachedDevice>& devices);

// `text` fit for one line of a terminal or a list: control characters (a device's strings are
// its own to choose) become spaces, and blanks at either end go; empty when nothing is left.
std::string Printable(std::string_view text);

// "Vendor Product" as every line that names a device shows it, each part made printable.
// A product without a vendor is not shown, as it would read as the vendor's name; empty
// when there is no vendor.
std::string DisplayName(std::string_view vendor, std::string_view product);

// The device's vendor and product as DisplayName shows them: the usb.ids names, else its
// own strings.
std::string DeviceName(const AttachedDevice& device);

// Fills each device's vendorName and productName from `names` (left unknown where it has none).
void AddNames(std::vector<AttachedDevice>& devices, const UsbNames& names);

}  // namespace morvex::devices

// Lists the USB mass-storage devices attached now: sysfs on Linux, SetupAPI on Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devices/AttachedDevice.h"
#include "devices/UsbIds.h"

namespace morvex::devices {

// Devices with a mass-storage interface (class 08) in their active configuration, in the
// order of their location. Anything the system does not tell gives fewer devices or fields,
// never an error.
std::vector<AttachedDevice> ListAttachedDevices();

// Each device's ids, in the same order: the names to ask usb.ids for.
std::vector<UsbDeviceIds> IdsOf(const std::vector<AttachedDevice>& devices);

// `text` fit for one line of a terminal or a list: control characters (a device's strings are
// its own to choose) become spaces, and blanks at either end go; empty when nothing is left.
std::string Printable(std::string_view text);

// The device's vendor and product as one line shows them: the usb.ids names, else its own
// strings; empty when it has neither.
std::string DeviceName(const AttachedDevice& device);

// Fills each device's vendorName and productName from `names` (left unknown where it has none).
void AddNames(std::vector<AttachedDevice>& devices, const UsbNames& names);

}  // namespace morvex::devices

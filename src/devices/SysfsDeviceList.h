// The Linux device list read from a sysfs tree under any root, so tests can lay out their own.
#pragma once

#include <filesystem>
#include <vector>

#include "devices/DeviceList.h"

namespace morvex::devices {

// The devices ListAttachedDevices gives, read from the sysfs tree under `root` ("/sys" on a
// running system). A tree without a bus folder, or whose device folder cannot be read, is a
// failure; a system without USB (a bus folder but no usb in it) has no devices.
DeviceListing ListSysfsDevices(const std::filesystem::path& root);

}  // namespace morvex::devices

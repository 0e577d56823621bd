// The Linux device list read from a sysfs tree under any root, so tests can lay out their own.
#pragma once

#include <filesystem>
#include <vector>

#include "devices/AttachedDevice.h"

namespace morvex::devices {

// The devices ListAttachedDevices gives, read from the sysfs tree under `root` ("/sys" on a
// running system).
std::vector<AttachedDevice> ListSysfsDevices(const std::filesystem::path& root);

}  // namespace morvex::devices

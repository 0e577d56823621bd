// Where morvex-cli learns which USB devices are attached and what their IDs are called.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devices/AttachedDevice.h"

namespace morvex::cli {

struct DeviceSource {
    // The attached mass-storage devices, without names.
    std::function<std::vector<devices::AttachedDevice>()> list;
    // Where usb.ids is looked for, first found wins; read only when a name is asked for.
    std::vector<std::string> usbIds;
};

// The running system's devices, and the usb.ids its device layer looks for (on Windows the
// copy beside the program at `executablePath`).
DeviceSource SystemDeviceSource(const std::string& executablePath);

// The devices `source` lists, with the names its usb.ids gives.
std::vector<devices::AttachedDevice> NamedDevices(const DeviceSource& source);

}  // namespace morvex::cli

// How morvex-cli finds the attached device that add --device names.
#pragma once

#include <string>

#include "cli/Console.h"
#include "devices/DeviceList.h"

namespace morvex::cli {

// "VID:PID", each one to four hexadecimal digits of either case: empty when `text` is one,
// else why not (for the option's check).
std::string CheckDeviceIds(const std::string& text);

// The attached device with the IDs `ids` (CheckDeviceIds has admitted them) in `found`, and
// kExitSuccess; else the status of the message shown. Of two devices of one model, the first
// with a suggestion speaks for both.
int FindAttachedDevice(const std::string& ids, const devices::DeviceSource& source,
                       Console& console, devices::AttachedDevice& found);

}  // namespace morvex::cli

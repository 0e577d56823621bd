// The system's device source.
#include "cli/DeviceSource.h"

#include "devices/DeviceList.h"
#include "devices/UsbIds.h"

namespace morvex::cli {

DeviceSource SystemDeviceSource(const std::string& executablePath) {
    // Both separators count, as they do on Windows; no separator means no folder.
    const std::size_t separator = executablePath.find_last_of("/\\");
    const std::string folder =
        separator == std::string::npos ? std::string() : executablePath.substr(0, separator);
    return DeviceSource{devices::ListAttachedDevices, devices::UsbIdsSearchPath(folder)};
}

}  // namespace morvex::cli

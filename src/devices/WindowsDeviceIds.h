// What Windows' USB device nodes say about a device: their hardware and compatible IDs
// parsed, and per-interface child nodes merged into their device. Platform-free, so the
// rules are tested everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/AttachedDevice.h"

namespace morvex::devices {

// USB\VID_0781&PID_5567&REV_0100; a composite device's interface node adds &MI_01.
struct HardwareId {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::optional<std::uint8_t> interfaceNumber;

    bool operator==(const HardwareId&) const = default;
};

// USB\Class_08&SubClass_06&Prot_50.
struct CompatibleId {
    std::uint8_t interfaceClass = 0;
    std::uint8_t subclass = 0;
    std::uint8_t protocol = 0;

    bool operator==(const CompatibleId&) const = default;
};

// Both compare without regard to case (Wine writes Class_ff) and accept the fields in any
// order; anything else, or a field without its exact number of hex digits, gives nothing.
std::optional<HardwareId> ParseHardwareId(std::string_view id);
std::optional<CompatibleId> ParseCompatibleId(std::string_view id);

// One device node of the USB enumerator, its strings as SetupAPI gives them (ASCII).
struct UsbDeviceNode {
    std::string instanceId;
    std::string parentInstanceId;
    std::vector<std::string> hardwareIds;
    std::vector<std::string> compatibleIds;
    std::string location;
};

// The mass-storage devices among `nodes`: a single-interface device carries its interface's
// class on its own node (interface 0); a composite device has a child node per interface,
// merged into the parent node it names, else into the device with its VID and PID. Windows
// reports only the current alternate setting, given as alternate 0.
std::vector<AttachedDevice> MergeDeviceNodes(const std::vector<UsbDeviceNode>& nodes);

}  // namespace morvex::devices

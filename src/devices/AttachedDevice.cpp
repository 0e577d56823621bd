// The USB descriptor walk and the protocol suggestion.
#include "devices/AttachedDevice.h"

#include <algorithm>

namespace morvex::devices {
namespace {

constexpr std::uint8_t kConfigurationType = 0x02;
constexpr std::uint8_t kInterfaceType = 0x04;
constexpr std::size_t kConfigurationSize = 9;
constexpr std::size_t kInterfaceSize = 9;

constexpr std::uint8_t kProtocolCbi = 0x00;
constexpr std::uint8_t kProtocolCb = 0x01;
constexpr std::uint8_t kProtocolBulkOnly = 0x50;
constexpr std::uint8_t kProtocolUas = 0x62;
constexpr std::uint8_t kProtocolVendor = 0xFF;

}  // namespace

std::vector<UsbInterface> ParseActiveInterfaces(std::span<const std::uint8_t> bytes,
                                                std::uint8_t configurationValue) {
    std::vector<UsbInterface> interfaces;
    if (configurationValue == 0) {
        return interfaces;
    }
    std::size_t pos = 0;
    // Each step advances by at least two bytes (a length under 2 ends the walk), so the loop
    // ends on any input.
    while (bytes.size() - pos >= 2) {
        const std::size_t length = bytes[pos];
        if (length < 2 || length > bytes.size() - pos) {
            break;
        }
        if (bytes[pos + 1] != kConfigurationType || length < kConfigurationSize) {
            pos += length;
            continue;
        }
        // A configuration spans wTotalLength bytes (its own descriptor included); the bytes
        // present bound it, and so does the next configuration, wherever a shorter total
        // would put it.
        const std::size_t total = std::max<std::size_t>(
            length, static_cast<std::size_t>(bytes[pos + 2] | bytes[pos + 3] << 8));
        std::size_t end = pos + std::min(total, bytes.size() - pos);
        const bool active = bytes[pos + 5] == configurationValue;
        pos += length;
        while (end - pos >= 2) {
            const std::size_t inner = bytes[pos];
            if (inner < 2 || inner > end - pos) {
                break;
            }
            if (bytes[pos + 1] == kConfigurationType) {
                end = pos;
                break;
            }
            if (active && bytes[pos + 1] == kInterfaceType && inner >= kInterfaceSize) {
                interfaces.push_back(UsbInterface{bytes[pos + 2], bytes[pos + 3], bytes[pos + 5],
                                                  bytes[pos + 6], bytes[pos + 7]});
            }
            pos += inner;
        }
        pos = end;
        if (active) {
            // Value is unique per device; a second configuration claiming it is not the one
            // the device runs.
            break;
        }
    }
    return interfaces;
}

bool HasMassStorageInterface(std::span<const UsbInterface> interfaces) {
    return std::any_of(interfaces.begin(), interfaces.end(),
                       [](const UsbInterface& i) { return i.interfaceClass == kMassStorageClass; });
}

ProtocolSuggestion SuggestProtocol(std::span<const UsbInterface> interfaces) {
    // Only mass-storage interfaces count: a keyboard's boot protocol 01h is no CB.
    const auto offers = [&](std::uint8_t protocol) {
        return std::any_of(interfaces.begin(), interfaces.end(), [&](const UsbInterface& i) {
            return i.interfaceClass == kMassStorageClass && i.protocol == protocol;
        });
    };
    if (!HasMassStorageInterface(interfaces)) {
        return NoSuggestion::noMassStorage;
    }
    if (offers(kProtocolBulkOnly)) {
        return ProtocolChoice::bulkOnly;
    }
    if (offers(kProtocolCbi)) {
        return ProtocolChoice::cbi;
    }
    if (offers(kProtocolCb)) {
        return ProtocolChoice::cbNonInterrupt;
    }
    if (offers(kProtocolUas)) {
        return NoSuggestion::uasOnly;
    }
    if (offers(kProtocolVendor)) {
        return NoSuggestion::vendorSpecific;
    }
    return NoSuggestion::unknownProtocol;
}

}  // namespace morvex::devices

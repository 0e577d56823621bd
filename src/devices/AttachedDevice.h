// An attached USB mass-storage device as the lister sees it, and the protocol it suggests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image/EntryTable.h"

namespace morvex::devices {

inline constexpr std::uint8_t kMassStorageClass = 0x08;

// One alternate setting of one interface, as its interface descriptor states it.
struct UsbInterface {
    std::uint8_t number = 0;
    std::uint8_t alternate = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t subclass = 0;
    std::uint8_t protocol = 0;

    bool operator==(const UsbInterface&) const = default;
};

// Every alternate setting of every interface of the configuration whose bConfigurationValue
// is `configurationValue`, in the order of `descriptors`: the device descriptor followed by
// every configuration with its interfaces and endpoints, as a device reports them. Each length
// is checked against the bytes present; what does not fit ends the walk, so a truncated or
// hostile input gives fewer interfaces. Value 0 (unconfigured) gives none.
std::vector<UsbInterface> ParseActiveInterfaces(std::span<const std::uint8_t> descriptors,
                                                std::uint8_t configurationValue);

// Why there is no suggestion, for the user who then chooses.
enum class NoSuggestion {
    noMassStorage,    // no interface of class 08
    uasOnly,          // only USB Attached SCSI (62h), which the driver does not speak
    vendorSpecific,   // protocol FFh: the vendor's own
    unknownProtocol,  // a protocol none of the choices speaks
};

// A protocol to suggest, or the reason there is none: never both.
class ProtocolSuggestion {
  public:
    constexpr ProtocolSuggestion(NoSuggestion reason = NoSuggestion::noMassStorage)
        : m_value(reason) {}
    constexpr ProtocolSuggestion(ProtocolChoice choice) : m_value(choice) {}

    constexpr std::optional<ProtocolChoice> Choice() const {
        const auto* choice = std::get_if<ProtocolChoice>(&m_value);
        return choice != nullptr ? std::optional(*choice) : std::nullopt;
    }
    // Set exactly when Choice() is not.
    constexpr std::optional<NoSuggestion> Reason() const {
        const auto* reason = std::get_if<NoSuggestion>(&m_value);
        return reason != nullptr ? std::optional(*reason) : std::nullopt;
    }

    bool operator==(const ProtocolSuggestion&) const = default;

  private:
    std::variant<NoSuggestion, ProtocolChoice> m_value;
};

// From the mass-storage interfaces' protocols over every alternate setting: Bulk-Only (50h)
// first, then CBI (00h), then CB without interrupt (01h). No descriptor tells the firmware
// download or initializer variants apart, so those are never suggested.
ProtocolSuggestion SuggestProtocol(std::span<const UsbInterface> interfaces);

struct AttachedDevice {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    // Where it is attached: bus and port path on Linux ("1-1.2"), the location Windows
    // reports there.
    std::string location;
    // The device's own strings and the names usb.ids gives; each may be unknown.
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> vendorName;
    std::optional<std::string> productName;
    std::vector<UsbInterface> interfaces;
    ProtocolSuggestion suggestion;
};

bool HasMassStorageInterface(std::span<const UsbInterface> interfaces);

}  // namespace morvex::devices

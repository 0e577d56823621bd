// The texts of the attached-device picker: its menu item, device lines and explanations.
#pragma once

#include <string>
#include <string_view>

#include "devices/AttachedDevice.h"

namespace morvex::res::text {

// Marks a device line whose VID and PID an entry of the loaded table already has.
inline constexpr std::string_view kInTheTable = "(in the table)";

// The explanation under the list: no device at all, the devices could not be asked for, or one
// sentence on the protocol and one on what OK does with the selected device.
inline constexpr std::string_view kNoDeviceAttached = "No USB mass-storage device is attached.";
inline constexpr std::string_view kDevicesUnreadable = "The attached devices could not be read: ";
inline constexpr std::string_view kSuggestedProtocol = "Suggested protocol: ";
inline constexpr std::string_view kNoSuggestionUasOnly =
    "No protocol to suggest: the device speaks only UAS (USB Attached SCSI), which the driver "
    "does not.";
inline constexpr std::string_view kNoSuggestionVendorSpecific =
    "No protocol to suggest: the device uses its vendor's own protocol.";
inline constexpr std::string_view kNoSuggestionUnknownProtocol =
    "No protocol to suggest: the device states a protocol the driver does not know.";
inline constexpr std::string_view kNoSuggestionNoMassStorage =
    "No protocol to suggest: the device has no mass-storage interface.";
inline constexpr std::string_view kOkSelectsEntry = "OK selects its entry in the table.";
inline constexpr std::string_view kOkFillsAll =
    "OK fills in its VID, PID and protocol; Add puts it in the table.";
inline constexpr std::string_view kOkFillsIds =
    "OK fills in its VID and PID; choose the protocol yourself.";

}  // namespace morvex::res::text

namespace morvex::res {

// Why there is no protocol to suggest, as the picker and morvex-cli devices say it.
inline std::string_view WhyNoSuggestion(devices::NoSuggestion reason) {
    switch (reason) {
        case devices::NoSuggestion::uasOnly:
            return text::kNoSuggestionUasOnly;
        case devices::NoSuggestion::vendorSpecific:
            return text::kNoSuggestionVendorSpecific;
        case devices::NoSuggestion::unknownProtocol:
            return text::kNoSuggestionUnknownProtocol;
        case devices::NoSuggestion::noMassStorage:
            break;
    }
    return text::kNoSuggestionNoMassStorage;
}

// That the system could not be asked for its devices, and why, in its words: one sentence.
inline std::string DevicesUnreadable(std::string_view why) {
    std::string sentence(text::kDevicesUnreadable);
    sentence += why;
    sentence += '.';
    return sentence;
}

}  // namespace morvex::res

// The attached device add --device names, looked up among the listed ones.
#include "cli/DeviceLookup.h"

#include <algorithm>
#include <string_view>

#include "DevicePickerTexts.h"
#include "cli/Messages.h"
#include "editor/EntryEditor.h"
#include "platform/HexDigit.h"

namespace morvex::cli {
namespace {

// The dialog's VID and PID edits hold no more than this.
constexpr std::size_t kHexFieldLimit = 4;

// True only for one to four characters that HexDigitValue accepts (a negative value means not a
// digit): "0781" passes, while "" and "12345" fail.
bool IsHexField(std::string_view part) {
    return !part.empty() && part.size() <= kHexFieldLimit &&
           std::all_of(part.begin(), part.end(),
                       [](char c) { return platform::HexDigitValue(c) >= 0; });
}

}  // namespace

std::string CheckDeviceIds(const std::string& text) {
    const std::size_t colon = text.find(':');
    // The text splits at its first colon, so a second colon falls into the PID part and fails
    // there: "1:2:3" gives the PID "2:3".
    const bool valid = colon != std::string::npos &&
                       IsHexField(std::string_view(text).substr(0, colon)) &&
                       IsHexField(std::string_view(text).substr(colon + 1));
    return valid ? std::string() : "'" + text + "' is not VID:PID (e.g. 0781:5567)";
}

int FindAttachedDevice(const std::string& ids, const devices::DeviceSource& source,
                       Console& console, devices::AttachedDevice& found) {
    const std::size_t colon = ids.find(':');
    // The value_or(0) falls back only if ParseHex16 gives nothing; the header requires ids already
    // admitted by CheckDeviceIds.
    const std::uint16_t vid = ParseHex16(ids.substr(0, colon)).value_or(0);
    const std::uint16_t pid = ParseHex16(ids.substr(colon + 1)).value_or(0);
    const devices::DeviceListing listing = devices::ListNamedDevices(source);
    if (listing.failure) {
        // When the listing cannot be read, this refuses before any match is tried and leaves found
        // untouched.
        return console.Fail(kExitRefused, res::DevicesUnreadable(*listing.failure));
    }
    const auto& attached = listing.devices;
    const auto matches = [&](const devices::AttachedDevice& d) {
        return d.vid == vid && d.pid == pid;
    };
    // A match that carries a protocol suggestion wins; only when no match has one is the first
    // match by IDs alone taken.
    auto it = std::find_if(attached.begin(), attached.end(), [&](const auto& d) {
        return matches(d) && d.suggestion.Choice().has_value();
    });
    if (it == attached.end()) {
        it = std::find_if(attached.begin(), attached.end(), matches);
    }
    if (it == attached.end()) {
        return console.Fail(kExitRefused, message::NoSuchDevice(FormatDeviceIds(vid, pid)));
    }
    // found is written only on success.
    found = *it;
    return kExitSuccess;
}

}  // namespace morvex::cli

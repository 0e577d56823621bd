// The texts morvex-cli reports: the setup dialog's words for the same outcomes, and the few
// that only a command line needs.
#pragma once

#include <string>
#include <string_view>

#include "OutcomeTexts.h"

namespace morvex::cli::message {

// The dialog's message for a failed outcome, also where the command line finds the failure
// itself before the core could (a name that cannot be made absolute is a file that cannot be
// read, a VID longer than the field is invalid hex). Only for failures: success has none.
template <typename Outcome>
std::string_view Of(Outcome failure) {
    return res::MessageFor(failure).value();
}

// The dialog disables its apply button instead of saying this.
inline constexpr std::string_view kWriteProtected = "The entry is write-protected.";

// A DRIVER argument that reaches into a disk image, or names one to search.
inline constexpr std::string_view kNoDriverInImage =
    "No *.SYS file in the disk image holds a driver's table.";
inline constexpr std::string_view kVolumeOnDriverFile =
    "--volume picks a volume of a disk image; DRIVER is a driver file";
inline constexpr std::string_view kInsideDriverFile =
    "IMAGE::PATH names a file inside a disk image; IMAGE is a driver file, not an image";

// What became of a driver after a save of several changes failed.
inline constexpr std::string_view kPutBack =
    "The driver was put back as it was: nothing is applied.";
inline constexpr std::string_view kNotPutBack =
    "Putting the driver back failed too: it may hold part of the changes.";

// Standard output is where list, the dry runs and "report DRIVER -" deliver their result.
inline constexpr std::string_view kCannotWriteOutput = "Can not write to standard output.";

// add --device: no attached device has the IDs (named "VID_xxxx&PID_xxxx").
inline std::string NoSuchDevice(std::string_view ids) {
    return "add: no USB mass-storage device " + std::string(ids) + " is attached";
}

// add --device: the device suggests no protocol; `why` says why, as the picker does.
inline std::string NoSuggestedProtocol(std::string_view ids, std::string_view why) {
    return "add: " + std::string(ids) + ": " + std::string(why) + " Give --protocol.";
}

}  // namespace morvex::cli::message

// morvex-cli devices: the attached USB mass-storage devices, each with the add options that
// would put it in a table, as aligned text or as one JSON object.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "DevicePickerTexts.h"
#include "cli/Commands.h"
#include "cli/Messages.h"
#include "cli/Presentation.h"
#include "devices/DeviceList.h"
#include "editor/EntryEditor.h"

namespace morvex::cli {
namespace {

using devices::AttachedDevice;
using Json = nlohmann::ordered_json;

constexpr std::string_view kColumnGap = "  ";

Json TextOrNull(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

std::string FormatJson(const std::vector<AttachedDevice>& devices) {
    Json list = Json::array();
    for (const AttachedDevice& device : devices) {
        Json interfaces = Json::array();
        // Only the mass-storage interfaces: a composite device's keyboard has a subclass and a
        // protocol too, which would read as a storage protocol without its class beside it.
        for (const devices::UsbInterface& usb : device.interfaces) {
            if (usb.interfaceClass == devices::kMassStorageClass) {
                Json item;
                item["number"] = usb.number;
                item["alternate"] = usb.alternate;
                item["subclass"] = usb.subclass;
                item["protocol"] = usb.protocol;
                interfaces.push_back(std::move(item));
            }
        }
        Json item;
        item["vid"] = FormatHex16(device.vid);
        item["pid"] = FormatHex16(device.pid);
        item["location"] = device.location;
        item["manufacturer"] = TextOrNull(device.manufacturer);
        item["product"] = TextOrNull(device.product);
        item["vendorName"] = TextOrNull(device.vendorName);
        item["productName"] = TextOrNull(device.productName);
        item["interfaces"] = std::move(interfaces);
        const auto choice = device.suggestion.Choice();
        item["protocol"] = choice ? Json(std::string(NameOf(*choice))) : Json(nullptr);
        list.push_back(std::move(item));
    }
    Json document;
    document["devices"] = std::move(list);
    // A device's strings are its own to choose and need not be UTF-8; JSON must be.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// What the human line shows after the names: the add options, or why there are none.
std::string Suggestion(const AttachedDevice& device) {
    std::string text = "--vid " + FormatHex16(device.vid) + " --pid " + FormatHex16(device.pid);
    if (const auto reason = device.suggestion.Reason()) {
        return text + std::string(kColumnGap) + std::string(res::WhyNoSuggestion(*reason));
    }
    return text + " --protocol " + std::string(NameOf(*device.suggestion.Choice()));
}

std::string Padded(std::string text, std::size_t width) {
    text.append(width > text.size() ? width - text.size() : 0, ' ');
    return text;
}

std::string FormatText(const std::vector<AttachedDevice>& devices) {
    if (devices.empty()) {
        return std::string(res::text::kNoDeviceAttached) + "\n";
    }
    std::size_t locationWidth = 0;
    std::size_t nameWidth = 0;
    for (const AttachedDevice& device : devices) {
        locationWidth = std::max(locationWidth, devices::Printable(device.location).size());
        nameWidth = std::max(nameWidth, devices::DeviceName(device).size());
    }
    std::string text;
    for (const AttachedDevice& device : devices) {
        std::string line = Padded(devices::Printable(device.location), locationWidth);
        line += kColumnGap;
        line += FormatDeviceIds(device.vid, device.pid);
        line += kColumnGap;
        // No name column at all when no device has a name.
        if (nameWidth > 0) {
            line += Padded(devices::DeviceName(device), nameWidth);
            line += kColumnGap;
        }
        line += Suggestion(device);
        text += line + "\n";
    }
    return text;
}

}  // namespace

CLI::App* SetupDevices(CLI::App& app, DevicesOptions& options) {
    CLI::App* command = app.add_subcommand(
        "devices", "Show the attached USB mass-storage devices and the add options for each");
    command->footer(
        "Each line holds where the device is attached, VID_xxxx&PID_xxxx, its names (usb.ids, "
        "else its own strings) and the options of add, --protocol as its interface descriptor "
        "suggests; where there is no suggestion, the reason. With no device attached, one line "
        "says so; when the system cannot be asked for its devices, one line on the error stream "
        "says why, and the status is 1.");
    command->add_flag("--json", options.json,
                      "Print one JSON object: devices, each with vid, pid, location, "
                      "manufacturer, product, vendorName, productName, interfaces and protocol");
    return command;
}

int RunDevices(const DevicesOptions& options, Console& console,
               const devices::DeviceSource& source) {
    const devices::DeviceListing listing = devices::ListNamedDevices(source);
    if (listing.failure) {
        return console.Fail(kExitRefused, res::DevicesUnreadable(*listing.failure));
    }
    const std::vector<AttachedDevice>& found = listing.devices;
    if (!console.Print(options.json ? FormatJson(found) : FormatText(found))) {
        return console.Fail(kExitRefused, message::kCannotWriteOutput);
    }
    return kExitSuccess;
}

}  // namespace morvex::cli

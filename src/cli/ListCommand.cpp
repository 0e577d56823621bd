// morvex-cli list: the table's entries, as aligned text or as one JSON object.
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/DriverSession.h"
#include "cli/Messages.h"
#include "cli/Presentation.h"
#include "devices/UsbIds.h"
#include "editor/EntryEditor.h"
#include "image/FileSystem.h"

namespace morvex::cli {
namespace {

// Implements list. RunList loads the driver through DriverSession for looking only and, with
// --names, builds a usb.ids lookup limited to the table's VID/PID pairs. It then hands the image
// to FormatText or FormatJson. Both formatters read the same capacity, count and entries.
// FormatText leaves the entry lines to FormatEntryLines, while FormatJson builds one object per
// slot from 0 to GetCount() - 1. The names lookup is passed as a pointer that is null without
// --names, and that null is how each formatter knows to leave names out.
std::string FormatText(const DriverImage& image, const std::string& path,
                       const devices::UsbNames* names) {
    std::string text = "File:     " + path + "\n";
    text += "Capacity: " + std::to_string(image.GetCapacity()) + "\n";
    text += "Count:    " + std::to_string(image.GetCount()) + "\n";
    return text + FormatEntryLines(image, names);
}

// An unknown vendor or product becomes JSON null, so with --names both keys appear on every entry.
nlohmann::ordered_json NameOrNull(std::optional<std::string_view> name) {
    return name ? nlohmann::ordered_json(std::string(*name)) : nlohmann::ordered_json(nullptr);
}

std::string FormatJson(const DriverImage& image, const std::string& path,
                       const devices::UsbNames* names) {
    // ordered_json keeps the keys in the documented order, which is easier to read.
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    // Only slots below GetCount() are listed; GetCapacity() is reported but its unused slots are
    // not shown.
    for (int slot = 0; slot < image.GetCount(); ++slot) {
        const DeviceEntry entry = image.GetEntry(slot);
        nlohmann::ordered_json item;
        item["slot"] = slot;
        item["vid"] = FormatHex16(entry.vid);
        item["pid"] = FormatHex16(entry.pid);
        item["code"] = entry.code;
        // NameOf gives the kProtocolNames name of the decoded choice, or "unknown" when the code
        // matches none of them.
        item["protocol"] = NameOf(DecodeProtocol(entry.code));
        item["writeProtect"] = IsWriteProtected(entry.code);
        // Without --names the two name keys are left out entirely rather than set to null.
        if (names != nullptr) {
            item["vendorName"] = NameOrNull(names->VendorName(entry.vid));
            item["productName"] = NameOrNull(names->ProductName(entry.vid, entry.pid));
        }
        entries.push_back(std::move(item));
    }
    nlohmann::ordered_json document;
    document["file"] = path;
    document["tableOffset"] = image.GetTableOffset();
    document["capacity"] = image.GetCapacity();
    document["count"] = image.GetCount();
    document["entries"] = std::move(entries);
    // A path is bytes, not necessarily UTF-8; JSON must be. Bytes that are not UTF-8 become
    // U+FFFD rather than aborting the listing.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

CLI::App* SetupList(CLI::App& app, ListOptions& options) {
    CLI::App* command =
        app.add_subcommand("list", "Show the table: path, capacity, count, one line per entry");
    command->footer(
        "Each entry line holds the slot (the SLOT of update), VID_xxxx&PID_xxxx, the protocol "
        "label of the report and \"(Write Protected)\" where set.");
    // Shared with report, so list takes the same DRIVER argument and --volume option.
    AddDriverArgument(*command, options.driver, options.volume);
    command->add_flag("--json", options.json,
                      "Print one JSON object: file, tableOffset, capacity, count and entries "
                      "(slot, vid, pid, code, protocol, writeProtect)");
    command->add_flag("--names", options.names,
                      "Show each entry's vendor and product names from usb.ids after it (JSON: "
                      "vendorName and productName, null when unknown)");
    return command;
}

int RunList(const ListOptions& options, Console& console, FileSystem& files,
            const devices::DeviceSource& source) {
    DriverSession session(files);
    session.SetVolume(VolumeNumber(options.volume));
    // Access::look loads the driver for reading; any status other than kExitSuccess is returned
    // unchanged.
    if (const int status = session.Load(options.driver, Access::look, console);
        status != kExitSuccess) {
        return status;
    }
    // usb.ids is read only when names are asked for.
    std::optional<devices::UsbNames> names;
    if (options.names) {
        // Only the table's devices are named, so only their names are read.
        std::vector<devices::UsbDeviceIds> ids;
        // Every occupied slot adds its pair, duplicates included, so UsbNames gets exactly the IDs
        // the output will ask about.
        for (int slot = 0; slot < session.image().GetCount(); ++slot) {
            const DeviceEntry entry = session.image().GetEntry(slot);
            ids.push_back({entry.vid, entry.pid});
        }
        names.emplace(source.usbIds, std::move(ids));
    }
    // The pointer stays valid for both formatter calls because `names` outlives them in this
    // scope.
    const devices::UsbNames* const lookup = names ? &*names : nullptr;
    const std::string text = options.json ? FormatJson(session.image(), session.path(), lookup)
                                          : FormatText(session.image(), session.path(), lookup);
    // A failed write to standard output is the only failure after loading, and it ends the command
    // with kExitRefused.
    if (!console.Print(text)) {
        return console.Fail(kExitRefused, message::kCannotWriteOutput);
    }
    return kExitSuccess;
}

}  // namespace morvex::cli

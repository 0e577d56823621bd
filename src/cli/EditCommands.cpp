// morvex-cli add and update: one entry edited through the dialog's rules, then the held,
// verified save (or, with --dry-run, the bytes a save would change).
#include <algorithm>
#include <charconv>
#include <vector>

#include "DevicePickerTexts.h"
#include "cli/Commands.h"
#include "cli/DriverSession.h"
#include "cli/Messages.h"
#include "cli/Presentation.h"
#include "editor/EntryEditor.h"
#include "image/FileSystem.h"

namespace morvex::cli {
namespace {

// The dialog's VID and PID edits hold no more than this; ParseHex16 alone would quietly keep
// the last four digits of a longer text.
constexpr std::size_t kHexFieldLimit = 4;

constexpr const char* kHexHelp =
    "0 to 4 hexadecimal digits, either case; empty (\"\", or nothing after =) is 0000 and ab is "
    "00AB";

std::string ProtocolHelp(std::string_view what) {
    return std::string(what) +
           ": cbi, cbi-fw (CBI with F/W download), initializer, bulk (Bulk-Only) or cb "
           "(CB, non-interrupt endpoint); any case";
}

// `Target` is std::string where the option is required, std::optional<std::string> where not.
template <typename Target>
CLI::Option* AddProtocolOption(CLI::App& command, Target& target, std::string_view what) {
    return command.add_option("--protocol", target, ProtocolHelp(what))
        ->type_name("NAME")
        ->check(CLI::IsMember(ProtocolNameList(), CLI::ignore_case));
}

// The option's check has admitted only known names; anything else would be refused by Apply.
int ChoiceFor(std::string_view name) {
    const auto choice = ProtocolNamed(name);
    return choice ? static_cast<int>(*choice) : static_cast<int>(ProtocolChoice::ignore);
}

// SLOT's range is known only once the table is read; its spelling is checked at once.
std::string CheckSlotDigits(const std::string& text) {
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    return digits ? std::string() : "'" + text + "' is not a list position (0, 1, ...)";
}

bool FitsHexField(const std::optional<std::string>& text) {
    return !text || text->size() <= kHexFieldLimit;
}

// Upper-case hexadecimal, `digits` wide.
std::string Hex(std::size_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (auto at = text.rbegin(); at != text.rend() && value != 0; ++at, value >>= 4) {
        *at = "0123456789ABCDEF"[value & 0xF];
    }
    return text;
}

// The bytes an apply wrote, as the image recorded them: the slot's written bytes, and the
// count when an add raised it. The old and the new values side by side, so a dry run shows
// exactly what a save would change.
std::string DescribeWrites(std::span<const std::uint8_t> before, const DriverImage& image,
                           const std::string& path) {
    const auto after = image.Bytes();
    const auto describe = [&](std::string_view what, ByteRange range) {
        std::string was;
        std::string becomes;
        const std::size_t at = range.offset;
        for (std::size_t i = at; i < at + range.size; ++i) {
            was += (i > at ? " " : "") + Hex(before[i], 2);
            becomes += (i > at ? " " : "") + Hex(after[i], 2);
        }
        return "  " + std::string(what) + ", bytes 0x" + Hex(at, 8) + "-0x" +
               Hex(at + range.size - 1, 8) + ": " + was + " -> " + becomes + "\n";
    };
    std::string text = "Dry run, nothing written to " + path + ". A save would write:\n";
    for (const ImageWrite& write : image.WritesSinceLoad()) {
        text +=
            describe(write.field == ImageWrite::Field::slot ? "slot " + std::to_string(write.slot)
                                                            : std::string("count"),
                     write.bytes);
    }
    return text;
}

// The checks before the driver is touched, then the load: held for writing unless a dry run.
// kExitSuccess, or the status of the message already shown.
int LoadForEdit(const std::string& driver, const std::optional<std::string>& vid,
                const std::optional<std::string>& pid, bool dryRun, DriverSession& session,
                Console& console) {
    if (!FitsHexField(vid) || !FitsHexField(pid)) {
        return console.Fail(kExitRefused, message::Of(ApplyOutcome::invalidHex));
    }
    return session.LoadDriver(driver, dryRun ? Access::read : Access::edit, console);
}

// Apply, then either describe the change (dry run) or print the entry and save. The line
// goes out before the save so that nothing is written when it cannot be delivered.
int ApplyAndSave(DriverSession& session, int position, int itemValue, const EntryFields& fields,
                 bool dryRun, Console& console) {
    DriverImage& image = session.image();
    const auto current = image.Bytes();
    const std::vector<std::uint8_t> before(current.begin(), current.end());
    const ApplyResult result = Apply(image, position, itemValue, fields);
    if (const auto message = res::MessageFor(result.outcome)) {
        return console.Fail(kExitRefused, *message);
    }
    std::string text = FormatEntryLine(image, position);
    if (dryRun) {
        text += DescribeWrites(before, image, session.path());
    } else if (!session.CanSave()) {
        return console.Fail(kExitRefused, message::Of(SaveOutcome::writeFailed));
    }
    if (!console.Print(text)) {
        return console.Fail(kExitRefused, message::kCannotWriteOutput);
    }
    return dryRun ? kExitSuccess : session.Save(console);
}

// VID:PID, each one to four hexadecimal digits of either case.
std::string CheckDeviceIds(const std::string& text) {
    const auto isHex = [](std::string_view part) {
        return !part.empty() && part.size() <= kHexFieldLimit &&
               part.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    };
    const std::size_t colon = text.find(':');
    const bool valid = colon != std::string::npos &&
                       isHex(std::string_view(text).substr(0, colon)) &&
                       isHex(std::string_view(text).substr(colon + 1));
    return valid ? std::string() : "'" + text + "' is not VID:PID (e.g. 0781:5567)";
}

// The attached device with the IDs of --device (CheckDeviceIds has admitted them), or the
// status of the message shown.
int FindDevice(const std::string& ids, const DeviceSource& source, Console& console,
               devices::AttachedDevice& found) {
    const std::size_t colon = ids.find(':');
    const std::uint16_t vid = ParseHex16(ids.substr(0, colon)).value_or(0);
    const std::uint16_t pid = ParseHex16(ids.substr(colon + 1)).value_or(0);
    const std::string item = "VID_" + FormatHex16(vid) + "&PID_" + FormatHex16(pid);
    const std::vector<devices::AttachedDevice> attached = NamedDevices(source);
    // Two devices of one model: the first with a suggestion speaks for both.
    const auto matches = [&](const devices::AttachedDevice& d) {
        return d.vid == vid && d.pid == pid;
    };
    auto it = std::find_if(attached.begin(), attached.end(), [&](const auto& d) {
        return matches(d) && d.suggestion.choice.has_value();
    });
    if (it == attached.end()) {
        it = std::find_if(attached.begin(), attached.end(), matches);
    }
    if (it == attached.end()) {
        return console.Fail(kExitRefused,
                            "add: no USB mass-storage device " + item + " is attached");
    }
    found = *it;
    return kExitSuccess;
}

void AddEditFlags(CLI::App& command, bool& writeProtect, bool& dryRun) {
    command.add_flag("--write-protect", writeProtect,
                     "Mark the device write-protected (no later command can clear the mark)");
    command.add_flag("--dry-run", dryRun,
                     "Check the edit and show the bytes a save would change; write nothing");
}

}  // namespace

CLI::App* SetupAdd(CLI::App& app, AddOptions& options) {
    CLI::App* command = app.add_subcommand("add", "Add an entry in the next free slot");
    command->footer(
        "The entry goes into the slot after the last one, as the dialog's \"---- New entry "
        "----\" item does; a table of capacity N takes at most N-1 entries. The VID/PID pair "
        "must be new to the table. Give --vid, --pid and --protocol, or --device with the IDs "
        "of an attached device.");
    AddDriverArgument(*command, options.driver);
    CLI::Option* const vid =
        command->add_option("--vid", options.vid, std::string("Vendor ID: ") + kHexHelp)
            ->type_name("HEX");
    CLI::Option* const pid =
        command->add_option("--pid", options.pid, std::string("Product ID: ") + kHexHelp)
            ->type_name("HEX");
    CLI::Option* const protocol = AddProtocolOption(
        *command, options.protocol, "Transfer protocol (with --device: instead of the suggested)");
    CLI::Option* const device =
        command
            ->add_option("--device", options.device,
                         "An attached device (see devices), VID:PID: its IDs and the protocol its "
                         "interface suggests; instead of --vid and --pid")
            ->type_name("VID:PID")
            ->check(CLI::Validator(CheckDeviceIds, "", "device"));
    device->excludes(vid);
    device->excludes(pid);
    // --vid, --pid and --protocol are required unless --device stands in for them; checked
    // as the command is parsed, so that a missing one is a usage error like any other.
    command->callback([vid, pid, protocol, device] {
        if (device->count() == 0) {
            for (CLI::Option* const option : {vid, pid, protocol}) {
                if (option->count() == 0) {
                    throw CLI::RequiredError(option->get_name());
                }
            }
        }
    });
    AddEditFlags(*command, options.writeProtect, options.dryRun);
    return command;
}

int RunAdd(const AddOptions& options, Console& console, FileSystem& files,
           const DeviceSource& source) {
    std::string vid = options.vid;
    std::string pid = options.pid;
    std::string protocol = options.protocol;
    // The device is looked up before the driver is opened: a refusal leaves it untouched.
    if (!options.device.empty()) {
        devices::AttachedDevice device;
        if (const int status = FindDevice(options.device, source, console, device);
            status != kExitSuccess) {
            return status;
        }
        vid = FormatHex16(device.vid);
        pid = FormatHex16(device.pid);
        if (protocol.empty()) {
            if (!device.suggestion.choice) {
                return console.Fail(
                    kExitRefused, "add: VID_" + vid + "&PID_" + pid + ": " +
                                      std::string(res::WhyNoSuggestion(device.suggestion.reason)) +
                                      " Give --protocol.");
            }
            protocol = NameOf(*device.suggestion.choice);
        }
    }
    DriverSession session(files);
    if (const int status = LoadForEdit(options.driver, vid, pid, options.dryRun, session, console);
        status != kExitSuccess) {
        return status;
    }
    const DriverImage& image = session.image();
    // The free slot after the last entry is not an entry: whatever its code byte says, the
    // new entry replaces all four fields, so its old write-protect bit does not bar the add.
    EntryFields fields = GetFieldsFor(image, NewEntryMarker).fields;
    fields.m_strVID = vid;
    fields.m_strPID = pid;
    fields.m_nProtocol = ChoiceFor(protocol);
    fields.m_bWriteProtect = options.writeProtect;
    return ApplyAndSave(session, image.GetCount(), NewEntryMarker, fields, options.dryRun, console);
}

CLI::App* SetupUpdate(CLI::App& app, UpdateOptions& options) {
    CLI::App* command = app.add_subcommand("update", "Change the entry at list position SLOT");
    command->footer(
        "Fields not given keep their values; with none given the entry is applied as it "
        "stands, as the dialog's Update button does with untouched fields (its code byte "
        "rewritten in the standard form). A write-protected entry cannot be changed. An entry "
        "whose protocol the list shows as Unknown needs --protocol.");
    AddDriverArgument(*command, options.driver);
    command->add_option("SLOT", options.slot, "The entry's list position, 0 to count-1 (see list)")
        ->required()
        ->type_name("")
        ->check(CLI::Validator(CheckSlotDigits, "", "position"));
    command->add_option("--vid", options.vid, std::string("New vendor ID: ") + kHexHelp)
        ->type_name("HEX");
    command->add_option("--pid", options.pid, std::string("New product ID: ") + kHexHelp)
        ->type_name("HEX");
    AddProtocolOption(*command, options.protocol, "New transfer protocol");
    AddEditFlags(*command, options.writeProtect, options.dryRun);
    return command;
}

// With no field option the entry is applied as it stands, as the dialog's "&Update" does with
// untouched fields: its code byte is normalised, and the table's rules still judge it.
int RunUpdate(const UpdateOptions& options, Console& console, FileSystem& files) {
    DriverSession session(files);
    if (const int status =
            LoadForEdit(options.driver, options.vid, options.pid, options.dryRun, session, console);
        status != kExitSuccess) {
        return status;
    }
    const DriverImage& image = session.image();
    const int count = image.GetCount();
    int slot = -1;
    const char* const first = options.slot.data();
    const char* const last = first + options.slot.size();
    const auto [end, error] = std::from_chars(first, last, slot);
    if (error != std::errc() || end != last || slot < 0 || slot >= count) {
        const std::string entries =
            count > 0 ? "its entries are at SLOT 0 to " + std::to_string(count - 1)
                      : "it has no entries";
        return console.Fail(
            kExitUsage, "update: SLOT " + options.slot + " is not in use in the table; " + entries);
    }
    const EntryView view = GetFieldsFor(image, slot);
    if (!view.canApply) {
        return console.Fail(kExitRefused, message::kWriteProtected);
    }
    EntryFields fields = view.fields;
    if (options.vid) {
        fields.m_strVID = *options.vid;
    }
    if (options.pid) {
        fields.m_strPID = *options.pid;
    }
    if (options.protocol) {
        fields.m_nProtocol = ChoiceFor(*options.protocol);
    }
    if (options.writeProtect) {
        fields.m_bWriteProtect = true;
    }
    return ApplyAndSave(session, slot, slot, fields, options.dryRun, console);
}

}  // namespace morvex::cli

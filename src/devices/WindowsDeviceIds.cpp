// Parsing of USB hardware and compatible IDs, and the merge of interface nodes.
#include "devices/WindowsDeviceIds.h"

#include <algorithm>

#include "platform/HexDigit.h"

namespace morvex::devices {
namespace {

// Folds only ASCII a to z, so the comparisons never depend on a locale; every other byte,
// including non-ASCII ones, passes through unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The size test comes first, so std::equal never reads past the end of `text`.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return Upper(a) == Upper(b); });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Equal sizes turn the prefix test into a whole-string comparison, case ignored.
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Exactly `digits` hex digits.
std::optional<unsigned> ParseHex(std::string_view text, std::size_t digits) {
    // An exact length is required, so "VID_781" and "VID_07810" both fail; with at most four
    // digits the value fits in 16 bits, and the later casts lose nothing.
    if (text.size() != digits) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        const int digit = platform::HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Each digit shifts in one nibble: "0781" builds 0x0, 0x7, 0x78, 0x781.
        value = value << 4 | static_cast<unsigned>(digit);
    }
    return value;
}

// The &-separated fields after "USB\"; calls `field(name, value)` for each NAME_VALUE field
// and gives false when the text is no USB ID or a field has no '_'.
template <typename Field>
bool ForEachField(std::string_view id, Field field) {
    constexpr std::string_view kEnumerator = "USB\\";
    // The enumerator prefix is case-blind too, so "usb\" is accepted.
    if (!StartsWithNoCase(id, kEnumerator)) {
        return false;
    }
    std::string_view rest = id.substr(kEnumerator.size());
    while (true) {
        const std::size_t amp = rest.find('&');
        // With no '&' left, substr(0, npos) takes the whole rest as the last field; an empty field
        // from "&&" or a trailing '&' has no '_' and fails the ID.
        const std::string_view part = rest.substr(0, amp);
        const std::size_t underscore = part.find('_');
        // A field splits at its first '_', so a value may itself hold underscores; a false from
        // `field` ends the walk at once.
        if (underscore == std::string_view::npos ||
            !field(part.substr(0, underscore), part.substr(underscore + 1))) {
            return false;
        }
        if (amp == std::string_view::npos) {
            return true;
        }
        rest = rest.substr(amp + 1);
    }
}

}  // namespace

std::optional<HardwareId> ParseHardwareId(std::string_view id) {
    std::optional<unsigned> vid, pid, mi;
    // A repeated field overwrites the earlier one, so the last VID or PID wins.
    const bool ok = ForEachField(id, [&](std::string_view name, std::string_view value) {
        if (EqualNoCase(name, "VID")) {
            vid = ParseHex(value, 4);
            return vid.has_value();
        }
        if (EqualNoCase(name, "PID")) {
            pid = ParseHex(value, 4);
            return pid.has_value();
        }
        if (EqualNoCase(name, "MI")) {
            mi = ParseHex(value, 2);
            return mi.has_value();
        }
        // Any other field name makes the whole ID fail.
        return EqualNoCase(name, "REV");  // the revision is not needed, but is no fault
    });
    // MI is optional, but VID and PID must both be present.
    if (!ok || !vid || !pid) {
        return std::nullopt;
    }
    HardwareId result{static_cast<std::uint16_t>(*vid), static_cast<std::uint16_t>(*pid),
                      std::nullopt};
    if (mi) {
        result.interfaceNumber = static_cast<std::uint8_t>(*mi);
    }
    return result;
}

std::optional<CompatibleId> ParseCompatibleId(std::string_view id) {
    std::optional<unsigned> cls, sub, prot;
    const bool ok = ForEachField(id, [&](std::string_view name, std::string_view value) {
        // "DevClass" (a composite device's own node) is a different field from "Class".
        std::optional<unsigned>* target = EqualNoCase(name, "Class")      ? &cls
                                          : EqualNoCase(name, "SubClass") ? &sub
                                          : EqualNoCase(name, "Prot")     ? &prot
                                                                          : nullptr;
        if (target == nullptr) {
            return false;
        }
        *target = ParseHex(value, 2);
        return target->has_value();
    });
    // All three fields are needed: "USB\Class_08" alone, or "USB\COMPOSITE" (no '_'), gives
    // nothing.
    if (!ok || !cls || !sub || !prot) {
        return std::nullopt;
    }
    return CompatibleId{static_cast<std::uint8_t>(*cls), static_cast<std::uint8_t>(*sub),
                        static_cast<std::uint8_t>(*prot)};
}

std::vector<AttachedDevice> MergeDeviceNodes(const std::vector<UsbDeviceNode>& nodes) {
    const auto hardwareIdOf = [](const UsbDeviceNode& node) -> std::optional<HardwareId> {
        // The first string in the node's list that parses wins; later ones are not looked at.
        for (const auto& text : node.hardwareIds) {
            if (auto id = ParseHardwareId(text)) {
                return id;
            }
        }
        return std::nullopt;
    };
    const auto interfaceOf = [](const UsbDeviceNode& node) -> std::optional<CompatibleId> {
        for (const auto& text : node.compatibleIds) {
            if (auto id = ParseCompatibleId(text)) {
                return id;
            }
        }
        return std::nullopt;
    };

    std::vector<AttachedDevice> devices;
    std::vector<std::string> instanceIds;  // of each device, beside `devices`
    // First pass: only nodes without MI become devices, in node order; instanceIds stays
    // index-aligned with `devices`.
    for (const auto& node : nodes) {
        const auto id = hardwareIdOf(node);
        if (!id || id->interfaceNumber) {
            continue;
        }
        AttachedDevice device;
        device.vid = id->vid;
        device.pid = id->pid;
        // The location falls back to the instance ID.
        device.location = node.location.empty() ? node.instanceId : node.location;
        if (const auto own = interfaceOf(node)) {
            // The node's own class triplet is recorded as interface 0, alternate 0.
            device.interfaces.push_back(
                UsbInterface{0, 0, own->interfaceClass, own->subclass, own->protocol});
        }
        devices.push_back(std::move(device));
        instanceIds.push_back(node.instanceId);
    }
    // Runs after every device node is collected, so a child listed before its parent still finds
    // it; a child without a parsable compatible ID is dropped.
    for (const auto& node : nodes) {
        const auto id = hardwareIdOf(node);
        const auto triplet = interfaceOf(node);
        if (!id || !id->interfaceNumber || !triplet) {
            continue;
        }
        std::size_t at = devices.size();
        for (std::size_t i = 0; i < devices.size(); ++i) {
            // An empty parent ID never matches; the comparison ignores case.
            if (!node.parentInstanceId.empty() &&
                EqualNoCase(instanceIds[i], node.parentInstanceId)) {
                at = i;
                break;
            }
        }
        if (at == devices.size()) {
            // Fallback: the first device with the same VID and PID, so with two identical devices
            // an orphaned child joins the earlier one.
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (devices[i].vid == id->vid && devices[i].pid == id->pid) {
                    at = i;
                    break;
                }
            }
        }
        // `at` equals the old size, which becomes the index of the device pushed next; a second
        // child naming the same parent then finds it through instanceIds.
        if (at == devices.size()) {
            // The parent node is gone from the list: the child still names the device.
            AttachedDevice device;
            device.vid = id->vid;
            device.pid = id->pid;
            device.location = node.location.empty() ? node.parentInstanceId : node.location;
            devices.push_back(std::move(device));
            instanceIds.push_back(node.parentInstanceId);
        }
        devices[at].interfaces.push_back(UsbInterface{*id->interfaceNumber, 0,
                                                      triplet->interfaceClass, triplet->subclass,
                                                      triplet->protocol});
    }

    std::vector<AttachedDevice> massStorage;
    for (auto& device : devices) {
        // std::sort is not stable: interfaces sharing a number keep no set order.
        std::sort(device.interfaces.begin(), device.interfaces.end(),
                  [](const UsbInterface& a, const UsbInterface& b) { return a.number < b.number; });
        // Only devices for which HasMassStorageInterface holds are moved into the result, each
        // with SuggestProtocol's value set.
        if (HasMassStorageInterface(device.interfaces)) {
            device.suggestion = SuggestProtocol(device.interfaces);
            massStorage.push_back(std::move(device));
        }
    }
    return massStorage;
}

}  // namespace morvex::devices

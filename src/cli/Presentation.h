// How morvex-cli names protocols and lays out entry lines.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/DriverImage.h"

namespace morvex::devices {
class UsbNames;
}  // namespace morvex::devices

namespace morvex::cli {

struct ProtocolName {
    std::string_view name;
    ProtocolChoice choice;
};

// The names --protocol takes (in any case) and list --json shows, in the dialog's list order.
inline constexpr std::array<ProtocolName, 5> kProtocolNames{{
    {"cbi", ProtocolChoice::cbi},
    {"cbi-fw", ProtocolChoice::cbiFirmware},
    {"initializer", ProtocolChoice::initializer},
    {"bulk", ProtocolChoice::bulkOnly},
    {"cb", ProtocolChoice::cbNonInterrupt},
}};
inline constexpr std::string_view kUnknownProtocolName = "unknown";

std::vector<std::string> ProtocolNameList();
// The choice a name stands for, whatever its case.
std::optional<ProtocolChoice> ProtocolNamed(std::string_view name);
// "bulk", ..., or "unknown" for a code byte the dialog shows as "--- Ignore ---".
std::string_view NameOf(ProtocolChoice choice);

// An entry as a line shows it: its slot, and what follows the columns (names, a note).
struct ShownEntry {
    int slot = 0;
    DeviceEntry entry;
    std::string after;
};
// One line each, '\n' ended, laid out as the list lays out its entries: columns aligned
// across `entries`, and `after` last.
std::vector<std::string> FormatAlignedLines(std::span<const ShownEntry> entries);

// Slot, item text and protocol label of every entry, columns aligned across the lines; with
// `names`, each entry's names from usb.ids after them.
std::string FormatEntryLines(const DriverImage& image, const devices::UsbNames* names = nullptr);
// "Vendor Product" for an entry's IDs, as much of it as `names` knows; empty when nothing.
std::string EntryNames(const devices::UsbNames& names, std::uint16_t vid, std::uint16_t pid);
// The line of one slot, as the list shows it.
std::string FormatEntryLine(const DriverImage& image, int slot);

}  // namespace morvex::cli

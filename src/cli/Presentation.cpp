// Protocol names and the aligned entry lines of the list.
#include "cli/Presentation.h"

#include <algorithm>
#include <cctype>

#include "devices/DeviceList.h"
#include "devices/UsbIds.h"
#include "editor/EntryEditor.h"
#include "report/TextReport.h"

namespace morvex::cli {
namespace {

// Maps protocol names to choices through kProtocolNames and lays out entry lines for the list.
// FormatAlignedLines makes two passes over the entries. The first pass gathers the widest slot
// number, the widest protocol label and whether any entry is write-protected into one Columns
// value. The second pass has FormatLine pad each line to those widths. FormatEntryLines feeds it
// every slot of an image, with usb.ids names when given. FormatEntryLine formats one slot with
// default Columns, so it pads nothing beyond a one-digit slot.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // The four-iterator std::equal returns false for unequal lengths, so "bul" never matches
    // "bulk". Each char goes through unsigned char to keep tolower's argument in range.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

constexpr std::string_view kWriteProtected = "(Write Protected)";
constexpr std::string_view kColumnGap = "  ";

// Widths shared by every line of one listing; the defaults (slot 1, label 0, no mark) give an
// unpadded single line.
struct Columns {
    std::size_t slot = 1;
    std::size_t label = 0;
    bool writeProtect = false;  // some line shows the mark (with names after it)
};

std::string FormatLine(int slot, const DeviceEntry& entry, const Columns& columns,
                       const std::string& names = {}) {
    std::string number = std::to_string(slot);
    // Slot numbers are right-aligned: with a slot width of 2, slot 7 becomes " 7". A number wider
    // than the column gets no padding.
    std::string line(columns.slot > number.size() ? columns.slot - number.size() : 0, ' ');
    line += number;
    line += kColumnGap;
    // The list item without its leading space: the list's first column already sets it apart.
    line += FormatItemText(entry.vid, entry.pid).substr(1);
    line += kColumnGap;
    const std::string_view label = TextReport::ProtocolLabel(entry.code);
    line += label;
    // Padding only where a column follows, so no line ends in blanks.
    const bool marked = IsWriteProtected(entry.code);
    if (marked || !names.empty()) {
        line.append(columns.label > label.size() ? columns.label - label.size() : 0, ' ');
        line += kColumnGap;
    }
    if (marked) {
        line += kWriteProtected;
    }
    if (!names.empty()) {
        // When any line has the mark, an unmarked line pads by the mark's width so names still
        // start in one column. For example, an unmarked line adds 17 spaces, the length of "(Write
        // Protected)", and then the gap.
        if (columns.writeProtect) {
            line.append(marked ? 0 : kWriteProtected.size(), ' ');
            line += kColumnGap;
        }
        line += names;
    }
    line += '\n';
    return line;
}

}  // namespace

std::vector<std::string> ProtocolNameList() {
    std::vector<std::string> names;
    // Names come out in table order, the order --protocol help shows them.
    for (const auto& protocol : kProtocolNames) {
        names.emplace_back(protocol.name);
    }
    return names;
}

std::optional<ProtocolChoice> ProtocolNamed(std::string_view name) {
    for (const auto& protocol : kProtocolNames) {
        // The first case-insensitive match wins; a name that matches none gives nullopt.
        if (EqualIgnoringCase(protocol.name, name)) {
            return protocol.choice;
        }
    }
    return std::nullopt;
}

std::string_view NameOf(ProtocolChoice choice) {
    for (const auto& protocol : kProtocolNames) {
        if (protocol.choice == choice) {
            return protocol.name;
        }
    }
    // Reached for a choice missing from kProtocolNames.
    return kUnknownProtocolName;
}

std::string EntryNames(const devices::UsbNames& names, std::uint16_t vid, std::uint16_t pid) {
    // A missing vendor or product name is passed on as an empty view rather than dropped.
    return devices::DisplayName(names.VendorName(vid).value_or(std::string_view()),
                                names.ProductName(vid, pid).value_or(std::string_view()));
}

std::vector<std::string> FormatAlignedLines(std::span<const ShownEntry> entries) {
    Columns columns;
    int lastSlot = 0;
    for (const ShownEntry& shown : entries) {
        // The slot width follows the largest slot: slots 0 to 10 give width 2, since "10" has two
        // digits. With no entries, lastSlot stays 0 and the width is 1.
        lastSlot = std::max(lastSlot, shown.slot);
        const std::string_view label = TextReport::ProtocolLabel(shown.entry.code);
        columns.label = std::max(columns.label, label.size());
        columns.writeProtect = columns.writeProtect || IsWriteProtected(shown.entry.code);
    }
    columns.slot = std::to_string(lastSlot).size();
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const ShownEntry& shown : entries) {
        lines.push_back(FormatLine(shown.slot, shown.entry, columns, shown.after));
    }
    return lines;
}

std::string FormatEntryLines(const DriverImage& image, const devices::UsbNames* names) {
    std::vector<ShownEntry> shown;
    for (int slot = 0; slot < image.GetCount(); ++slot) {
        const DeviceEntry entry = image.GetEntry(slot);
        shown.push_back(
            {slot, entry, names != nullptr ? EntryNames(*names, entry.vid, entry.pid) : ""});
    }
    std::string lines;
    for (const std::string& line : FormatAlignedLines(shown)) {
        lines += line;
    }
    return lines;
}

std::string FormatEntryLine(const DriverImage& image, int slot) {
    return FormatLine(slot, image.GetEntry(slot), Columns{});
}

}  // namespace morvex::cli

// The string table and the version record.
#include "Resources.h"

namespace morvex::res {
namespace {

// LoadString scans these in order, so the first entry with an ID wins; AllStrings hands this same
// array to the resource-script writer, which puts every entry in its string table.
constexpr fw::StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About..."},
    {IDS_DEVICES, "Attached &devices..."},
};

constexpr fw::VersionRecord kVersion = {
    {1, 0, 0, 1}, {1, 0, 0, 1},
    "1, 0, 0, 1", "1, 0, 0, 1",
    "",           "KESTRIN VID/PID Setup",
    "MORVEX",     "Free software, without warranty.",
    "MORVEX.EXE", "KESTRIN VID/PID Setup",
    "040904b0",   kResourceLanguage,
};

}  // namespace

std::span<const fw::StringResource> AllStrings() {
    return kStrings;
}

std::string_view LoadString(int id) {
    for (const auto& entry : kStrings) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return {};
}

// A reference to the one constant record, valid for the whole run.
const fw::VersionRecord& Version() {
    return kVersion;
}

}  // namespace morvex::res

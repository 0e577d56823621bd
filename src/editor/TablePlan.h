// TablePlan: what bringing a driver's table in line with a wanted list of entries would do,
// entry by entry, and carrying it out through the editing rules.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "editor/EntryEditor.h"
#include "image/DriverImage.h"

namespace morvex {

// One entry as a table should hold it. Entries are known by VID and PID, not by slot: drivers
// set up at different times hold the same device in different slots.
struct WantedEntry {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    ProtocolChoice protocol = ProtocolChoice::ignore;  // ignore: a code of no known protocol
    bool writeProtect = false;

    bool operator==(const WantedEntry&) const = default;
};

enum class PlanMark {
    add,       // appended in the next free slot
    change,    // protocol rewritten, or write protect set
    conflict,  // cannot be brought in line: the whole plan is refused
    same,      // already as wanted
    kept,      // in the table, not wanted: kept, since entries cannot be removed
};

// Why a line is a change or a conflict.
enum class PlanReason {
    none,
    protocolChanged,
    writeProtectSet,  // irreversible once saved
    protocolAndWriteProtect,
    writeProtected,       // the table's entry is write-protected and differs
    writeProtectCleared,  // the table's entry is write-protected, the wanted one is not
    noFreeSlot,           // the table takes no further entry
    unknownProtocol,      // no code can be written for "unknown"
    heldTwice,            // the table already holds this VID and PID in more than one slot
    notWanted,            // kept, where every entry must be wanted
};

struct PlanLine {
    PlanMark mark = PlanMark::same;
    PlanReason reason = PlanReason::none;
    int slot = 0;  // the entry's slot, or the slot an append would take
    // The entry as the table would hold it after the plan (for a conflict: as wanted).
    DeviceEntry entry;
    // The table's code byte before the plan (for lines on a table entry).
    ProtocolCode before = 0;
};

struct TablePlan {
    // The table's entries in slot order, then the appends in the wanted order.
    std::vector<PlanLine> lines;
    int adds = 0;
    int changes = 0;
    int kept = 0;
    int conflicts = 0;

    bool HasChanges() const { return adds + changes > 0; }
};

// The plan for `image` (loaded) to hold `wanted`, whose VID:PID pairs are distinct. With
// `exact`, every table entry that is not wanted is a conflict rather than kept.
TablePlan MakePlan(const DriverImage& image, std::span<const WantedEntry> wanted, bool exact);

// Carries out the adds and changes of a plan made on `image` without conflicts, each through
// Apply, so each writes the standard code and keeps the slot's bytes 5-7. The first refusal
// ends it; the image may then hold part of the plan and must not be saved.
ApplyOutcome ApplyPlan(DriverImage& image, const TablePlan& plan);

}  // namespace morvex

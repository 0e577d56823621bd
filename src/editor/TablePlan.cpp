// Planning a table against wanted entries, and carrying the plan out through Apply.
#include "editor/TablePlan.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace morvex {
namespace {

std::uint32_t Key(std::uint16_t vid, std::uint16_t pid) {
    return (static_cast<std::uint32_t>(vid) << 16) | pid;
}

// The code a wanted entry is written with; "unknown" has none, and shows as code 0.
ProtocolCode CodeFor(const WantedEntry& wanted) {
    const ProtocolCode kind = EncodeProtocol(static_cast<int>(wanted.protocol)).value_or(0);
    return static_cast<ProtocolCode>(kind | (wanted.writeProtect ? kWriteProtectBit : 0));
}

// A table entry that holds the wanted VID:PID in exactly one slot.
PlanLine Compare(const DeviceEntry& held, int slot, const WantedEntry& wanted) {
    PlanLine line;
    line.slot = slot;
    line.before = held.code;
    line.entry = held;
    const ProtocolChoice protocol = DecodeProtocol(held.code);
    const bool wasProtected = IsWriteProtected(held.code);
    // The same as list shows it is the same, whatever the code byte's other bits say.
    if (protocol == wanted.protocol && wasProtected == wanted.writeProtect) {
        line.mark = PlanMark::same;
        return line;
    }
    line.entry.code = CodeFor(wanted);
    line.mark = PlanMark::conflict;
    if (wasProtected) {
        line.reason = protocol == wanted.protocol ? PlanReason::writeProtectCleared
                                                  : PlanReason::writeProtected;
    } else if (wanted.protocol == ProtocolChoice::ignore) {
        line.reason = PlanReason::unknownProtocol;
    } else {
        line.mark = PlanMark::change;
        const bool protocolChanged = protocol != wanted.protocol;
        line.reason = !wanted.writeProtect ? PlanReason::protocolChanged
                      : protocolChanged    ? PlanReason::protocolAndWriteProtect
                                           : PlanReason::writeProtectSet;
    }
    return line;
}

}  // namespace

TablePlan MakePlan(const DriverImage& image, std::span<const WantedEntry> wanted, bool exact) {
    const int count = std::max(image.GetCount(), 0);
    std::unordered_map<std::uint32_t, int> holdings;  // VID:PID -> slots holding it
    for (int slot = 0; slot < count; ++slot) {
        const DeviceEntry entry = image.GetEntry(slot);
        ++holdings[Key(entry.vid, entry.pid)];
    }
    std::unordered_map<std::uint32_t, const WantedEntry*> byKey;
    for (const WantedEntry& entry : wanted) {
        byKey.emplace(Key(entry.vid, entry.pid), &entry);
    }

    TablePlan plan;
    for (int slot = 0; slot < count; ++slot) {
        const DeviceEntry held = image.GetEntry(slot);
        const std::uint32_t key = Key(held.vid, held.pid);
        const auto found = byKey.find(key);
        PlanLine line;
        if (found == byKey.end()) {
            line =
                PlanLine{exact ? PlanMark::conflict : PlanMark::kept,
                         exact ? PlanReason::notWanted : PlanReason::none, slot, held, held.code};
        } else if (holdings[key] > 1) {
            // Which of the slots the wanted entry means cannot be told: none is touched.
            line = PlanLine{PlanMark::conflict, PlanReason::heldTwice, slot, held, held.code};
        } else {
            line = Compare(held, slot, *found->second);
        }
        plan.lines.push_back(line);
    }

    // Adding stops one short of the capacity, as Apply's add does.
    const int freeSlots = std::max(image.GetCapacity() - 1 - count, 0);
    int appended = 0;
    for (const WantedEntry& entry : wanted) {
        if (holdings.contains(Key(entry.vid, entry.pid))) {
            continue;
        }
        const int slot = count + appended;
        PlanLine line{PlanMark::add, PlanReason::none, slot, image.GetEntry(slot), 0};
        line.entry.vid = entry.vid;
        line.entry.pid = entry.pid;
        line.entry.code = CodeFor(entry);
        if (appended >= freeSlots) {
            line.mark = PlanMark::conflict;
            line.reason = PlanReason::noFreeSlot;
        } else if (entry.protocol == ProtocolChoice::ignore) {
            line.mark = PlanMark::conflict;
            line.reason = PlanReason::unknownProtocol;
        }
        ++appended;
        plan.lines.push_back(line);
    }

    for (const PlanLine& line : plan.lines) {
        plan.adds += line.mark == PlanMark::add ? 1 : 0;
        plan.changes += line.mark == PlanMark::change ? 1 : 0;
        plan.kept += line.mark == PlanMark::kept ? 1 : 0;
        plan.conflicts += line.mark == PlanMark::conflict ? 1 : 0;
    }
    return plan;
}

ApplyOutcome ApplyPlan(DriverImage& image, const TablePlan& plan) {
    // A plan with conflicts is refused whole; this is no place to carry out part of it.
    if (plan.conflicts > 0) {
        return ApplyOutcome::maximumEntryOver;
    }
    for (const PlanLine& line : plan.lines) {
        if (line.mark != PlanMark::add && line.mark != PlanMark::change) {
            continue;
        }
        const bool adding = line.mark == PlanMark::add;
        // The marker's fields first, as the dialog fills them: every field is then replaced.
        EntryFields fields = GetFieldsFor(image, adding ? NewEntryMarker : line.slot).fields;
        fields.m_strVID = FormatHex16(line.entry.vid);
        fields.m_strPID = FormatHex16(line.entry.pid);
        fields.m_nProtocol = static_cast<int>(DecodeProtocol(line.entry.code));
        fields.m_bWriteProtect = IsWriteProtected(line.entry.code);
        // An append goes to the slot after the last entry, which is the slot planned for it
        // as long as the appends go in the plan's order.
        const int position = adding ? image.GetCount() : line.slot;
        const ApplyResult result =
            Apply(image, position, adding ? NewEntryMarker : line.slot, fields);
        if (result.outcome != ApplyOutcome::applyOk) {
            return result.outcome;
        }
    }
    return ApplyOutcome::applyOk;
}

}  // namespace morvex

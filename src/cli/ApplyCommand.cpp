// morvex-cli apply: brings drivers' tables in line with a listing (list --json), showing the
// plan first and writing each driver whole or not at all.
#include <algorithm>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/DriverSession.h"
#include "cli/Messages.h"
#include "cli/Presentation.h"
#include "editor/TablePlan.h"
#include "report/TextReport.h"

namespace morvex::cli {
namespace {

// FILE given as - reads standard input instead of a file, and messages then call it standard
// input.
constexpr std::string_view kStandardInput = "-";

using Json = nlohmann::json;
// What apply prints keeps its keys in the order written, which reads more easily.
using OrderedJson = nlohmann::ordered_json;

// Keys list --json prints that say nothing about what a table should hold.
constexpr std::string_view kListingInformation[] = {"file", "tableOffset", "capacity", "count"};
// Keys an entry may carry that are accepted and then ignored; code is accepted apart from these
// and checked against the four fields.
constexpr std::string_view kEntryInformation[] = {"slot", "vendorName", "productName"};
// The four keys every entry must have; CheckEntry reports the first one absent, in this order.
constexpr std::string_view kEntryFields[] = {"vid", "pid", "protocol", "writeProtect"};

bool IsOneOf(std::string_view key, std::span<const std::string_view> keys) {
    return std::ranges::find(keys, key) != keys.end();
}

// A value as the listing gave it, on one line (control characters escaped).
std::string Shown(const Json& value) {
    // Compact, non-ASCII left as it is, and invalid UTF-8 replaced instead of thrown on, so a
    // message can show any value the parser accepted.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Quoted(std::string_view text) {
    // Goes through a JSON string, so a key is shown quoted and escaped: vid is shown as "vid".
    return Shown(Json(std::string(text)));
}

// 1 to 4 hexadecimal digits, either case.
std::optional<std::uint16_t> ParseId(const Json& value) {
    // Only strings count: a number such as 1234 is refused, and so is a string longer than four
    // characters such as 01234, before ParseHex16 looks at the digits.
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    return ParseHex16(text);
}

std::optional<ProtocolChoice> ParseProtocol(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto& text = value.get_ref<const std::string&>();
    // A name ProtocolNamed knows is taken first; only then is the unknown name tried, compared
    // after lowering ASCII letters, and it maps to ProtocolChoice::ignore.
    if (const auto choice = ProtocolNamed(text)) {
        return choice;
    }
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (lower == kUnknownProtocolName) {
        return ProtocolChoice::ignore;
    }
    return std::nullopt;
}

// Every known name followed by a comma and a space, then or and the unknown name: with two names A
// and B the text reads A, B, or and then kUnknownProtocolName.
std::string ProtocolNames() {
    std::string names;
    for (const auto& protocol : kProtocolNames) {
        names += std::string(protocol.name) + ", ";
    }
    return names + "or " + std::string(kUnknownProtocolName);
}

using Parsed = std::variant<std::vector<WantedEntry>, std::string>;

// The four fields of an entry as given, and its code; unset when not given.
struct GivenEntry {
    // A field whose key was present holds its value even when that value is null, so is missing is
    // said only of a key that never appeared; a null vid is reported by the vid check instead.
    std::optional<Json> vid;
    std::optional<Json> pid;
    std::optional<Json> protocol;
    std::optional<Json> writeProtect;
    std::optional<Json> code;

    // Null for any other key, which is how Value drops informational keys such as slot.
    std::optional<Json>* Field(std::string_view key) {
        return key == "vid"            ? &vid
               : key == "pid"          ? &pid
               : key == "protocol"     ? &protocol
               : key == "writeProtect" ? &writeProtect
               : key == "code"         ? &code
                                       : nullptr;
    }
};

// One entry of the listing; the message of the first thing wrong with it otherwise.
std::variant<WantedEntry, std::string> CheckEntry(GivenEntry given) {
    // Checks run in a fixed order and stop at the first failure: missing keys, then vid, pid,
    // protocol, writeProtect, and code last.
    for (const std::string_view field : kEntryFields) {
        if (!given.Field(field)->has_value()) {
            return Quoted(field) + " is missing";
        }
    }
    WantedEntry entry;
    const auto vid = ParseId(*given.vid);
    const auto pid = ParseId(*given.pid);
    // When both IDs are bad, vid is named: the message picks pid only when vid parsed.
    if (!vid || !pid) {
        return std::string(vid ? "pid " : "vid ") + Shown(vid ? *given.pid : *given.vid) +
               " is not 1 to 4 hexadecimal digits in a string";
    }
    const auto protocol = ParseProtocol(*given.protocol);
    if (!protocol) {
        return "protocol " + Shown(*given.protocol) + " is not " + ProtocolNames();
    }
    if (!given.writeProtect->is_boolean()) {
        return "writeProtect " + Shown(*given.writeProtect) + " is not true or false";
    }
    entry.vid = *vid;
    entry.pid = *pid;
    entry.protocol = *protocol;
    entry.writeProtect = given.writeProtect->get<bool>();
    if (given.code) {
        const Json& code = *given.code;
        // A negative or fractional code is not number_unsigned and is refused, as is 256.
        if (!code.is_number_unsigned() || code.get<std::uint64_t>() > 0xFF) {
            return "code " + Shown(code) + " is not a number from 0 to 255";
        }
        const auto byte = static_cast<ProtocolCode>(code.get<std::uint64_t>());
        // A code that is given must decode to the same protocol and write-protect flag the fields
        // state; without a code, the fields alone decide.
        if (DecodeProtocol(byte) != entry.protocol ||
            IsWriteProtected(byte) != entry.writeProtect) {
            return "code " + Shown(code) + " is not what protocol and writeProtect say";
        }
    }
    return entry;
}

// Reads a listing event by event as the parser meets it, straight into wanted entries: no
// document is built, which keeps apply about as quick as list. It reads on past the first
// thing wrong, so that text that is not JSON is reported as such wherever the fault is, and
// then a key given twice (which a document would quietly lose) before anything else.
class ListingReader {
  public:
    // The parser's SAX callbacks: every scalar goes through Value, and each returns true, so
    // parsing goes on after a content error.
    bool null() { return Value(Json(nullptr)); }
    bool boolean(bool value) { return Value(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return Value(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Value(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return Value(Json(value)); }
    bool string(std::string& value) { return Value(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return Value(Json(nullptr)); }

    // Objects and arrays each push a frame, and the matching end pops it.
    bool start_object(std::size_t) { return Open(true); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    // The first name given twice anywhere in the document is remembered, while its frame keeps one
    // copy. Keys are checked only in the top object and in entries; an unknown key in an entry
    // breaks that entry, so Close skips CheckEntry for it.
    bool key(std::string& name) {
        Frame& frame = m_frames.back();
        if (std::ranges::find(frame.keys, name) != frame.keys.end()) {
            if (m_twice.empty()) {
                m_twice = name;
            }
        } else {
            frame.keys.push_back(name);
        }
        if (frame.role == Role::top && name != "entries" && !IsOneOf(name, kListingInformation)) {
            Fail(Quoted(name) + " is not a key of a listing");
        } else if (frame.role == Role::entry && !IsOneOf(name, kEntryFields) &&
                   !IsOneOf(name, kEntryInformation) && name != "code") {
            Fail(Where() + Quoted(name) + " is not a key of an entry");
            m_entryBroken = true;
        }
        frame.key = std::move(name);
        return true;
    }

    // Returning false ends the parse. A syntax error outranks every other message in Result,
    // whatever was recorded before it.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the
        // library's tag is the reader's.
        std::string_view what = error.what();
        if (const auto tagEnd = what.find("] "); tagEnd != std::string_view::npos) {
            what.remove_prefix(tagEnd + 2);
        }
        m_syntax = "not JSON: " + std::string(what);
        return false;
    }

    // Priority: syntax first, then a key given twice, then the first content error; a missing
    // entries array is reported through Fail, so an earlier content error still wins over it.
    Parsed Result() {
        if (!m_syntax.empty()) {
            return m_syntax;
        }
        if (!m_twice.empty()) {
            return "the key " + Quoted(m_twice) + " is given twice in one object";
        }
        if (!m_sawEntries) {
            Fail("has no \"entries\" array");
        }
        if (!m_error.empty()) {
            return m_error;
        }
        return std::move(m_wanted);
    }

  private:
    // top is the whole listing, entries its entries array and entry one element of it; other marks
    // every value whose contents are not examined.
    enum class Role { top, entries, entry, other };
    struct Frame {
        Role role = Role::other;
        std::vector<std::string> keys;  // an object's keys so far
        std::string key;                // the key whose value comes next
        std::size_t items = 0;          // an array's elements so far
    };

    // Only the first message is kept, so reading on past a fault cannot replace it.
    void Fail(std::string message) {
        if (m_error.empty()) {
            m_error = std::move(message);
        }
    }

    // m_index is the position of the entry being read, set when its element starts.
    std::string Where() const { return "entries[" + std::to_string(m_index) + "]: "; }

    // The role of a value that starts here, once its place is known; a value in the wrong
    // place is said to be so.
    Role Place(bool object, bool array) {
        // The outermost value must be an object: a top-level array or scalar fails here.
        if (m_frames.empty()) {
            if (!object) {
                Fail("is not a JSON object as list --json prints it");
                return Role::other;
            }
            return Role::top;
        }
        Frame& parent = m_frames.back();
        switch (parent.role) {
            case Role::top:
                // Of the top object's values, only that of entries is examined; file, capacity and
                // the rest are skipped as other.
                if (parent.key == "entries") {
                    if (!array) {
                        Fail("has no \"entries\" array");
                        return Role::other;
                    }
                    m_sawEntries = true;
                    return Role::entries;
                }
                return Role::other;
            case Role::entries:
                // Every element counts, objects or not, so messages give the element's position in
                // the array: in [1, {...}] the object is entries[1].
                m_index = parent.items++;
                if (!object) {
                    Fail(Where() + "is not an object");
                    return Role::other;
                }
                return Role::entry;
            case Role::entry:
                // An object or array under an entry field is stored empty and its contents
                // ignored, so CheckEntry can report, for example, vid {} is not 1 to 4 hexadecimal
                // digits.
                if (auto* field = m_given.Field(parent.key);
                    field != nullptr && (object || array)) {
                    // An object or an array stands for itself in the message, empty.
                    *field = object ? Json::object() : Json::array();
                }
                return Role::other;
            case Role::other:
                return Role::other;
        }
        return Role::other;
    }

    // Place runs only for its placement errors, since a scalar opens no frame; the value is stored
    // only when it sits directly in an entry under one of the five known keys.
    bool Value(Json value) {
        Place(false, false);
        if (!m_frames.empty() && m_frames.back().role == Role::entry) {
            if (auto* field = m_given.Field(m_frames.back().key)) {
                *field = std::move(value);
            }
        }
        return true;
    }

    bool Open(bool object) {
        Frame frame;
        // An object is placed as an object, anything else here as an array.
        frame.role = Place(object, !object);
        if (frame.role == Role::entry) {
            // A new entry starts with no fields given and not broken.
            m_given = GivenEntry{};
            m_entryBroken = false;
        }
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool Close() {
        // An entry is checked when it closes, once all its keys are known, unless an unknown key
        // already broke it.
        if (m_frames.back().role == Role::entry && !m_entryBroken) {
            Finish();
        }
        m_frames.pop_back();
        return true;
    }

    void Finish() {
        auto checked = CheckEntry(m_given);
        if (const auto* message = std::get_if<std::string>(&checked)) {
            Fail(Where() + *message);
            return;
        }
        const WantedEntry& entry = std::get<WantedEntry>(checked);
        // An entry is known by VID and PID together: 1234 and 5678 give the key 0x12345678. The
        // first index for a key stays in m_seen, so a third copy also names the first.
        const std::uint32_t key = (static_cast<std::uint32_t>(entry.vid) << 16) | entry.pid;
        if (const auto [at, fresh] = m_seen.emplace(key, m_index); !fresh) {
            Fail(Where() + FormatItemText(entry.vid, entry.pid).substr(1) +
                 " is in the file twice (also entries[" + std::to_string(at->second) + "])");
            return;
        }
        m_wanted.push_back(entry);
    }

    // One frame per open object or array, innermost last.
    std::vector<Frame> m_frames;
    // The fields of the entry being read, refilled for each new entry.
    GivenEntry m_given;
    bool m_entryBroken = false;
    std::size_t m_index = 0;
    bool m_sawEntries = false;
    std::unordered_map<std::uint32_t, std::size_t> m_seen;
    std::vector<WantedEntry> m_wanted;
    std::string m_syntax;
    // The first key found twice in any one object.
    std::string m_twice;
    std::string m_error;
};

// The wanted entries of a listing, or the message of the first thing wrong with it.
Parsed ParseListing(const std::string& text) {
    ListingReader reader;
    // The reader's Result is used whatever sax_parse returns; a syntax error has stopped the parse
    // and sits in m_syntax.
    Json::sax_parse(text, &reader);
    return reader.Result();
}

// The whole of FILE, or nothing when it cannot be read.
std::optional<std::string> ReadInput(const std::string& file, std::istream& in) {
    // Standard input is read through in; any other name opens its own stream, which lives until
    // the function returns.
    std::istream* source = &in;
    std::ifstream stream;
    if (file != kStandardInput) {
        stream.open(file, std::ios::binary);
        if (!stream.is_open()) {
            return std::nullopt;
        }
        source = &stream;
    }
    std::string text;
    char chunk[65536];
    // read fails on the last, partial chunk, yet gcount still holds its length: a 70000-byte file
    // reads as 65536 and then 4464 bytes.
    while (source->read(chunk, sizeof chunk) || source->gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(source->gcount()));
    }
    // End of input sets failbit with eofbit; badbit alone is a read that went wrong (a
    // folder named as FILE, a failing disk).
    if (source->bad() || !source->eof()) {
        return std::nullopt;
    }
    return text;
}

// One-character marks for text plans; ActionOf gives the word for the same mark in JSON. The
// return after each switch covers values outside the enum.
const char* MarkOf(PlanMark mark) {
    switch (mark) {
        case PlanMark::add:
            return "+";
        case PlanMark::change:
            return "~";
        case PlanMark::conflict:
            return "!";
        case PlanMark::same:
            return "=";
        case PlanMark::kept:
            return "?";
    }
    return "?";
}

const char* ActionOf(PlanMark mark) {
    switch (mark) {
        case PlanMark::add:
            return "add";
        case PlanMark::change:
            return "change";
        case PlanMark::conflict:
            return "conflict";
        case PlanMark::same:
            return "same";
        case PlanMark::kept:
            return "kept";
    }
    return "kept";
}

// Names used in JSON output, some differing from the enumerators: noFreeSlot is capacityExceeded,
// notWanted is notInFile. none gives an empty text, which OutcomeJson turns into null.
const char* ReasonName(PlanReason reason) {
    switch (reason) {
        case PlanReason::none:
            return "";
        case PlanReason::protocolChanged:
            return "protocolChanged";
        case PlanReason::writeProtectSet:
            return "writeProtectSet";
        case PlanReason::protocolAndWriteProtect:
            return "protocolChangedAndWriteProtectSet";
        case PlanReason::writeProtected:
            return "writeProtected";
        case PlanReason::writeProtectCleared:
            return "writeProtectCleared";
        case PlanReason::noFreeSlot:
            return "capacityExceeded";
        case PlanReason::unknownProtocol:
            return "unknownProtocol";
        case PlanReason::heldTwice:
            return "heldTwice";
        case PlanReason::notWanted:
            return "notInFile";
    }
    return "";
}

// Shared by both notes that set write-protect.
constexpr std::string_view kIrreversible = "write-protect set: irreversible";

// What a plan line says after the entry's columns.
std::string NoteFor(const PlanLine& line, int capacity) {
    // Computed for every line, used only by the notes that show the earlier protocol.
    const std::string was = TextReport::ProtocolLabel(line.before);
    switch (line.reason) {
        case PlanReason::none:
            return {};
        case PlanReason::protocolChanged:
            return "(was " + was + ")";
        case PlanReason::writeProtectSet:
            return "(" + std::string(kIrreversible) + ")";
        case PlanReason::protocolAndWriteProtect:
            return "(was " + was + "; " + std::string(kIrreversible) + ")";
        case PlanReason::writeProtected:
            return "(conflict: write-protected as " + was + ")";
        case PlanReason::writeProtectCleared:
            return std::string("(conflict: write-protect cannot be cleared)");
        case PlanReason::noFreeSlot:
            // Shows capacity minus one, never below zero: capacity 16 is shown as 15 entries,
            // capacity 0 as 0.
            return "(conflict: capacity exceeded; the table takes " +
                   std::to_string(std::max(capacity - 1, 0)) + " entries)";
        case PlanReason::unknownProtocol:
            return std::string("(conflict: protocol unknown cannot be written)");
        case PlanReason::heldTwice:
            return std::string("(conflict: the driver holds this VID/PID more than once)");
        case PlanReason::notWanted:
            return std::string("(conflict: not in the file; entries cannot be removed)");
    }
    return {};
}

std::string PlanText(const TablePlan& plan, int capacity) {
    std::vector<ShownEntry> shown;
    shown.reserve(plan.lines.size());
    for (const PlanLine& line : plan.lines) {
        shown.push_back({line.slot, line.entry, NoteFor(line, capacity)});
    }
    // Each formatted line is paired by index with the plan line at the same position and gets its
    // mark and a space in front; no line end is added here.
    const std::vector<std::string> lines = FormatAlignedLines(shown);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += MarkOf(plan.lines[i].mark);
        text += ' ';
        text += lines[i];
    }
    return text;
}

// The keys a listing entry takes; protocol and writeProtect are decoded from code, so the three
// always agree, as CheckEntry demands of an edited listing.
OrderedJson EntryJson(const DeviceEntry& entry) {
    OrderedJson item = OrderedJson::object();
    item["vid"] = FormatHex16(entry.vid);
    item["pid"] = FormatHex16(entry.pid);
    item["code"] = entry.code;
    item["protocol"] = NameOf(DecodeProtocol(entry.code));
    item["writeProtect"] = IsWriteProtected(entry.code);
    return item;
}

// What became of one driver.
enum class Result { unreadable, unchanged, refused, pending, dryRun, applied, failed };

const char* ResultName(Result result) {
    switch (result) {
        case Result::unreadable:
            return "unreadable";
        case Result::unchanged:
            return "unchanged";
        case Result::refused:
            return "refused";
        case Result::pending:
            return "pending";
        case Result::dryRun:
            return "dryRun";
        case Result::applied:
            return "applied";
        case Result::failed:
            return "failed";
    }
    return "failed";
}

// status is an exit status, capacity and count come from the last image planned, and plan is unset
// when the driver could not be read.
struct DriverOutcome {
    std::string driver;  // as typed
    std::string path;    // absolute, once known
    int status = kExitSuccess;
    Result result = Result::unchanged;
    std::string error;
    int capacity = 0;
    int count = 0;
    std::optional<TablePlan> plan;
};

// Needs a plan. applied and failed get no closing sentence, only a line end.
std::string Summary(const DriverOutcome& outcome) {
    const TablePlan& plan = *outcome.plan;
    std::string text = outcome.driver + ": " + std::to_string(plan.adds) + " to add, " +
                       std::to_string(plan.changes) + " to change, " + std::to_string(plan.kept) +
                       " kept, " + std::to_string(plan.conflicts) + " conflicts";
    switch (outcome.result) {
        case Result::unchanged:
            return text + ". No changes.\n";
        case Result::refused:
            return text + ". Nothing written.\n";
        case Result::pending:
            return text + ". Changes pending.\n";
        case Result::dryRun:
            return text + ". Dry run: nothing written.\n";
        default:
            return text + "\n";
    }
}

OrderedJson OutcomeJson(const DriverOutcome& outcome) {
    OrderedJson item = OrderedJson::object();
    item["driver"] = outcome.driver;
    // file and error are null, not empty strings, when unknown.
    item["file"] = outcome.path.empty() ? OrderedJson(nullptr) : OrderedJson(outcome.path);
    item["status"] = outcome.status;
    item["result"] = ResultName(outcome.result);
    item["error"] = outcome.error.empty() ? OrderedJson(nullptr) : OrderedJson(outcome.error);
    // An unread driver has no plan: plan and summary are null, and capacity and count are left
    // out.
    if (!outcome.plan) {
        item["plan"] = nullptr;
        item["summary"] = nullptr;
        return item;
    }
    item["capacity"] = outcome.capacity;
    item["count"] = outcome.count;
    OrderedJson lines = OrderedJson::array();
    for (const PlanLine& line : outcome.plan->lines) {
        OrderedJson shown = OrderedJson::object();
        shown["mark"] = MarkOf(line.mark);
        shown["action"] = ActionOf(line.mark);
        shown["slot"] = line.slot;
        shown.update(EntryJson(line.entry));
        const char* const reason = ReasonName(line.reason);
        shown["reason"] = *reason != '\0' ? OrderedJson(reason) : OrderedJson(nullptr);
        // was shows the entry's earlier code only for a line on a slot the table already used that
        // changes or conflicts; with count 3, slot 3 lies past the table's entries and gets null.
        const bool onTableEntry = line.slot < outcome.count;
        shown["was"] = onTableEntry && line.mark != PlanMark::same && line.mark != PlanMark::kept
                           ? EntryJson(DeviceEntry{line.entry.vid, line.entry.pid, line.before, {}})
                           : OrderedJson(nullptr);
        lines.push_back(std::move(shown));
    }
    item["plan"] = std::move(lines);
    item["summary"] = {{"add", outcome.plan->adds},
                       {"change", outcome.plan->changes},
                       {"kept", outcome.plan->kept},
                       {"conflicts", outcome.plan->conflicts}};
    return item;
}

// Holds references to the options, listing, console and file system, which must outlive it;
// RunApply keeps all of them alive through its loop.
class Applier {
  public:
    Applier(const ApplyOptions& options, const std::vector<WantedEntry>& wanted, Console& console,
            FileSystem& files)
        : m_options(options),
          m_wanted(wanted),
          m_console(console),
          m_files(files),
          m_volume(VolumeNumber(options.volume)) {}

    // Conflicts are tested before changes, so a conflicting driver is refused even with --check or
    // --dry-run, and --check is tested before --dry-run, so it decides when both are given.
    DriverOutcome Run(const std::string& driver) {
        DriverOutcome outcome;
        outcome.driver = driver;
        Console console = m_console.About(driver);
        // Read, and plan on what was read: a driver that already matches, or that the plan
        // cannot change, is never opened for writing, and no lock keeps that answer back.
        DriverSession reading(m_files);
        reading.SetVolume(m_volume);
        const int loaded = reading.Load(driver, Access::peek, console);
        // The path is taken before the status is checked, so the outcome holds whatever path the
        // load reached, even when it failed.
        outcome.path = reading.path();
        if (loaded != kExitSuccess) {
            return Unreadable(std::move(outcome), loaded, console);
        }
        Plan(outcome, reading.image());
        if (outcome.plan->conflicts > 0) {
            return Show(std::move(outcome), Result::refused, kExitRefused, console);
        }
        if (!outcome.plan->HasChanges()) {
            return Show(std::move(outcome), Result::unchanged, kExitSuccess, console);
        }
        if (m_options.check) {
            return Show(std::move(outcome), Result::pending, kExitPending, console);
        }
        if (m_options.dryRun) {
            return Show(std::move(outcome), Result::dryRun, kExitSuccess, console);
        }

        // Now held for writing: the plan is made again on what this load read, since the
        // file may have changed since, and it is that plan that is carried out or refused.
        DriverSession editing(m_files);
        editing.SetVolume(m_volume);
        if (const int status = editing.Load(driver, Access::edit, console);
            status != kExitSuccess) {
            return Unreadable(std::move(outcome), status, console);
        }
        Plan(outcome, editing.image());
        if (outcome.plan->conflicts > 0) {
            return Show(std::move(outcome), Result::refused, kExitRefused, console);
        }
        if (!outcome.plan->HasChanges()) {
            return Show(std::move(outcome), Result::unchanged, kExitSuccess, console);
        }
        std::optional<std::string> refusal;
        // A session that cannot save is refused with the write-failure text before the plan is
        // applied to the image.
        if (!editing.CanSave()) {
            refusal = message::Of(SaveOutcome::writeFailed);
        } else if (const ApplyOutcome applied = ApplyPlan(editing.image(), *outcome.plan);
                   applied != ApplyOutcome::applyOk) {
            refusal = message::Of(applied);
        }
        if (refusal) {
            // The plan is still shown with the refusal; when even that print failed, its own
            // message stands and the refusal is not added.
            outcome = Show(std::move(outcome), Result::refused, kExitRefused, console);
            if (!outcome.error.empty()) {
                return outcome;  // not even the plan could be shown
            }
            outcome.status = console.Fail(kExitRefused, *refusal);
            outcome.error = *refusal;
            return outcome;
        }
        // The plan goes out before the save: nothing is written when it cannot be shown.
        outcome = Show(std::move(outcome), Result::applied, kExitSuccess, console);
        if (outcome.status != kExitSuccess) {
            return outcome;
        }
        // A failed save is reported as failed with the refusal status, its message taken from the
        // console's last failure.
        if (editing.SaveAllOrNothing(console) != kExitSuccess) {
            outcome.status = kExitRefused;
            outcome.result = Result::failed;
            outcome.error = console.LastFailure();
        }
        return outcome;
    }

  private:
    // capacity and count are taken from the same image the plan is made on, so a new plan after
    // the edit load replaces all three.
    void Plan(DriverOutcome& outcome, const DriverImage& image) {
        outcome.capacity = image.GetCapacity();
        outcome.count = image.GetCount();
        outcome.plan = MakePlan(image, m_wanted, m_options.exact);
    }

    // `status` is the load's: 1 for what the file or image refuses, 2 for a DRIVER the
    // command line got wrong (--volume on a driver file, IMAGE::PATH where IMAGE is none).
    DriverOutcome Unreadable(DriverOutcome outcome, int status, const Console& console) {
        outcome.status = status;
        outcome.result = Result::unreadable;
        outcome.error = console.LastFailure();
        outcome.plan.reset();
        return outcome;
    }

    // Records the result and, as text, prints the plan and its summary.
    DriverOutcome Show(DriverOutcome outcome, Result result, int status, Console& console) {
        outcome.result = result;
        outcome.status = status;
        if (!m_options.json &&
            !console.Print(PlanText(*outcome.plan, outcome.capacity) + Summary(outcome))) {
            outcome.status = console.Fail(kExitRefused, message::kCannotWriteOutput);
            outcome.result = result == Result::applied ? Result::refused : result;
            outcome.error = console.LastFailure();
        }
        return outcome;
    }

    const ApplyOptions& m_options;
    const std::vector<WantedEntry>& m_wanted;
    Console& m_console;
    FileSystem& m_files;
    std::optional<int> m_volume;  // for every DRIVER that lies in a disk image
};

// 2 before 1 before 3 before 0: a usage error says most, a pending change least.
int Worse(int a, int b) {
    // Any status not listed, the usage status included, ranks highest, and on a tie a is kept:
    // Worse(kExitPending, kExitRefused) gives kExitRefused.
    const auto rank = [](int status) {
        switch (status) {
            case kExitSuccess:
                return 0;
            case kExitPending:
                return 1;
            case kExitRefused:
                return 2;
            default:
                return 3;
        }
    };
    return rank(b) > rank(a) ? b : a;
}

}  // namespace

CLI::App* SetupApply(CLI::App& app, ApplyOptions& options) {
    CLI::App* command = app.add_subcommand(
        "apply", "Bring drivers' tables in line with a listing, showing the plan first");
    command->footer(
        "FILE is what list --json prints (its --names too), edited: entries with vid, pid, "
        "protocol and writeProtect; entries are known by VID:PID, not by slot. Each plan line "
        "is a mark and the entry's list line: + added, ~ changed (protocol, or write-protect "
        "set, which is irreversible), ! conflict, = already so, ? in the driver only (kept: "
        "entries cannot be removed). Any ! leaves that driver unwritten. Each driver is "
        "written whole or not at all, and not opened for writing when nothing changes. "
        "A DRIVER may lie in a disk image, as for list; --volume then serves every such "
        "DRIVER (on a plain driver file it is that driver's usage error). Exit status: 0 done "
        "or nothing to do; 1 a conflict or a refusal; 2 a usage or input error; 3 with "
        "--check, changes pending. With several drivers the worst wins, in the order 2, 1, 3, "
        "0.");
    // An empty type name keeps a type hint off FILE in the help.
    command->add_option("FILE", options.file, "The wanted table (list --json), or - for stdin")
        ->required()
        ->type_name("");
    AddDriverArguments(*command, options.drivers, options.volume);
    command->add_flag("--dry-run", options.dryRun, "Show the plan; write nothing");
    command->add_flag("--check", options.check,
                      "Write nothing; exit 0 when every driver matches, 3 when changes are "
                      "pending, 1 on conflicts");
    command->add_flag("--exact", options.exact,
                      "Make every entry that is in the driver but not in FILE a conflict");
    command->add_flag("--json", options.json, "Print the plans as one JSON object");
    return command;
}

int RunApply(const ApplyOptions& options, std::istream& in, Console& console, FileSystem& files) {
    const std::string input = options.file == kStandardInput ? "standard input" : options.file;
    const auto text = ReadInput(options.file, in);
    // An unreadable or invalid listing ends the command with the usage status before any driver is
    // opened.
    if (!text) {
        return console.Fail(kExitUsage, "apply: " + input + " cannot be read");
    }
    Parsed parsed = ParseListing(*text);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        return console.Fail(kExitUsage, "apply: " + input + ": " + *message);
    }
    const auto& wanted = std::get<std::vector<WantedEntry>>(parsed);

    Applier applier(options, wanted, console, files);
    int status = kExitSuccess;
    OrderedJson drivers = OrderedJson::array();
    // Drivers run in the order given, each whatever became of the ones before, and status keeps
    // the worst.
    for (const std::string& driver : options.drivers) {
        const DriverOutcome outcome = applier.Run(driver);
        status = Worse(status, outcome.status);
        if (options.json) {
            drivers.push_back(OutcomeJson(outcome));
        }
    }
    // With --json, one document is printed after every driver has run, so no partial JSON goes
    // out.
    if (options.json) {
        OrderedJson document = OrderedJson::object();
        document["input"] = options.file;
        document["status"] = status;
        document["drivers"] = std::move(drivers);
        if (!console.Print(document.dump(2, ' ', false, OrderedJson::error_handler_t::replace) +
                           "\n")) {
            // A failure to print it can only worsen the status already reached.
            return Worse(status, console.Fail(kExitRefused, message::kCannotWriteOutput));
        }
    }
    return status;
}

}  // namespace morvex::cli

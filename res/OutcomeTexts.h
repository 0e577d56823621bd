// The messages for the outcomes of loading, editing, saving and the report, one source for the
// dialog and the command line, so that both say the same words (typos included) to match on.
#pragma once

#include <optional>
#include <string_view>

#include "editor/EntryEditor.h"
#include "image/DriverImage.h"
#include "report/TextReport.h"

namespace morvex::res::text {

inline constexpr std::string_view kNotEnoughMemory = "Not enoght memory space.";
inline constexpr std::string_view kCannotRead = "Can not read driver's image.";
inline constexpr std::string_view kInvalidImage = "Invalid driver's image.";
inline constexpr std::string_view kMaximumEntryOver = "Maximum entry over.";
inline constexpr std::string_view kInvalidHex = "Invalid hex string.";
inline constexpr std::string_view kInvalidProtocol = "Invalid protocol type.";
inline constexpr std::string_view kDuplicateEntry = "The same VID/PID is already exist.";
inline constexpr std::string_view kSaveSettings = "Save settings ?";
inline constexpr std::string_view kCannotUpdate = "Can not update driver's image.";
inline constexpr std::string_view kTextOutFailure = "Text-out failure.";
inline constexpr std::string_view kTextOutDone = "Text-out done.";

}  // namespace morvex::res::text

namespace morvex::res {

// The message each outcome is reported with; nothing for success, which each place reports
// in its own way (or not at all). A switch with no default: a new outcome without a message
// is a compiler warning, and warnings are errors.
inline std::optional<std::string_view> MessageFor(BufferOutcome outcome) {
    switch (outcome) {
        case BufferOutcome::ready:
            return std::nullopt;
        case BufferOutcome::noMemory:
            return text::kNotEnoughMemory;
    }
    return text::kNotEnoughMemory;
}

inline std::optional<std::string_view> MessageFor(LoadOutcome outcome) {
    switch (outcome) {
        case LoadOutcome::loaded:
            return std::nullopt;
        case LoadOutcome::readFailed:
            return text::kCannotRead;
        case LoadOutcome::noTable:
            return text::kInvalidImage;
    }
    return text::kCannotRead;
}

inline std::optional<std::string_view> MessageFor(ApplyOutcome outcome) {
    switch (outcome) {
        case ApplyOutcome::applyOk:
            return std::nullopt;
        case ApplyOutcome::maximumEntryOver:
            return text::kMaximumEntryOver;
        case ApplyOutcome::invalidHex:
            return text::kInvalidHex;
        case ApplyOutcome::invalidProtocol:
            return text::kInvalidProtocol;
        case ApplyOutcome::duplicateEntry:
            return text::kDuplicateEntry;
    }
    return text::kInvalidHex;
}

inline std::optional<std::string_view> MessageFor(SaveOutcome outcome) {
    switch (outcome) {
        case SaveOutcome::saved:
            return std::nullopt;
        case SaveOutcome::writeFailed:
            return text::kCannotUpdate;
    }
    return text::kCannotUpdate;
}

inline std::optional<std::string_view> MessageFor(ReportOutcome outcome) {
    switch (outcome) {
        case ReportOutcome::written:
            return std::nullopt;
        case ReportOutcome::reportFailed:
            return text::kTextOutFailure;
    }
    return text::kTextOutFailure;
}

}  // namespace morvex::res

// The lines of usb.ids' vendor list, and opening the file.
#include "devices/UsbIdsLines.h"

#include <algorithm>

#include "platform/HexDigit.h"

namespace morvex::devices {
namespace {

// A larger file is not a usb.ids (the real one is under 1 MB); refusing it bounds the memory
// a stray file can take.
constexpr std::size_t kLargestFile = 64u << 20;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Four hex digits at `at`, followed by a blank or the line's end.
std::optional<std::uint16_t> ReadId(std::string_view line, std::size_t at) {
    if (line.size() < at + 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = platform::HexDigitValue(line[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<unsigned>(digit);
    }
    if (line.size() > at + 4 && !IsBlank(line[at + 4])) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The name after the id: from the first non-blank to the last, CR and trailing blanks
// dropped; empty when there is none.
std::string_view NameAfter(std::string_view line, std::size_t from) {
    std::size_t begin = std::min(from, line.size());
    while (begin < line.size() && IsBlank(line[begin])) {
        ++begin;
    }
    std::size_t end = line.size();
    while (end > begin && IsBlank(line[end - 1])) {
        --end;
    }
    return line.substr(begin, end - begin);
}

}  // namespace

ListLine ReadListLine(std::string_view line) {
    if (line.empty() || line[0] == '#' ||
        std::all_of(line.begin(), line.end(), [](char c) { return IsBlank(c); })) {
        return {};
    }
    if (line[0] == '\t') {
        // Products of the vendor above; interfaces (two tabs) are not kept.
        if (line.size() > 1 && line[1] == '\t') {
            return {};
        }
        const auto pid = ReadId(line, 1);
        return pid ? ListLine{ListLine::Kind::product, *pid, NameAfter(line, 5)} : ListLine{};
    }
    const auto vid = ReadId(line, 0);
    if (!vid) {
        // The keyword sections (classes, languages ...) follow the vendors.
        return {ListLine::Kind::end, 0, {}};
    }
    // A vendor without a name still owns the products below it.
    return {ListLine::Kind::vendor, *vid, NameAfter(line, 4)};
}

std::optional<std::pair<File, std::size_t>> OpenUsbIds(const std::string& file) {
    File in(std::fopen(file.c_str(), "rb"));
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long length = std::ftell(in.get());
    if (length < 0 || static_cast<unsigned long>(length) > kLargestFile ||
        std::fseek(in.get(), 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    return std::pair{std::move(in), static_cast<std::size_t>(length)};
}

}  // namespace morvex::devices

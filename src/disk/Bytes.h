// Explicit little- and big-endian reads of on-disk fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace morvex::disk {

// None of these reads check bounds: the caller keeps at+1 (at+3, at+7) inside `b`; bytes 34 12
// give 0x1234.
inline std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    // Each byte is widened to 32 bits before shifting, so the shift by 24 cannot overflow a
    // promoted signed int.
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    // Bytes 00 00 02 00 give 0x200, that is 512.
    return (static_cast<std::uint32_t>(b[at]) << 24) |
           (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}
inline std::uint64_t Be64(std::span<const std::uint8_t> b, std::size_t at) {
    // The first four bytes form the high word.
    return (static_cast<std::uint64_t>(Be32(b, at)) << 32) | Be32(b, at + 4);
}
inline bool HasText(std::span<const std::uint8_t> b, std::size_t at, std::string_view text) {
    // Unlike the reads above, this checks bounds; it tests b.size() - at so that at + text.size()
    // cannot overflow. An empty text matches at any at up to the size, and the match is byte-exact
    // and case-sensitive.
    if (at > b.size() || b.size() - at < text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (b[at + i] != static_cast<std::uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace morvex::disk

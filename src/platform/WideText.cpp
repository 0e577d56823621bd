// The code page conversions, on MultiByteToWideChar and WideCharToMultiByte.
#include "platform/WideText.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>

namespace morvex::platform {

// The enum's values are passed straight to the API as the code page, so these checks keep them
// equal to the Windows constants; if the enum changes, the build fails instead of converting in
// another page.
static_assert(static_cast<UINT>(CodePage::ansi) == CP_ACP);
static_assert(static_cast<UINT>(CodePage::utf8) == CP_UTF8);

namespace {

// The conversion calls take lengths as int, so a longer input is refused here rather than cut
// short by the cast.
bool FitsInt(std::size_t size) {
    return size <= static_cast<std::size_t>(INT_MAX);
}

// Two calls: the first, with no buffer, returns the number of UTF-16 units needed, and the second
// fills a string of exactly that size. A zero, a negative result or a count that differs gives
// nothing. Empty text is answered before any call, because a result of 0 means failure.
std::optional<std::wstring> Widen(std::string_view text, CodePage from, DWORD flags) {
    if (text.empty()) {
        return std::wstring();
    }
    if (!FitsInt(text.size())) {
        return std::nullopt;
    }
    const UINT page = static_cast<UINT>(from);
    const int length = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(page, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (::MultiByteToWideChar(page, flags, text.data(), length, wide.data(), needed) != needed) {
        return std::nullopt;
    }
    return wide;
}

}  // namespace

// With flags 0, a failed conversion becomes an empty string, which looks the same as the result
// for empty input.
std::wstring ToUtf16(std::string_view text, CodePage from) {
    return Widen(text, from, 0).value_or(std::wstring());
}

// MB_ERR_INVALID_CHARS makes the API fail on the first invalid byte, so Widen returns nothing
// instead of a replaced character.
std::optional<std::wstring> ToUtf16Exactly(std::string_view text, CodePage from) {
    return Widen(text, from, MB_ERR_INVALID_CHARS);
}

std::string FromUtf16(std::wstring_view wide, CodePage to, bool* lossy) {
    if (lossy != nullptr) {
        *lossy = false;
    }
    // Empty or oversized input gives an empty string with `lossy` still false.
    if (wide.empty() || !FitsInt(wide.size())) {
        return {};
    }
    const UINT page = static_cast<UINT>(to);
    const int length = static_cast<int>(wide.size());
    // UTF-8 spells every character and takes neither flags nor a default character.
    const bool utf8 = to == CodePage::utf8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* const defaultChar = utf8 ? nullptr : "?";
    BOOL usedDefault = FALSE;
    // The API is asked about the default character only for ANSI. For UTF-8, usedDefault stays
    // FALSE, so `lossy` ends false.
    BOOL* const usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int needed = ::WideCharToMultiByte(page, flags, wide.data(), length, nullptr, 0,
                                             defaultChar, usedDefaultOut);
    if (needed <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(needed), '\0');
    if (::WideCharToMultiByte(page, flags, wide.data(), length, text.data(), needed, defaultChar,
                              usedDefaultOut) != needed) {
        return {};
    }
    // Set only after both calls succeed. On failure `lossy` stays false and the empty string alone
    // shows the failure.
    if (lossy != nullptr) {
        *lossy = usedDefault != FALSE;
    }
    return text;
}

// Empty input is an exact, empty result. Non-empty input that comes back empty (a failure) or
// needed a '?' gives nothing.
std::optional<std::string> FromUtf16Exactly(std::wstring_view wide, CodePage to) {
    if (wide.empty()) {
        return std::string();
    }
    bool lossy = false;
    std::string text = FromUtf16(wide, to, &lossy);
    if (text.empty() || lossy) {
        return std::nullopt;
    }
    return text;
}

}  // namespace morvex::platform

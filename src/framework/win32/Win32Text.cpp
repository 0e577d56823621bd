// Conversions between UTF-8, UTF-16 and the ANSI code page, on the platform layer's.
#include "framework/win32/Win32Text.h"

#include "framework/win32/Win32Api.h"
#include "platform/WideText.h"

namespace morvex::fw::win32 {

using platform::CodePage;

std::wstring Widen(std::string_view utf8) {
    return platform::ToUtf16(utf8, CodePage::utf8);
}

std::string Narrow(std::wstring_view wide) {
    return platform::FromUtf16(wide, CodePage::utf8);
}

std::wstring FromAnsiPath(std::string_view ansi) {
    return platform::ToUtf16(ansi, CodePage::ansi);
}

}  // namespace morvex::fw::win32

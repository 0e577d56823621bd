// Text at the Win32 edge: the framework's UTF-8, the system's UTF-16, and file names in the
// system's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace morvex::fw::win32 {

// Invalid UTF-8 becomes U+FFFD, so a bad byte never loses the rest of the text.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A file name as the core takes it, back in UTF-16 (the other way is platform::ToAnsiPath).
std::wstring FromAnsiPath(std::string_view ansi);

}  // namespace morvex::fw::win32

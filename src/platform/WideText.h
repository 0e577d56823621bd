// Text between 8-bit code pages and Windows' UTF-16: the one place the core's file layer and
// the dialog framework's Win32 backend convert it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvex::platform {

// The two code pages the program speaks: the system's ANSI page, in which the core takes file
// names, and UTF-8, in which the framework takes text. Their Windows numbers.
enum class CodePage : unsigned { ansi = 0, utf8 = 65001 };

// `text` read in `from`. A byte the page does not define does not stop the conversion: UTF-8
// gives U+FFFD for it, so the rest of the text survives.
std::wstring ToUtf16(std::string_view text, CodePage from);
// The same, but nothing when a byte is not valid in `from`: a file name is then refused
// rather than guessed at.
std::optional<std::wstring> ToUtf16Exactly(std::string_view text, CodePage from);

// `wide` in `to`. Never a "best fit" look-alike, which as a file name would name another file:
// a character the page lacks becomes '?', which no file name holds, and `lossy` (when given)
// says that happened.
std::string FromUtf16(std::wstring_view wide, CodePage to, bool* lossy = nullptr);
// The same, but nothing when some character cannot be spelled in `to`.
std::optional<std::string> FromUtf16Exactly(std::wstring_view wide, CodePage to);

}  // namespace morvex::platform

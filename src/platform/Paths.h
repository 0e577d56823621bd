// File names taken apart as bytes, and the running program's own file name.
#pragma once

#include <string>
#include <string_view>

namespace morvex::platform {

// File names are bytes in whatever encoding the system gave them: the standard path class
// would read them as UTF-8 on Windows (and drag its locale machinery into the program). Both
// separators count everywhere, as they do on Windows.

// The folder `path` is in, without the separator after it ("/" for a file in the root);
// empty when `path` names no folder.
std::string FolderOf(std::string_view path);
// The name after the last separator: all of `path` when it has none.
std::string_view FileNameOf(std::string_view path);
// `name` inside `folder`, with the system's separator where `folder` does not end in one;
// `name` alone when `folder` is empty.
std::string InFolder(std::string_view folder, std::string_view name);

// The running program's own file, as the system names it (on Windows in the ANSI code page,
// through the short name where that page cannot spell the long one); empty when the system
// does not say.
std::string ProgramPath();

#ifdef _WIN32
// A file name as the core takes it: bytes in the ANSI code page. A name that code page
// cannot spell falls back to its short (8.3) form; failing that, each unspellable character
// becomes '?', which no file name holds, so the name opens nothing instead of the wrong file.
std::string ToAnsiPath(const std::wstring& path);
// The running program's own file as the system names it in UTF-16; empty when it does not say.
std::wstring ProgramPathWide();
#endif

}  // namespace morvex::platform

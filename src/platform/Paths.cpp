// File names as bytes, and where the running program is.
#include "platform/Paths.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/WideText.h"
#else
#include <unistd.h>
#endif

namespace morvex::platform {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::size_t LastSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}

}  // namespace

std::string FolderOf(std::string_view path) {
    const std::size_t separator = LastSeparator(path);
    if (separator == std::string_view::npos) {
        return {};
    }
    // The root keeps its separator: without it, it would name no folder at all.
    return std::string(path.substr(0, separator == 0 ? 1 : separator));
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t separator = LastSeparator(path);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string InFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path += kSeparator;
    }
    path += name;
    return path;
}

#ifdef _WIN32

std::string ToAnsiPath(const std::wstring& path) {
    bool lossy = false;
    std::string ansi = FromUtf16(path, CodePage::ansi, &lossy);
    if (!lossy) {
        return ansi;
    }
    const DWORD needed = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed > 0) {
        std::wstring shortPath(needed, L'\0');
        const DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), needed);
        if (length > 0 && length < needed) {
            shortPath.resize(length);
            if (auto shortAnsi = FromUtf16Exactly(shortPath, CodePage::ansi)) {
                return *shortAnsi;
            }
        }
    }
    return ansi;
}

std::wstring ProgramPathWide() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string ProgramPath() {
    // The wide call: the ANSI one gives a "best fit" look-alike for a folder name outside the
    // code page, which names another folder or none.
    const std::wstring path = ProgramPathWide();
    return path.empty() ? std::string() : ToAnsiPath(path);
}

#else

std::string ProgramPath() {
    // argv[0] need not name the program (a link, a search of PATH); the kernel's link does.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

#endif

}  // namespace morvex::platform

// morvex-cli's entry point.
#include <iostream>

#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#endif

#include "cli/Commands.h"

namespace {

// The program's own file, whose folder holds usb.ids on Windows; argv[0] need not name it
// there. On POSIX the system's copies are used and the folder does not matter.
std::string ExecutablePath(const char* argv0) {
#ifdef _WIN32
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            break;
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
#endif
    return argv0 != nullptr ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // "report DRIVER -" must deliver the report's own CR LF byte for byte; a text-mode
    // stdout would add a second CR before every LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return morvex::cli::RunCommandLine(
        argc, argv, std::cout, std::cerr, morvex::SystemFileSystem(),
        morvex::cli::SystemDeviceSource(ExecutablePath(argc > 0 ? argv[0] : nullptr)));
}

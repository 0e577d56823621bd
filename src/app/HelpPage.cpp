// The help page's place: beside the program first, then the installed data folder.
#include "app/HelpPage.h"

#include <cstdio>

namespace morvex::app {
namespace {

// A page the desktop could show: a file that opens and reads (a folder opens on some
// systems, but does not read).
bool IsReadableFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    const bool readable = std::fgetc(file) != EOF || std::ferror(file) == 0;
    std::fclose(file);
    return readable;
}

}  // namespace

std::string FindHelpPage(const std::string& beside) {
    if (beside.empty() || IsReadableFile(beside)) {
        return beside;
    }
    // Names are taken apart as bytes, with both separators, as the framework does.
    const std::size_t separator = beside.find_last_of("/\\");
    if (separator == std::string::npos) {
        return beside;
    }
    const std::string installed = beside.substr(0, separator + 1) + "../share/morvex/morvex.html";
    return IsReadableFile(installed) ? installed : beside;
}

}  // namespace morvex::app

// The help page's place: beside the program first, then the installed data folder.
#include "app/HelpPage.h"

#include "framework/ReadableFile.h"

namespace morvex::app {

using fw::IsReadableFile;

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

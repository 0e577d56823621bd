// The help page's place: beside the program first, then the installed data folder.
#include "app/HelpPage.h"

#include "framework/ReadableFile.h"
#include "platform/Paths.h"

namespace morvex::app {

using fw::IsReadableFile;

std::string FindHelpPage(const std::string& beside) {
    if (beside.empty() || IsReadableFile(beside)) {
        return beside;
    }
    // The folder as the path spells it, its separator kept.
    const std::size_t nameStart = beside.size() - platform::FileNameOf(beside).size();
    if (nameStart == 0) {
        return beside;
    }
    const std::string installed = beside.substr(0, nameStart) + "../share/morvex/morvex.html";
    return IsReadableFile(installed) ? installed : beside;
}

}  // namespace morvex::app

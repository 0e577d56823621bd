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
    const std::string folder = platform::FolderOf(beside);
    if (folder.empty()) {
        return beside;
    }
    const std::string installed = platform::InFolder(folder, "../share/morvex/morvex.html");
    return IsReadableFile(installed) ? installed : beside;
}

}  // namespace morvex::app

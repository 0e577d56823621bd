// The program's own font configuration: where it is, and handing it to fontconfig.
#include "framework/qt/QtFontConfig.h"

#include <cstdlib>

#include "framework/ReadableFile.h"
#include "platform/Paths.h"

namespace morvex::fw::qt {
std::string ProgramFontConfiguration(const std::string& programPath) {
    std::string folder = platform::FolderOf(programPath);
    // When FolderOf gives nothing, the current directory is searched. A path with no file name
    // part finds nothing at all, since both candidates are built from that name.
    if (folder.empty()) {
        folder = ".";
    }
    const std::string name(platform::FileNameOf(programPath));
    if (name.empty()) {
        return {};
    }
    // The candidates are tried in order, so a build-tree file beside the program wins over an
    // installed one.
    for (const std::string& candidate :
         {platform::InFolder(folder, name + "-fonts.conf"),
          platform::InFolder(folder, "../share/" + name + "/fonts.conf")}) {
        if (IsReadableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

void UseProgramFontConfiguration(const std::string& programPath) {
    // A FONTCONFIG_FILE that is set, even to an empty value, is left untouched, so the choice of
    // whoever started the program wins.
    if (std::getenv("FONTCONFIG_FILE") != nullptr) {
        return;
    }
    const std::string file = ProgramFontConfiguration(programPath);
    if (!file.empty()) {
        ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    }
}

std::string RunningProgramPath(const std::string& fallback) {
    std::string self = platform::ProgramPath();
    return self.empty() ? fallback : self;
}

}  // namespace morvex::fw::qt

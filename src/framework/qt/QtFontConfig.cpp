// The program's own font configuration: where it is, and handing it to fontconfig.
#include "framework/qt/QtFontConfig.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/ReadableFile.h"

namespace morvex::fw::qt {
std::string ProgramFontConfiguration(const std::string& programPath) {
    const std::size_t separator = programPath.find_last_of('/');
    const std::string folder =
        separator == std::string::npos ? std::string(".") : programPath.substr(0, separator);
    std::string name = programPath.substr(separator == std::string::npos ? 0 : separator + 1);
    if (name.empty()) {
        return {};
    }
    for (const std::string& candidate :
         {folder + "/" + name + "-fonts.conf", folder + "/../share/" + name + "/fonts.conf"}) {
        if (IsReadableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

void UseProgramFontConfiguration(const std::string& programPath) {
    if (std::getenv("FONTCONFIG_FILE") != nullptr) {
        return;
    }
    const std::string file = ProgramFontConfiguration(programPath);
    if (!file.empty()) {
        ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    }
}

std::string RunningProgramPath(const std::string& fallback) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error || self.empty() ? fallback : self.string();
}

}  // namespace morvex::fw::qt

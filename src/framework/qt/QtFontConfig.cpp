// The program's own font configuration: where it is, and handing it to fontconfig.
#include "framework/qt/QtFontConfig.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace morvex::fw::qt {
namespace {

// A folder opens on some systems but does not read.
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

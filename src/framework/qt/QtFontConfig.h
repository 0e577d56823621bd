// The program's own font configuration, chosen before the toolkit reads any.
#pragma once

#include <string>

namespace morvex::fw::qt {

// The font configuration that belongs to the program at `programPath`: "<name>-fonts.conf"
// beside it (a build tree), else "../share/<name>/fonts.conf" from its folder (an installed
// program, under whatever prefix). Empty when neither is a file that reads.
std::string ProgramFontConfiguration(const std::string& programPath);

// Has fontconfig read the program's own configuration, when there is one and whoever started
// the program chose none (FONTCONFIG_FILE). Must run before the toolkit starts.
void UseProgramFontConfiguration(const std::string& programPath);

// The running program's path as the system names it, or `fallback` when it cannot say.
std::string RunningProgramPath(const std::string& fallback);

}  // namespace morvex::fw::qt

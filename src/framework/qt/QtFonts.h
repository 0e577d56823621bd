// The dialog font: the template's face when the system has it, the system's face otherwise.
#pragma once

#include <QFont>
#include <string_view>

namespace morvex::fw::qt {

// The dialog font, loading a shipped face when the system lacks the family.
QFont DialogFont(std::string_view family, int pointSize, int weight);

}  // namespace morvex::fw::qt

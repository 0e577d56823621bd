// The dialog font: the template's face when the system has it, the system's face otherwise.
#pragma once

#include <QFont>
#include <string_view>

namespace morvex::fw::qt {

// The dialog font: the family as the font database names it, matched without regard to
// case; the system's general font when the database has no such family.
QFont DialogFont(std::string_view family, int pointSize, int weight);

}  // namespace morvex::fw::qt

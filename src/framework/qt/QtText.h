// Texts between the framework's UTF-8 and Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace morvex::fw::qt {

QString ToQString(std::string_view text);
std::string ToUtf8(const QString& text);

}  // namespace morvex::fw::qt

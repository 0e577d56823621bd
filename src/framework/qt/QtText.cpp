// Texts between the framework's UTF-8 and Qt's strings.
#include "framework/qt/QtText.h"

namespace morvex::fw::qt {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace morvex::fw::qt

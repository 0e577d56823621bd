// The dialog font: the template's face when the system has it, the system's face otherwise.
#include "framework/qt/QtFonts.h"

#include <QFile>
#include <QFontDatabase>

#include "framework/qt/QtText.h"

namespace morvex::fw::qt {

QFont DialogFont(std::string_view family, int pointSize, int weight) {
    const QString name = ToQString(family);
    auto known = [&name] { return QFontDatabase::families().contains(name, Qt::CaseInsensitive); };
    if (!known()) {
        // Debian's fonts-wine ships faces under the Windows names.
        const QString file = QStringLiteral("/usr/share/wine/fonts/") + name.toLower() + ".ttf";
        if (QFile::exists(file)) {
            QFontDatabase::addApplicationFont(file);
        }
    }
    QFont font = known() ? QFont(name) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace morvex::fw::qt

// The dialog font: the template's face when the system has it, the system's face otherwise.
#include "framework/qt/QtFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include "framework/qt/QtText.h"

namespace morvex::fw::qt {

QFont DialogFont(std::string_view family, int pointSize, int weight) {
    // By family name: the font database lists whatever faces the system's font
    // configuration knows, wherever a package put their files. An absent face gives the
    // system's font, not whatever substitute the toolkit would pick under the family's name.
    const QString name = ToQString(family);
    QFont font = QFontDatabase::families().contains(name, Qt::CaseInsensitive)
                     ? QFont(name)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace morvex::fw::qt

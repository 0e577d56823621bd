// Dialog units: the dialog font's base units, and rectangles from dialog units to pixels.
#include "framework/qt/QtMetrics.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QRawFont>
#include <cmath>

namespace morvex::fw::qt {
namespace {

int RoundedScale(int value, int numerator, int denominator) {
    // As the platform's MulDiv: rounded to the nearest, halves away from zero.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

// The font's height as the platform measures it for dialog units: the face's Windows ascent
// and descent (OS/2 usWinAscent, usWinDescent), each scaled and rounded. FreeType's
// metrics may follow the typographic ascent instead, which makes the same face shorter
// and every dialog squat. Falls back to Qt's height when the face has no such table.
int FontCellHeight(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    constexpr qsizetype kWinDescentEnd = 78;
    if (os2.size() < kWinDescentEnd || raw.unitsPerEm() <= 0) {
        return QFontMetrics(font).height();
    }
    auto u16 = [&os2](qsizetype at) {
        return (static_cast<unsigned char>(os2[at]) << 8) | static_cast<unsigned char>(os2[at + 1]);
    };
    const double scale = raw.pixelSize() / raw.unitsPerEm();
    return static_cast<int>(std::lround(u16(74) * scale) + std::lround(u16(76) * scale));
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    // The average width of the 52 Latin letters, rounded, and the font's height.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, FontCellHeight(font)};
}

PixelRect ToPixels(const DluRect& rect, DialogBaseUnits units) {
    return {RoundedScale(rect.x, units.x, 4), RoundedScale(rect.y, units.y, 8),
            RoundedScale(rect.cx, units.x, 4), RoundedScale(rect.cy, units.y, 8)};
}

}  // namespace morvex::fw::qt

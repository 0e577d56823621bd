// Dialog units: the dialog font's base units, and rectangles from dialog units to pixels.
#pragma once

#include <QFont>

#include "framework/Backend.h"

namespace morvex::fw::qt {

// The platform's dialog base units of a font, in pixels.
struct DialogBaseUnits {
    int x = 0;  // the font's average character width
    int y = 0;  // its height
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// x·cx/4 and y·cy/8, rounded as the platform rounds them.
PixelRect ToPixels(const DluRect& rect, DialogBaseUnits units);

}  // namespace morvex::fw::qt

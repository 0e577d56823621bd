// Icon resources rasterised into Qt icons.
#pragma once

#include <QIcon>

#include "framework/Backend.h"

namespace morvex::fw::qt {

// The images of an icon resource; an empty icon for none.
QIcon ToQIcon(IconHandle icon);

}  // namespace morvex::fw::qt

// Icon resources rasterised into Qt icons.
#include "framework/qt/QtIcons.h"

#include <QImage>
#include <QPixmap>

namespace morvex::fw::qt {

QIcon ToQIcon(IconHandle icon) {
    QIcon result;
    if (icon == nullptr) {
        return result;
    }
    // Each image of the resource becomes one pixmap of its own square size, so the QIcon can
    // choose among sizes. Every pixel's ARGB value comes from IconPixelArgb.
    for (const IconImage& image : icon->images) {
        QImage pixels(image.size, image.size, QImage::Format_ARGB32);
        for (int y = 0; y < image.size; ++y) {
            for (int x = 0; x < image.size; ++x) {
                pixels.setPixel(x, y, IconPixelArgb(*icon, image, x, y));
            }
        }
        result.addPixmap(QPixmap::fromImage(pixels));
    }
    return result;
}

}  // namespace morvex::fw::qt

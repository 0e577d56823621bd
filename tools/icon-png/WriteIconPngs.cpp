// Writes the program icon from res/ as PNG files for the desktop's icon themes.
//   morvex_icon_pngs <folder>   writes <folder>/<N>x<N>/apps/morvex.png for N = 16, 32, 48
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

#include "ProgramIcon.h"
#include "framework/Template.h"

namespace {

using morvex::fw::IconImage;
using morvex::fw::IconPixelArgb;
using morvex::res::icon::kProgramIcon;

// The drawn image of `size` pixels, or nullptr.
const IconImage* DrawnImage(int size) {
    for (const IconImage& image : kProgramIcon.images) {
        if (image.size == size) {
            return &image;
        }
    }
    return nullptr;
}

// `size` pixels square from the drawn image `from`: nearest neighbour when the sizes differ,
// so the hard pixel edges of the 16-colour drawing stay hard.
QImage Render(const IconImage& from, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            image.setPixel(
                x, y,
                IconPixelArgb(kProgramIcon, from, x * from.size / size, y * from.size / size));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvex_icon_pngs <folder>\n");
        return 2;
    }
    // Each size from its own drawing where there is one, else from the 32-pixel drawing.
    const IconImage* large = DrawnImage(32);
    if (large == nullptr) {
        std::fprintf(stderr, "morvex_icon_pngs: the program icon has no 32-pixel image\n");
        return 1;
    }
    for (const int size : {16, 32, 48}) {
        const IconImage* drawn = DrawnImage(size);
        const QString folder =
            QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QStringLiteral("/morvex.png");
        if (!QDir().mkpath(folder) ||
            !Render(drawn != nullptr ? *drawn : *large, size).save(file, "PNG")) {
            std::fprintf(stderr, "morvex_icon_pngs: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

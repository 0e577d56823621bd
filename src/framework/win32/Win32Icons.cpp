// Icons: the executable's icon resource, or a 32-bit icon drawn from the resource data.
#include "framework/win32/Win32Icons.h"

#include <cstdlib>
#include <vector>

namespace morvex::fw::win32 {
namespace {

// One cache entry: the icon asked for, the pixel size requested and the handle that request
// produced.
struct LoadedIcon {
    IconHandle icon;
    int size;
    HICON handle;
};

// A handful at most (one icon, one or two sizes): a list is all it takes.
std::vector<LoadedIcon>& LoadedIcons() {
    static std::vector<LoadedIcon> icons;
    return icons;
}

// The image closest to `size`, preferring a larger one (shrinking looks better).
const IconImage* ClosestImage(const IconResource& icon, int size) {
    // The first image seeds the search. An icon with no images yields null, which DrawIconFromData
    // treats as nothing to draw.
    const IconImage* best = nullptr;
    for (const IconImage& image : icon.images) {
        if (best == nullptr) {
            best = &image;
            continue;
        }
        const int distance = std::abs(image.size - size);
        const int bestDistance = std::abs(best->size - size);
        // Example: a request of 20 with images of 16 and 24 is a tie at distance 4, so 24 wins.
        if (distance < bestDistance || (distance == bestDistance && image.size > best->size)) {
            best = &image;
        }
    }
    return best;
}

HICON DrawIconFromData(const IconResource& icon, int size) {
    const IconImage* image = ClosestImage(icon, size);
    if (image == nullptr || image->size <= 0) {
        return nullptr;
    }
    const int side = image->size;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;  // top-down rows, as the data is written
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (color == nullptr) {
        return nullptr;
    }
    // Rows of the monochrome mask are padded to 16 bits; a set bit is transparent.
    const int maskStride = ((side + 15) / 16) * 2;
    // For side 20, each mask row is (35/16)*2 = 4 bytes, and the mask holds 80 bytes in all.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskStride * side), 0);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int index = IconPixelIndex(*image, x, y);
            std::uint32_t argb = 0;
            // A negative index leaves the pixel fully transparent and sets its mask bit. Any other
            // index takes its colour from the palette with alpha forced opaque.
            if (index >= 0) {
                argb = 0xFF000000u | icon.palette[static_cast<std::size_t>(index)];
            } else {
                // Bit 7 is the leftmost pixel of each byte: x = 9 sets 0x40 in byte 1 of row y.
                mask[static_cast<std::size_t>(y * maskStride + x / 8)] |=
                    static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
            pixels[y * side + x] = argb;
        }
    }
    HBITMAP monochrome = ::CreateBitmap(side, side, 1, 1, mask.data());
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = color;
    parts.hbmMask = monochrome;
    // The colour and mask bitmaps are deleted below whatever the outcome, so the icon keeps its
    // own copies of them.
    HICON result = monochrome != nullptr ? ::CreateIconIndirect(&parts) : nullptr;
    ::DeleteObject(color);
    if (monochrome != nullptr) {
        ::DeleteObject(monochrome);
    }
    return result;
}

}  // namespace

HICON IconFor(IconHandle icon, int size) {
    if (icon == nullptr) {
        return nullptr;
    }
    auto& icons = LoadedIcons();
    for (const LoadedIcon& loaded : icons) {
        // The key is the pair of icon and size, so one icon drawn at two sizes takes two entries.
        if (loaded.icon == icon && loaded.size == size) {
            return loaded.handle;
        }
    }
    // The executable's own icon resource is tried first, at exactly the size asked for.
    auto* loaded =
        static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon->id),
                                        IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (loaded == nullptr) {
        loaded = DrawIconFromData(*icon, size);
    }
    // A null result is cached as well, so a failed size is not retried until ReleaseIcons.
    icons.push_back({icon, size, loaded});
    return loaded;
}

// Every handle IconFor returned becomes invalid here. A later IconFor call loads or draws it
// again.
void ReleaseIcons() {
    for (const LoadedIcon& loaded : LoadedIcons()) {
        if (loaded.handle != nullptr) {
            ::DestroyIcon(loaded.handle);
        }
    }
    LoadedIcons().clear();
}

}  // namespace morvex::fw::win32

/*
 * render_quality.cpp - the new surfaces of the three render qualities, with
 * their palettes, colour key or background fill.
 *
 * Depends on qel12's surface creation, colour keys and fills.  A failure
 * leaves qel12's own text and gives null.
 */
#include "font/render_quality.h"

namespace krt {

QEL_Surface *SolidQuality::Create(int w, int h) const {
    QEL_Surface *surface = QEL_CreateRGBSurface(0, w, h, 8, 0, 0, 0, 0);
    if (!surface) {
        return nullptr;
    }
    QEL_Color *colors = surface->format->palette->colors;
    colors[0].r = static_cast<uint8_t>(255 - fg.r);
    colors[0].g = static_cast<uint8_t>(255 - fg.g);
    colors[0].b = static_cast<uint8_t>(255 - fg.b);
    colors[1].r = fg.r;
    colors[1].g = fg.g;
    colors[1].b = fg.b;
    QEL_SetColorKey(surface, QEL_SURFACE_COLORKEY, 0);
    return surface;
}

QEL_Surface *ShadedQuality::Create(int w, int h) const {
    QEL_Surface *surface = QEL_CreateRGBSurface(0, w, h, 8, 0, 0, 0, 0);
    if (!surface) {
        return nullptr;
    }
    QEL_Palette *palette = surface->format->palette;
    const int dr = fg.r - bg.r;
    const int dg = fg.g - bg.g;
    const int db = fg.b - bg.b;
    for (int i = 0; i < 256 && i < palette->ncolors; ++i) {
        palette->colors[i].r = static_cast<uint8_t>(bg.r + i * dr / 255);
        palette->colors[i].g = static_cast<uint8_t>(bg.g + i * dg / 255);
        palette->colors[i].b = static_cast<uint8_t>(bg.b + i * db / 255);
    }
    return surface;
}

QEL_Surface *BlendedQuality::Create(int w, int h) const {
    QEL_Surface *surface =
        QEL_CreateRGBSurface(0, w, h, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (!surface) {
        return nullptr;
    }
    QEL_FillRect(surface, nullptr, pixel);
    return surface;
}

}  // namespace krt

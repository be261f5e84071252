// Palettes of the display: the logical palette (what a surface's pixels mean,
// used by blits) and the physical palette (what the display shows), sent to
// the driver, or emulated on a true-colour screen by redrawing the shadow
// surface with the colours it should show, gamma-corrected on the way.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/video/blit_route.h"
#include "platform/video/pixel_format.h"
#include "platform/video/video_core.h"
#include "qel_error.h"

namespace {

// Copies colours into a palette from index first on; source and destination
// may be the same colours (a resend of the physical palette) or overlap.
void PutColours(QEL_Palette *pal, const QEL_Color *colors, int first, int count)
{
    if (!pal || !pal->colors || first >= pal->ncolors)
        return;
    count = std::min(count, pal->ncolors - first);
    if (count > 0 && pal->colors + first != colors)
        std::memmove(pal->colors + first, colors, sizeof(QEL_Color) * static_cast<size_t>(count));
}

QEL_Palette *CopyPalette(const QEL_Palette *from)
{
    auto *pal = static_cast<QEL_Palette *>(std::malloc(sizeof(QEL_Palette)));
    auto *colors = static_cast<QEL_Color *>(std::malloc(sizeof(QEL_Color) * static_cast<size_t>(from->ncolors)));
    if (!pal || !colors) {
        std::free(pal);
        std::free(colors);
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    pal->ncolors = from->ncolors;
    pal->colors = colors;
    std::memcpy(colors, from->colors, sizeof(QEL_Color) * static_cast<size_t>(from->ncolors));
    return pal;
}

void StoreLogicalPalette(QEL_VideoDevice *device, QEL_Surface *surface, const QEL_Color *colors, int first,
                         int count)
{
    PutColours(surface->format->palette, colors, first, count);
    // An 8-bit shadow over an 8-bit screen: the screen's pixels mean the same.
    if (device && surface == device->shadow && device->screen)
        PutColours(device->screen->format->palette, colors, first, count);
    QEL_MarkFormatChanged(surface);
}

// The shadow shows its colours through the screen's pixels: the blit to the
// screen is built again with them and the whole picture is drawn anew.
void EmulatePalette(QEL_VideoDevice *device, const QEL_Color *colors, int first, int count)
{
    QEL_Surface *shadow = device->shadow;
    if (shadow->map && shadow->map->dst == device->screen)
        QEL_InvalidateBlitRoute(shadow->map);
    if (device->gamma) {
        const QEL_Palette *shown = device->physical_palette ? device->physical_palette : shadow->format->palette;
        if (!device->gamma_colors) {
            device->gamma_colors =
                static_cast<QEL_Color *>(std::calloc(static_cast<size_t>(shown->ncolors), sizeof(QEL_Color)));
            if (device->gamma_colors)
                QEL_GammaCorrectColors(device->gamma, shown->colors, device->gamma_colors, shown->ncolors);
        }
        if (device->gamma_colors && first < shown->ncolors)
            QEL_GammaCorrectColors(device->gamma, colors, device->gamma_colors + first,
                                   std::min(count, shown->ncolors - first));
    }
    QEL_UpdateRect(shadow, 0, 0, 0, 0);
}

int SendToScreen(QEL_VideoDevice *device, const QEL_Color *colors, int first, int count)
{
    int result = 0;
    if (device->gamma) {
        auto *corrected = static_cast<QEL_Color *>(std::malloc(sizeof(QEL_Color) * static_cast<size_t>(count)));
        if (!corrected) {
            QEL_Error(QEL_ERR_NOMEM);
            return 0;
        }
        QEL_GammaCorrectColors(device->gamma, colors, corrected, count);
        result = device->SetColors ? device->SetColors(device, first, count, corrected) : 0;
        std::free(corrected);
    } else {
        result = device->SetColors ? device->SetColors(device, first, count, colors) : 0;
    }
    QEL_CursorPaletteChanged();
    return result;
}

int StorePhysicalPalette(QEL_VideoDevice *device, QEL_Surface *surface, const QEL_Color *colors, int first,
                         int count)
{
    if (device->physical_palette)
        PutColours(device->physical_palette, colors, first, count);
    if (surface == device->shadow) {
        if (!(device->screen->flags & QEL_SURFACE_HWPALETTE)) {
            EmulatePalette(device, colors, first, count);
            return 1;
        }
        surface = device->screen;
    }
    if (surface == device->screen)
        return SendToScreen(device, colors, first, count);
    return 1;
}

} // namespace

extern "C" QEL_EXPORT int QEL_SetPalette(QEL_Surface *surface, int flags, const QEL_Color *colors, int first,
                                         int count)
{
    if (!surface)
        return 0;
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || surface != device->public_surface)
        flags &= ~QEL_PHYSPAL;
    else if (device->screen && !(device->screen->flags & QEL_SURFACE_HWPALETTE))
        flags = QEL_LOGPAL | QEL_PHYSPAL;

    QEL_Palette *pal = surface->format->palette;
    if (!pal || !colors)
        return 0;
    // Measured against the colours the palette really has, so neither a first
    // entry nor a count from the caller can reach past them.
    if (first < 0 || first >= pal->ncolors || count < 0)
        return 0;
    int result = 1;
    if (count > pal->ncolors - first) {
        count = pal->ncolors - first;
        result = 0;
    }
    if (count == 0)
        return result;

    if (flags & QEL_LOGPAL)
        StoreLogicalPalette(device, surface, colors, first, count);
    if (flags & QEL_PHYSPAL) {
        if (!device->physical_palette && !(flags & QEL_LOGPAL)) {
            device->physical_palette = CopyPalette(pal);
            if (!device->physical_palette)
                return result;
        }
        if (!StorePhysicalPalette(device, surface, colors, first, count))
            result = 0;
    }
    return result;
}

extern "C" QEL_EXPORT int QEL_SetColors(QEL_Surface *surface, const QEL_Color *colors, int first, int count)
{
    return QEL_SetPalette(surface, QEL_LOGPAL | QEL_PHYSPAL, colors, first, count);
}

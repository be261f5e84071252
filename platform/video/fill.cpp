// Rectangle fills of 8- to 32-bit surfaces (through the driver when it
// accelerates fills of display memory), and the alpha channel fill.  1- and
// 4-bit surfaces have no fill.
#include <cstring>

#include "platform/video/surface.h"
#include "platform/video/video_device.h"
#include "qel_error.h"

namespace {

// Fills a rectangle with one colour, or rewrites only the alpha byte of a surface's pixels.
// QEL_FillRect sorts surfaces by depth and clips the area, then either hands it to the current
// device's FillRect or locks the surface and writes the rows itself, through FillRows for 2- and
// 4-byte pixels. QEL_FillAlphaChannel stands apart: it ignores the clip rectangle and covers the
// whole surface.
int QEL_FillRectMono(QEL_Surface *, QEL_Rect *, uint32_t)
{
    QEL_SetError("1-bpp rect fill not yet implemented");
    return -1;
}

int QEL_FillRectNibble(QEL_Surface *, QEL_Rect *, uint32_t)
{
    QEL_SetError("4-bpp rect fill not yet implemented");
    return -1;
}

// Rows are stepped by pitch bytes, as they can be longer than w pixels. The memcpy stores value
// without needing row to be aligned for T.
template <typename T>
void FillRows(uint8_t *row, int pitch, int w, int h, T value)
{
    for (int y = 0; y < h; ++y, row += pitch) {
        T *p = reinterpret_cast<T *>(row);
        for (int x = 0; x < w; ++x)
            std::memcpy(p + x, &value, sizeof(T));
    }
}

} // namespace

extern "C" QEL_EXPORT int QEL_FillRect(QEL_Surface *dst, QEL_Rect *rect, uint32_t color)
{
    if (!dst) {
        QEL_SetError("Fill rect on unsupported surface format");
        return -1;
    }
    const QEL_PixelFormat *f = dst->format;
    if (f->BitsPerPixel < 8) {
        if (f->BitsPerPixel == 1)
            return QEL_FillRectMono(dst, rect, color);
        if (f->BitsPerPixel == 4)
            return QEL_FillRectNibble(dst, rect, color);
        QEL_SetError("Fill rect on unsupported surface format");
        return -1;
    }
    QEL_Rect area;
    // A caller's rectangle is clipped in place, so it holds the clipped area afterwards; nothing
    // left to fill counts as success.
    if (rect) {
        if (!QEL_IntersectRects(rect, &dst->clip_rect, rect))
            return 0;
        area = *rect;
    } else {
        area = dst->clip_rect;
    }
    QEL_VideoDevice *dev = QEL_CurrentVideo;
    if ((dst->flags & QEL_SURFACE_HW) && dev && dev->FillRect && (dev->info.flags & QEL_VIDEO_CAP_HW_FILL)) {
        // The shift is made on the local copy, so it does not reach the caller's rectangle.
        if (dst == dev->screen) {
            area.x = static_cast<int16_t>(area.x + dev->offset_x);
            area.y = static_cast<int16_t>(area.y + dev->offset_y);
        }
        return dev->FillRect(dev, dst, &area, color);
    }
    if (QEL_LockSurface(dst) < 0)
        return -1;
    if (area.w && area.h) {
        const int bpp = f->BytesPerPixel;
        uint8_t *row = static_cast<uint8_t *>(dst->pixels) + static_cast<size_t>(area.y) * dst->pitch +
                       static_cast<size_t>(area.x) * bpp;
        // Repeating one byte is enough when pixels are palette indexes or when all bytes of the
        // colour are 0.
        if (f->palette || color == 0) {
            for (int y = 0; y < area.h; ++y, row += dst->pitch)
                std::memset(row, static_cast<uint8_t>(color), static_cast<size_t>(area.w) * bpp);
        } else if (bpp == 4) {
            FillRows<uint32_t>(row, dst->pitch, area.w, area.h, color);
        } else if (bpp == 2) {
            FillRows<uint16_t>(row, dst->pitch, area.w, area.h, static_cast<uint16_t>(color));
        } else if (bpp == 3) {
            for (int y = 0; y < area.h; ++y, row += dst->pitch) {
                for (int x = 0; x < area.w; ++x) {
                    // Low byte first: 0x112233 is stored as 33 22 11.
                    row[3 * x] = static_cast<uint8_t>(color);
                    row[3 * x + 1] = static_cast<uint8_t>(color >> 8);
                    row[3 * x + 2] = static_cast<uint8_t>(color >> 16);
                }
            }
        }
    }
    QEL_UnlockSurface(dst);
    return 0;
}

int QEL_FillAlphaChannel(QEL_Surface *surface, uint8_t alpha)
{
    const QEL_PixelFormat *f = surface->format;
    int byte;
    // The alpha byte's place follows from little-endian storage: mask 0xFF000000 is the fourth
    // byte, 0x000000FF the first. Other layouts fail before the surface is locked.
    if (f->BytesPerPixel == 4 && f->Amask == 0xFF000000u)
        byte = 3;
    else if (f->BytesPerPixel == 4 && f->Amask == 0x000000FFu)
        byte = 0;
    else {
        QEL_SetError("Unsupported surface alpha mask format");
        return -1;
    }
    const bool lock = QEL_SurfaceNeedsLock(surface);
    if (lock && QEL_LockSurface(surface) < 0)
        return -1;
    for (int y = surface->h - 1; y >= 0; --y) {
        uint8_t *row = static_cast<uint8_t *>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x)
            row[4 * x + byte] = alpha;
    }
    if (lock)
        QEL_UnlockSurface(surface);
    return 0;
}

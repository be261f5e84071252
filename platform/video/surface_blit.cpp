// The blit entries (clipping and trusting) and conversion of a surface to
// another pixel format, which carries its colour key and alpha across.
#include <cstring>

#include "platform/video/blit_route.h"
#include "platform/video/pixel_format.h"
#include "platform/video/surface.h"
#include "platform/video/video_device.h"
#include "qel_error.h"

// Copies rectangles of pixels between surfaces, directly or as the core of a format conversion.
// QEL_UpperBlit trims the request to the source and to the destination's clip rectangle, writes
// the result back to dstrect and hands it to QEL_LowerBlit. That one does no bounds checks: it
// binds the source's route again if it no longer fits, then calls the driver's or the software
// copier. QEL_ConvertSurface goes straight to the lower blit with whole surfaces, taking key and
// alpha settings off the source for the copy and restoring them afterwards.
extern "C" QEL_EXPORT int QEL_UpperBlit(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect)
{
    if (!src || !dst) {
        QEL_SetError("QEL_UpperBlit: passed a NULL surface");
        return -1;
    }
    if (src->locked > 0 || dst->locked > 0) {
        QEL_SetError("Surfaces must not be locked during blit");
        return -1;
    }
    QEL_Rect local{0, 0, 0, 0};
    // A null dstrect means the top left corner, and the local rectangle absorbs the results
    // written back below.
    if (!dstrect)
        dstrect = &local;
    int dx = dstrect->x, dy = dstrect->y;
    int sx = 0, sy = 0, w = src->w, h = src->h;
    if (srcrect) {
        sx = srcrect->x, sy = srcrect->y, w = srcrect->w, h = srcrect->h;
        // A negative start moves the destination along with it: x -3 and width 10 become x 0 and
        // width 7, drawn 3 pixels further right.
        if (sx < 0) {
            w += sx;
            dx -= sx;
            sx = 0;
        }
        if (w > src->w - sx)
            w = src->w - sx;
        if (sy < 0) {
            h += sy;
            dy -= sy;
            sy = 0;
        }
        if (h > src->h - sy)
            h = src->h - sy;
    }
    const QEL_Rect &c = dst->clip_rect;
    // Cutting the leading edge advances source and destination together so the picture does not
    // shift: with the clip at 10, dx 4 and width 20, the cut is 6, leaving width 14 at dx 10.
    if (c.x - dx > 0) {
        const int cut = c.x - dx;
        w -= cut, sx += cut, dx += cut;
    }
    if (dx + w > c.x + c.w)
        w -= dx + w - (c.x + c.w);
    if (c.y - dy > 0) {
        const int cut = c.y - dy;
        h -= cut, sy += cut, dy += cut;
    }
    if (dy + h > c.y + c.h)
        h -= dy + h - (c.y + c.h);

    // Nothing visible counts as success; the zero size tells the caller that no pixels were
    // touched.
    if (w <= 0 || h <= 0) {
        dstrect->w = dstrect->h = 0;
        return 0;
    }
    QEL_Rect sr{static_cast<int16_t>(sx), static_cast<int16_t>(sy), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
    dstrect->x = static_cast<int16_t>(dx);
    dstrect->y = static_cast<int16_t>(dy);
    dstrect->w = static_cast<uint16_t>(w);
    dstrect->h = static_cast<uint16_t>(h);
    return QEL_LowerBlit(src, &sr, dst, dstrect);
}

extern "C" QEL_EXPORT int QEL_LowerBlit(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect)
{
    if (!src || !dst || !srcrect || !dstrect) {
        QEL_SetError("QEL_UpperBlit: passed a NULL surface");
        return -1;
    }
    QEL_BlitRoute *route = src->map;
    // A source holds one route, for one destination. Another destination, or a changed format
    // version on the same one, needs a new binding before either copier may be used.
    if (route->dst != dst || route->format_version != dst->format_version) {
        if (QEL_BindBlitRoute(src, dst) < 0)
            return -1;
    }
    if ((src->flags & QEL_SURFACE_HWBLIT) && route->hw_blit) {
        // Copies take the screen offset, so the caller's rectangles keep their surface
        // coordinates.
        QEL_Rect s = *srcrect, d = *dstrect;
        const QEL_VideoDevice *dev = QEL_CurrentVideo;
        if (dev) {
            if (src == dev->screen) {
                s.x = static_cast<int16_t>(s.x + dev->offset_x);
                s.y = static_cast<int16_t>(s.y + dev->offset_y);
            }
            if (dst == dev->screen) {
                d.x = static_cast<int16_t>(d.x + dev->offset_x);
                d.y = static_cast<int16_t>(d.y + dev->offset_y);
            }
        }
        return route->hw_blit(src, &s, dst, &d);
    }
    return route->sw_blit(src, srcrect, dst, dstrect);
}

namespace {

// A palette whose entries are all black counts as empty, just like one without a colour array.
bool PaletteIsEmpty(const QEL_Palette *pal)
{
    if (!pal->colors)
        return true;
    for (int i = 0; i < pal->ncolors; ++i) {
        if (pal->colors[i].r || pal->colors[i].g || pal->colors[i].b)
            return false;
    }
    return true;
}

} // namespace

extern "C" QEL_EXPORT QEL_Surface *QEL_ConvertSurface(QEL_Surface *src, const QEL_PixelFormat *format, uint32_t flags)
{
    if (!src || !format) {
        QEL_SetError("QEL_UpperBlit: passed a NULL surface");
        return nullptr;
    }
    if (format->palette && PaletteIsEmpty(format->palette)) {
        QEL_SetError("Empty destination palette");
        return nullptr;
    }
    // An alpha format stays out of display memory unless the driver can blit alpha there.
    if (format->Amask && (flags & QEL_SURFACE_HW)) {
        const QEL_VideoDevice *dev = QEL_CurrentVideo;
        if (!dev || !(dev->info.flags & QEL_VIDEO_CAP_HW_ALPHA_BLIT))
            flags &= ~QEL_SURFACE_HW;
    }
    QEL_Surface *out = QEL_CreateRGBSurface(flags, src->w, src->h, format->BitsPerPixel, format->Rmask, format->Gmask,
                                            format->Bmask, format->Amask);
    if (!out)
        return nullptr;
    // The palette must be in place before the copy and before QEL_MapRGB looks up the key in the
    // new format.
    if (format->palette && out->format->palette) {
        int n = format->palette->ncolors;
        // Limits the entries to what the pixel depth can index: 16 for 4 bits, 256 for 8.
        const int room = 1 << (out->format->BitsPerPixel <= 8 ? out->format->BitsPerPixel : 8);
        if (n > room)
            n = room;
        if (n < 0)
            n = 0;
        std::memcpy(out->format->palette->colors, format->palette->colors, sizeof(QEL_Color) * n);
        out->format->palette->ncolors = n;
    }

    // Saved now because clearing the key below also clears both of these bits and zeroes the
    // stored key.
    const uint32_t key_bits = src->flags & (QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK);
    const uint32_t key = src->format->colorkey;
    bool carry_key = false;
    if ((src->flags & QEL_SURFACE_COLORKEY) && ((flags & QEL_SURFACE_COLORKEY) || !format->Amask)) {
        carry_key = true;
        QEL_SetColorKey(src, 0, 0);
    }
    const uint32_t alpha_bits = src->flags & (QEL_SURFACE_ALPHA | QEL_SURFACE_RLE_OK);
    uint8_t alpha = 0;
    bool carry_alpha = false;
    if (src->flags & QEL_SURFACE_ALPHA) {
        carry_alpha = true;
        if (format->Amask) {
            // With an alpha mask in the target only the flag is lifted, and the source keeps its
            // alpha value. Otherwise QEL_SetAlpha resets that value to 255, so it is saved first.
            src->flags &= ~QEL_SURFACE_ALPHA;
        } else {
            alpha = src->format->alpha;
            QEL_SetAlpha(src, 0, 0);
        }
    }
    // Runs on both the failing and the successful path and must mirror the two ways alpha was
    // switched off above.
    const auto restore_source = [&] {
        if (carry_key)
            QEL_SetColorKey(src, key_bits, key);
        if (carry_alpha) {
            if (format->Amask)
                src->flags |= QEL_SURFACE_ALPHA;
            else
                QEL_SetAlpha(src, alpha_bits, alpha);
        }
    };

    QEL_Rect whole{0, 0, static_cast<uint16_t>(src->w), static_cast<uint16_t>(src->h)};
    QEL_Rect at{0, 0, static_cast<uint16_t>(src->w), static_cast<uint16_t>(src->h)};
    // A copy that failed would hand back a blank surface as if converted.
    if (QEL_LowerBlit(src, &whole, out, &at) < 0) {
        restore_source();
        QEL_FreeSurface(out);
        return nullptr;
    }
    QEL_SetClipRect(out, &src->clip_rect);

    if (carry_key) {
        uint8_t r, g, b;
        // The key is a pixel value in the source's format, so it goes through its colour to become
        // one in the new format. The saved copy is used because the source's own key is still
        // cleared here.
        QEL_GetRGB(key, src->format, &r, &g, &b);
        QEL_SetColorKey(out, key_bits | (flags & QEL_SURFACE_RLE_OK), QEL_MapRGB(out->format, r, g, b));
    }
    if (carry_alpha)
        QEL_SetAlpha(out, alpha_bits | (flags & QEL_SURFACE_RLE_OK), alpha);
    restore_source();
    return out;
}

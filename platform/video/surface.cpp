// Surfaces: creation over library or caller memory, reference-counted freeing,
// locking (which rebuilds the plain pixels of a run-length encoded surface),
// colour key and alpha settings, and clip rectangles.  Display memory is asked
// for only while a video driver runs whose public surface is itself in display
// memory; otherwise every surface is a software surface.
#include <cstdlib>
#include <cstring>

#include "platform/core/subsystems.h"
#include "platform/video/blit_route.h"
#include "platform/video/pixel_format.h"
#include "platform/video/rle.h"
#include "platform/video/surface.h"
#include "platform/video/video_device.h"
#include "qel_error.h"

namespace {

// Builds and tears down surface records and keeps their flags, pixel pointer and blit route in
// step. The flags word is the shared state: QEL_SURFACE_RLE says that a stream stands in for the
// plain pixels, QEL_SURFACE_HWBLIT that a driver accelerates the surface's blits. The colour-key
// and alpha setters change that state and then drop the route in s->map when it may no longer fit.
// Locks nest, with the work done by the first lock and undone by the last unlock. Creation over
// caller memory runs the ordinary creation with a zero size and then fills in the record.
constexpr uint32_t kRleWish = QEL_SURFACE_RLE_OK | QEL_SURFACE_RLE;

// The colour-key or alpha bits a setting asks for: none without the setting's
// own flag, else that flag and the run-length wish of either RLE bit.
uint32_t WantedState(uint32_t flag, uint32_t bit)
{
    if (!(flag & bit))
        return 0;
    // Either RLE bit in the request turns into QEL_SURFACE_RLE_OK alone. A key flag given with
    // QEL_SURFACE_RLE yields the key bit plus permission to encode, and the mark of an existing
    // stream is not passed on.
    return bit | ((flag & kRleWish) ? QEL_SURFACE_RLE_OK : 0);
}

// Passes a setting to the driver of an accelerated surface; a driver that
// cannot take it loses the acceleration.
template <typename Call>
void TellDriver(QEL_Surface *s, Call call)
{
    if (!(s->flags & QEL_SURFACE_HWBLIT))
        return;
    QEL_VideoDevice *dev = QEL_CurrentVideo;
    // A missing driver, a refusal and an absent hook all end the same way, since the setters'
    // lambdas return -1 when the hook is null.
    if (!dev || call(dev) < 0)
        s->flags &= ~QEL_SURFACE_HWBLIT;
}

bool SizeInRange(int width, int height)
{
    // The unsigned casts make a negative size huge, so one comparison rejects both ends. The
    // widest row, 16383 pixels of 4 bytes, is 65532 bytes and still fits a 16-bit pitch.
    return static_cast<unsigned>(width) < 16384u && static_cast<unsigned>(height) < 65536u;
}

// Whether a new surface with these flags is tried in display memory.
bool WantsDisplayMemory(uint32_t flags)
{
    const QEL_VideoDevice *dev = QEL_CurrentVideo;
    if (!dev || !dev->public_surface || !(dev->public_surface->flags & QEL_SURFACE_HW))
        return false;
    // Keyed and alpha surfaces are tried in display memory even without QEL_SURFACE_HW, provided
    // the driver can blit them. A plain QEL_SURFACE_HW request needs neither capability.
    if (!(flags & (QEL_SURFACE_HW | QEL_SURFACE_COLORKEY | QEL_SURFACE_ALPHA)))
        return false;
    if ((flags & QEL_SURFACE_COLORKEY) && !(dev->info.flags & QEL_VIDEO_CAP_HW_KEY_BLIT))
        return false;
    if ((flags & QEL_SURFACE_ALPHA) && !(dev->info.flags & QEL_VIDEO_CAP_HW_ALPHA_BLIT))
        return false;
    return true;
}

// Also serves creations that fail halfway: the record comes zeroed from calloc, so pixels not yet
// allocated are null and std::free ignores them.
void FreeRecord(QEL_Surface *s)
{
    QEL_DeletePixelFormat(s->format);
    QEL_DeleteBlitRoute(s->map);
    if (!(s->flags & QEL_SURFACE_USER_PIXELS))
        std::free(s->pixels);
    std::free(s);
}

} // namespace

extern "C" QEL_EXPORT QEL_Surface *QEL_CreateRGBSurface(uint32_t flags, int width, int height, int depth,
                                                        uint32_t Rmask, uint32_t Gmask, uint32_t Bmask, uint32_t Amask)
{
    if (!SizeInRange(width, height)) {
        QEL_SetError("Width or height is too large");
        return nullptr;
    }
    const bool display_memory = WantsDisplayMemory(flags);
    auto *s = static_cast<QEL_Surface *>(std::calloc(1, sizeof(QEL_Surface)));
    if (!s) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    if (display_memory) {
        const QEL_VideoDevice *dev = QEL_CurrentVideo;
        // In display memory the caller's depth and masks give way to the driver's alpha format or
        // the public surface's format, so the result can differ from the format requested.
        const QEL_PixelFormat *from = (Amask && dev->alpha_format) ? dev->alpha_format
                                                                              : dev->public_surface->format;
        depth = from->BitsPerPixel;
        Rmask = from->Rmask, Gmask = from->Gmask, Bmask = from->Bmask, Amask = from->Amask;
    }
    s->format = QEL_NewPixelFormat(depth, Rmask, Gmask, Bmask, Amask);
    if (!s->format) {
        std::free(s);
        return nullptr;
    }
    // Tested after the masks may have been replaced: an alpha request that fell back to a public
    // format without an alpha mask does not get the flag.
    if (Amask)
        s->flags |= QEL_SURFACE_ALPHA;
    s->w = width;
    s->h = height;
    s->pitch = QEL_ComputePitch(s);
    // The full clip rectangle is taken from w and h, so both must be set before this call.
    QEL_SetClipRect(s, nullptr);
    QEL_MarkFormatChanged(s);

    bool have_pixels = false;
    if (display_memory && QEL_CurrentVideo->AllocSurface)
        have_pixels = QEL_CurrentVideo->AllocSurface(QEL_CurrentVideo, s) >= 0;
    // A refused driver allocation falls back to the heap but keeps the display's format. With a
    // zero width or height no heap buffer is made, and creation still succeeds.
    if (!have_pixels && width && height) {
        s->pixels = std::calloc(static_cast<size_t>(s->pitch) * static_cast<size_t>(height), 1);
        if (!s->pixels) {
            FreeRecord(s);
            QEL_Error(QEL_ERR_NOMEM);
            return nullptr;
        }
    }
    s->map = QEL_NewBlitRoute();
    if (!s->map) {
        if (s->hwdata && QEL_CurrentVideo && QEL_CurrentVideo->FreeSurface)
            QEL_CurrentVideo->FreeSurface(QEL_CurrentVideo, s);
        FreeRecord(s);
        return nullptr;
    }
    // Counted only past the last point of failure, so that each increment is matched by the
    // decrement in QEL_FreeSurface.
    ++QEL_LiveSurfaceCount;
    s->refcount = 1;
    return s;
}

extern "C" QEL_EXPORT QEL_Surface *QEL_CreateRGBSurfaceFrom(void *pixels, int width, int height, int depth, int pitch,
                                                            uint32_t Rmask, uint32_t Gmask, uint32_t Bmask,
                                                            uint32_t Amask)
{
    if (!SizeInRange(width, height) || pitch < 0 || pitch > 0xFFFF) {
        QEL_SetError("Width or height is too large");
        return nullptr;
    }
    // Zero flags and a zero size keep this call from trying display memory or allocating pixels.
    // The caller's buffer is then attached, stays the caller's to free, and must outlive the
    // surface.
    QEL_Surface *s = QEL_CreateRGBSurface(0, 0, 0, depth, Rmask, Gmask, Bmask, Amask);
    if (!s)
        return nullptr;
    s->flags |= QEL_SURFACE_USER_PIXELS;
    s->pixels = pixels;
    s->w = width;
    s->h = height;
    s->pitch = static_cast<uint16_t>(pitch);
    // The clip rectangle made for the zero size is empty, and QEL_UpperBlit would draw nothing
    // here until it is reset.
    QEL_SetClipRect(s, nullptr);
    return s;
}

extern "C" QEL_EXPORT void QEL_FreeSurface(QEL_Surface *s)
{
    if (!s)
        return;
    if (QEL_CurrentVideo && (s == QEL_CurrentVideo->screen || s == QEL_CurrentVideo->shadow))
        return;
    if (--s->refcount > 0)
        return;
    // Unlocking comes before the decode because the last unlock may encode the surface again.
    while (s->locked > 0)
        QEL_UnlockSurface(s);
    if (s->flags & QEL_SURFACE_RLE)
        QEL_RleDecodeSurface(s, 0);
    // The driver releases its memory while the record and its format still exist.
    if (s->hwdata && QEL_CurrentVideo && QEL_CurrentVideo->FreeSurface)
        QEL_CurrentVideo->FreeSurface(QEL_CurrentVideo, s);
    FreeRecord(s);
    --QEL_LiveSurfaceCount;
}

extern "C" QEL_EXPORT int QEL_LockSurface(QEL_Surface *s)
{
    if (!s)
        return -1;
    // Nested locks only raise the count, so the driver call, the decode and the pointer shift
    // happen once.
    if (s->locked == 0) {
        if (s->flags & (QEL_SURFACE_HW | QEL_SURFACE_ASYNC)) {
            QEL_VideoDevice *dev = QEL_CurrentVideo;
            if (dev && dev->LockSurface && dev->LockSurface(dev, s) < 0)
                return -1;
        }
        if (s->flags & QEL_SURFACE_RLE) {
            // The pixels must exist before the caller may touch them: a rebuild
            // that could not allocate leaves the surface encoded and the lock
            // refused.
            if (QEL_RleDecodeSurface(s, 1) < 0)
                return -1;
            // Marks the surface again so that the last unlock knows to encode it. Until then the
            // pixels are plain in spite of the flag.
            s->flags |= QEL_SURFACE_RLE;
        }
        s->pixels = static_cast<uint8_t *>(s->pixels) + s->offset;
    }
    ++s->locked;
    return 0;
}

extern "C" QEL_EXPORT void QEL_UnlockSurface(QEL_Surface *s)
{
    // An unmatched unlock is ignored, which keeps the count from falling below zero and the offset
    // from being subtracted twice.
    if (!s || s->locked == 0)
        return;
    if (--s->locked > 0)
        return;
    s->pixels = static_cast<uint8_t *>(s->pixels) - s->offset;
    if (s->flags & (QEL_SURFACE_HW | QEL_SURFACE_ASYNC)) {
        QEL_VideoDevice *dev = QEL_CurrentVideo;
        if (dev && dev->UnlockSurface)
            dev->UnlockSurface(dev, s);
    } else if (s->flags & QEL_SURFACE_RLE) {
        s->flags &= ~QEL_SURFACE_RLE;
        // An alpha stream is made for the route's destination, which may have
        // been freed since: the next blit binds again and encodes for the
        // destination it then has.  A surface left plain must not keep a route
        // that draws from a stream.
        if (!(s->flags & QEL_SURFACE_COLORKEY) || QEL_RleEncodeSurface(s) < 0)
            QEL_InvalidateBlitRoute(s->map);
    }
}

extern "C" QEL_EXPORT int QEL_SetColorKey(QEL_Surface *s, uint32_t flag, uint32_t key)
{
    if (!s)
        return -1;
    const uint32_t wanted = WantedState(flag, QEL_SURFACE_COLORKEY);
    if ((s->flags & (QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK)) == wanted && key == s->format->colorkey)
        return 0;
    // The stream was built with the old key, so the plain pixels are restored before the key
    // changes.
    if (s->flags & QEL_SURFACE_RLE)
        QEL_RleDecodeSurface(s, 1);
    if (wanted) {
        s->flags |= QEL_SURFACE_COLORKEY;
        s->format->colorkey = key;
        TellDriver(s, [&](QEL_VideoDevice *dev) { return dev->SetColorKey ? dev->SetColorKey(dev, s, key) : -1; });
        s->flags = (s->flags & ~QEL_SURFACE_RLE_OK) | (wanted & QEL_SURFACE_RLE_OK);
    } else {
        s->flags &= ~(QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK);
        s->format->colorkey = 0;
    }
    QEL_InvalidateBlitRoute(s->map);
    return 0;
}

extern "C" QEL_EXPORT int QEL_SetAlpha(QEL_Surface *s, uint32_t flag, uint8_t value)
{
    if (!s)
        return -1;
    const uint32_t old_flags = s->flags;
    const uint8_t old_alpha = s->format->alpha;
    const uint32_t wanted = WantedState(flag, QEL_SURFACE_ALPHA);
    // When alpha is being switched off the value does not matter, so a repeated request returns
    // early whatever value comes with it.
    if ((s->flags & (QEL_SURFACE_ALPHA | QEL_SURFACE_RLE_OK)) == wanted && (!wanted || value == old_alpha))
        return 0;
    // Unlike a key change, a new alpha keeps an existing stream while the request still permits
    // encoding.
    if (!(wanted & QEL_SURFACE_RLE_OK) && (s->flags & QEL_SURFACE_RLE))
        QEL_RleDecodeSurface(s, 1);
    if (wanted) {
        s->flags |= QEL_SURFACE_ALPHA;
        s->format->alpha = value;
        TellDriver(s, [&](QEL_VideoDevice *dev) { return dev->SetAlpha ? dev->SetAlpha(dev, s, value) : -1; });
        s->flags = (s->flags & ~QEL_SURFACE_RLE_OK) | (wanted & QEL_SURFACE_RLE_OK);
    } else {
        s->flags &= ~QEL_SURFACE_ALPHA;
        s->format->alpha = 255;
    }
    // True when exactly one of the old and new values is 255. Going from 128 to 64 gives false and
    // can keep the route; going from 128 to 255 gives true and drops it.
    const bool one_opaque = (old_alpha == 255) != (s->format->alpha == 255);
    if ((s->flags & QEL_SURFACE_HWBLIT) || s->flags != old_flags || one_opaque)
        QEL_InvalidateBlitRoute(s->map);
    return 0;
}

// The larger start and the smaller end on each axis bound the overlap: x 10 with width 20 and x 25
// with width 20 give x 25 and width 5. Edges are summed as int, beyond the 16-bit range of the
// fields. All four are computed before the result is written, so it may be one of the inputs.
int QEL_IntersectRects(const QEL_Rect *a, const QEL_Rect *b, QEL_Rect *result)
{
    const int x = a->x > b->x ? a->x : b->x;
    const int xe = (a->x + a->w < b->x + b->w) ? a->x + a->w : b->x + b->w;
    const int y = a->y > b->y ? a->y : b->y;
    const int ye = (a->y + a->h < b->y + b->h) ? a->y + a->h : b->y + b->h;
    result->x = static_cast<int16_t>(x);
    result->y = static_cast<int16_t>(y);
    // Rectangles that miss each other get a zero size instead of a negative one wrapped into a
    // large unsigned value.
    result->w = static_cast<uint16_t>(xe > x ? xe - x : 0);
    result->h = static_cast<uint16_t>(ye > y ? ye - y : 0);
    return result->w && result->h;
}

// The stored rectangle is cut to the surface, so blits that honour it stay inside the pixels. A
// rectangle wholly outside leaves an empty clip and returns 0.
extern "C" QEL_EXPORT int QEL_SetClipRect(QEL_Surface *s, const QEL_Rect *rect)
{
    if (!s)
        return 0;
    const QEL_Rect full{0, 0, static_cast<uint16_t>(s->w), static_cast<uint16_t>(s->h)};
    if (!rect) {
        s->clip_rect = full;
        return 1;
    }
    return QEL_IntersectRects(rect, &full, &s->clip_rect);
}

extern "C" QEL_EXPORT void QEL_GetClipRect(QEL_Surface *s, QEL_Rect *rect)
{
    if (s && rect)
        *rect = s->clip_rect;
}

// The public overlay operations: choosing the overlay a display gets (the
// software one, as no driver here offers overlays of its own), and showing it
// in a rectangle clipped to the overlay's own display surface, with the source
// cut in proportion.
#include <cstdlib>

#include "platform/video/yuv_overlay.h"
#include "qel_error.h"

namespace {

// Cuts the part of [pos, pos + len) outside [0, limit) and the same share of
// the source, always in proportion to the length the caller asked for.
void ClipAxis(int &src_pos, int &src_len, int &pos, int &len, int asked, int overlay_len, int limit)
{
    if (pos < 0) {
        const int cut = static_cast<int>(static_cast<int64_t>(pos) * overlay_len / asked);
        src_len += cut;
        src_pos = -cut;
        len += pos;
        pos = 0;
    }
    if (pos + len > limit) {
        const int extra = pos + len - limit;
        src_len -= static_cast<int>(static_cast<int64_t>(extra) * overlay_len / asked);
        len -= extra;
    }
}

} // namespace

extern "C" QEL_EXPORT QEL_Overlay *QEL_CreateYUVOverlay(int w, int h, uint32_t format, QEL_Surface *display)
{
    if (!display) {
        QEL_SetError("Passed a NULL display surface");
        return nullptr;
    }
    if (display->flags & QEL_SURFACE_OPENGL) {
        QEL_SetError("YUV overlays are not supported in OpenGL mode");
        return nullptr;
    }
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (device && std::getenv("QEL_VIDEO_YUV_DIRECT") && display == device->public_surface && device->screen) {
        const int bpp = device->screen->format->BytesPerPixel;
        if (bpp == 2 || bpp == 4)
            display = device->screen;
    }
    QEL_Overlay *overlay = nullptr;
    if (device && display == device->screen && device->CreateOverlay) {
        const char *hw = std::getenv("QEL_VIDEO_YUV_HWACCEL");
        if (!hw || std::atoi(hw) > 0)
            overlay = device->CreateOverlay(device, w, h, format, display);
    }
    if (!overlay)
        overlay = QEL_CreateSoftOverlay(device, w, h, format, display);
    return overlay;
}

extern "C" QEL_EXPORT int QEL_LockYUVOverlay(QEL_Overlay *overlay)
{
    if (!overlay) {
        QEL_SetError("Passed NULL overlay");
        return -1;
    }
    return overlay->hwfuncs->Lock(QEL_CurrentVideo, overlay);
}

extern "C" QEL_EXPORT void QEL_UnlockYUVOverlay(QEL_Overlay *overlay)
{
    if (overlay)
        overlay->hwfuncs->Unlock(QEL_CurrentVideo, overlay);
}

extern "C" QEL_EXPORT int QEL_DisplayYUVOverlay(QEL_Overlay *overlay, QEL_Rect *dstrect)
{
    if (!overlay || !dstrect) {
        QEL_SetError("Passed NULL overlay or dstrect");
        return -1;
    }
    if (dstrect->w == 0 || dstrect->h == 0)
        return 0;
    // The overlay writes into its own display surface, which may be smaller
    // than the screen: that surface bounds the picture.  (An overlay of a
    // driver's own shows on the screen.)
    QEL_VideoDevice *device = QEL_CurrentVideo;
    const QEL_Surface *display = QEL_SoftOverlayDisplay(overlay);
    if (!display)
        display = device ? device->screen : nullptr;
    if (!display) {
        QEL_SetError("Passed NULL overlay");
        return -1;
    }
    const int asked_w = dstrect->w, asked_h = dstrect->h;
    int sx = 0, sy = 0, sw = overlay->w, sh = overlay->h;
    int dx = dstrect->x, dy = dstrect->y, dw = asked_w, dh = asked_h;
    ClipAxis(sx, sw, dx, dw, asked_w, overlay->w, display->w);
    ClipAxis(sy, sh, dy, dh, asked_h, overlay->h, display->h);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return 0;
    QEL_Rect src{static_cast<int16_t>(sx), static_cast<int16_t>(sy), static_cast<uint16_t>(sw), static_cast<uint16_t>(sh)};
    QEL_Rect dst{static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<uint16_t>(dw), static_cast<uint16_t>(dh)};
    return overlay->hwfuncs->Display(device, overlay, &src, &dst);
}

extern "C" QEL_EXPORT void QEL_FreeYUVOverlay(QEL_Overlay *overlay)
{
    if (!overlay)
        return;
    if (overlay->hwfuncs)
        overlay->hwfuncs->Free(QEL_CurrentVideo, overlay);
    std::free(overlay);
}

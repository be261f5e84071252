// Updates: making drawn rectangles of the display surface visible.  Every
// rectangle is first clipped to the surface, so that neither the shadow copy
// nor the driver ever sees one that reaches outside it; a shadow surface is
// copied to the screen (with the colours the display shows and, when one is
// drawn in software, the cursor on top) before the driver is told.  Also the
// conversions to the display's format.
#include <algorithm>

#include "platform/video/pixel_format.h"
#include "platform/video/video_core.h"
#include "qel_error.h"

namespace {

// Rectangles are handled in batches of this many, clipped on the stack.
constexpr int kBatch = 64;

// Clips n rectangles to the surface into out; empty ones are dropped.
int ClipToSurface(const QEL_Surface *s, const QEL_Rect *rects, int n, QEL_Rect *out)
{
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const int x0 = std::max(0, int{rects[i].x});
        const int y0 = std::max(0, int{rects[i].y});
        const int x1 = std::min(s->w, rects[i].x + int{rects[i].w});
        const int y1 = std::min(s->h, rects[i].y + int{rects[i].h});
        if (x1 <= x0 || y1 <= y0)
            continue;
        out[kept++] = QEL_Rect{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint16_t>(x1 - x0),
                               static_cast<uint16_t>(y1 - y0)};
    }
    return kept;
}

// The shadow's palette shows the colours the display is meant to show while
// it is copied: the gamma-corrected ones, else the physical palette.  Without
// either (the usual case) the logical palette is used as it is.
class DisplayColours {
public:
    DisplayColours(QEL_VideoDevice *device, QEL_Surface *shadow)
    {
        QEL_Palette *pal = shadow->format->palette;
        if (!pal || (device->screen->flags & QEL_SURFACE_HWPALETTE))
            return;
        QEL_Color *shown = device->gamma_colors ? device->gamma_colors
                           : device->physical_palette ? device->physical_palette->colors
                                                      : nullptr;
        if (!shown)
            return;
        palette_ = pal;
        logical_ = pal->colors;
        pal->colors = shown;
    }
    ~DisplayColours()
    {
        if (palette_)
            palette_->colors = logical_;
    }
    DisplayColours(const DisplayColours &) = delete;
    DisplayColours &operator=(const DisplayColours &) = delete;

private:
    QEL_Palette *palette_ = nullptr;
    QEL_Color *logical_ = nullptr;
};

// Copies clipped rectangles of the shadow to the screen.  A software cursor is
// drawn into the shadow for the copy and taken out again, under the cursor
// lock, so the screen gets the cursor and the shadow keeps the picture.
void CopyShadow(QEL_VideoDevice *device, QEL_Rect *rects, int n)
{
    QEL_Surface *shadow = device->shadow;
    QEL_Surface *screen = device->screen;
    DisplayColours colours(device, shadow);
    const bool cursor = (QEL_CursorState & QEL_CURSOR_SHOWN_IN_SOFTWARE) == QEL_CURSOR_SHOWN_IN_SOFTWARE &&
                        QEL_CursorLock;
    if (cursor) {
        QEL_mutexP(QEL_CursorLock);
        QEL_DrawCursor(shadow);
    }
    for (int i = 0; i < n; ++i) {
        QEL_Rect r = rects[i];
        QEL_LowerBlit(shadow, &r, screen, &r);
    }
    if (cursor) {
        QEL_EraseCursor(shadow);
        QEL_mutexV(QEL_CursorLock);
    }
}

} // namespace

void QEL_SendScreenRects(QEL_VideoDevice *device, int count, const QEL_Rect *rects)
{
    if (!device->UpdateRects || count <= 0)
        return;
    QEL_Rect moved[kBatch];
    for (int done = 0; done < count; done += kBatch) {
        const int n = std::min(kBatch, count - done);
        for (int i = 0; i < n; ++i) {
            moved[i] = rects[done + i];
            moved[i].x = static_cast<int16_t>(moved[i].x + device->offset_x);
            moved[i].y = static_cast<int16_t>(moved[i].y + device->offset_y);
        }
        device->UpdateRects(device, n, moved);
    }
}

extern "C" QEL_EXPORT void QEL_UpdateRects(QEL_Surface *surface, int count, QEL_Rect *rects)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !surface || !rects || count <= 0)
        return;
    if ((surface->flags & QEL_SURFACE_OPENGL) && (surface->flags & QEL_SURFACE_OPENGLBLIT) != QEL_SURFACE_OPENGLBLIT) {
        QEL_SetError("OpenGL active, use QEL_GL_SwapBuffers()");
        return;
    }
    const bool from_shadow = surface == device->shadow && device->screen;
    if (!from_shadow && surface != device->screen)
        return;
    QEL_Rect clipped[kBatch];
    for (int done = 0; done < count; done += kBatch) {
        const int n = ClipToSurface(surface, rects + done, std::min(kBatch, count - done), clipped);
        if (n == 0)
            continue;
        if (from_shadow)
            CopyShadow(device, clipped, n);
        QEL_SendScreenRects(device, n, clipped);
    }
}

extern "C" QEL_EXPORT void QEL_UpdateRect(QEL_Surface *surface, int32_t x, int32_t y, uint32_t w, uint32_t h)
{
    if (!surface)
        return;
    if (w == 0)
        w = static_cast<uint32_t>(surface->w);
    if (h == 0)
        h = static_cast<uint32_t>(surface->h);
    if (int64_t{x} + w > surface->w || int64_t{y} + h > surface->h)
        return;
    // Clipped here already: a negative corner does not fit a rectangle's
    // 16-bit fields otherwise.
    const int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    const int64_t x1 = int64_t{x} + w, y1 = int64_t{y} + h;
    if (x1 <= x0 || y1 <= y0)
        return;
    QEL_Rect r{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint16_t>(x1 - x0),
               static_cast<uint16_t>(y1 - y0)};
    QEL_UpdateRects(surface, 1, &r);
}

extern "C" QEL_EXPORT int QEL_Flip(QEL_Surface *surface)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !surface)
        return -1;
    if (surface == device->shadow && device->screen) {
        QEL_Rect whole{0, 0, static_cast<uint16_t>(surface->w), static_cast<uint16_t>(surface->h)};
        if (whole.w && whole.h)
            CopyShadow(device, &whole, 1);
        surface = device->screen;
    }
    if ((surface->flags & QEL_SURFACE_DOUBLEBUF) && device->FlipSurface)
        return device->FlipSurface(device, surface);
    QEL_UpdateRect(surface, 0, 0, 0, 0);
    return 0;
}

extern "C" QEL_EXPORT QEL_Surface *QEL_DisplayFormat(QEL_Surface *surface)
{
    const QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !device->public_surface) {
        QEL_SetError("No video mode has been set");
        return nullptr;
    }
    const QEL_Surface *pub = device->public_surface;
    uint32_t flags = 0;
    if ((pub->flags & QEL_SURFACE_HW) && (device->info.flags & QEL_VIDEO_CAP_HW_TO_HW_BLIT))
        flags |= QEL_SURFACE_HW;
    if (surface)
        flags |= surface->flags & (QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK | QEL_SURFACE_ALPHA);
    return QEL_ConvertSurface(surface, pub->format, flags);
}

extern "C" QEL_EXPORT QEL_Surface *QEL_DisplayFormatAlpha(QEL_Surface *surface)
{
    const QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !device->public_surface) {
        QEL_SetError("No video mode has been set");
        return nullptr;
    }
    const QEL_Surface *pub = device->public_surface;
    const QEL_PixelFormat *vf = pub->format;
    // 8-8-8-8 in the display's component order, so the blit back to the
    // display needs no reordering.
    uint32_t r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0xFF000000u;
    switch (vf->BytesPerPixel) {
    case 2:
        if (vf->Rmask == 0x1F && (vf->Bmask == 0xF800 || vf->Bmask == 0x7C00)) {
            r = 0xFF;
            b = 0xFF0000;
        }
        break;
    case 3:
    case 4:
        if (vf->Rmask == 0xFF && vf->Bmask == 0xFF0000) {
            r = 0xFF, g = 0xFF00, b = 0xFF0000, a = 0xFF000000u;
        } else if (vf->Rmask == 0xFF00 && vf->Bmask == 0xFF000000u) {
            r = 0xFF00, g = 0xFF0000, b = 0xFF000000u, a = 0xFF;
        }
        break;
    default:
        break;
    }
    QEL_PixelFormat *format = QEL_NewPixelFormat(32, r, g, b, a);
    if (!format)
        return nullptr;
    uint32_t flags = pub->flags & QEL_SURFACE_HW;
    if (surface)
        flags |= surface->flags & (QEL_SURFACE_RLE_OK | QEL_SURFACE_ALPHA);
    QEL_Surface *converted = QEL_ConvertSurface(surface, format, flags);
    QEL_DeletePixelFormat(format);
    return converted;
}

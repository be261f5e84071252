// Video modes: which sizes and depths the driver offers, which one a request
// gets, and setting it: the driver's screen surface narrowed to the requested
// picture, centred in a larger mode, and a shadow surface in the requested
// format when the screen cannot give it.
#include <algorithm>
#include <cstring>

#include "platform/events/events_internal.h"
#include "platform/video/pixel_format.h"
#include "platform/video/video_core.h"
#include "qel_error.h"
#include "qel_main.h"
#include "qel_mouse.h"

namespace {

// Depths to try for a request, by its byte size; the requested depth itself
// goes first and a 0 ends each row.
constexpr uint8_t kDepthRows[4][7] = {
    {0, 8, 16, 15, 32, 24, 0},
    {0, 16, 15, 32, 24, 8, 0},
    {0, 24, 32, 16, 15, 8, 0},
    {0, 32, 16, 15, 24, 8, 0},
};

// The row for a depth of 8 to 32 bits, with the depth in front.
struct DepthRow {
    uint8_t depths[7];
    explicit DepthRow(int bpp)
    {
        std::memcpy(depths, kDepthRows[(bpp + 7) / 8 - 1], sizeof depths);
        depths[0] = static_cast<uint8_t>(bpp);
    }
};

QEL_Rect **ModesAtDepth(int bpp, uint32_t flags)
{
    QEL_PixelFormat format{};
    format.BitsPerPixel = static_cast<uint8_t>(bpp);
    return QEL_ListModes(&format, flags);
}

int64_t Area(const QEL_Rect *r) { return int64_t{r->w} * r->h; }

bool DepthInRange(int bpp) { return bpp >= 8 && bpp <= 32; }

void LockCursor()
{
    if (QEL_CursorLock)
        QEL_mutexP(QEL_CursorLock);
}

void UnlockCursor()
{
    if (QEL_CursorLock)
        QEL_mutexV(QEL_CursorLock);
}

// The mode the request is given, or 0 ("No video mode large enough").  A
// request the driver takes as it is keeps its size; otherwise the smallest
// listed mode that holds it, at the first depth of its row that has one.
int ChooseVideoMode(int *w, int *h, int *bpp, uint32_t flags)
{
    if (!DepthInRange(*bpp)) {
        QEL_SetError("Invalid bits per pixel (range is {8...32})");
        return 0;
    }
    if (*w <= 0 || *h <= 0) {
        QEL_SetError("Invalid width or height");
        return 0;
    }
    if (const int depth = QEL_VideoModeOK(*w, *h, *bpp, flags); depth > 0) {
        *bpp = depth;
        return 1;
    }
    const DepthRow row(*bpp);
    for (int i = 0; row.depths[i]; ++i) {
        QEL_Rect **modes = ModesAtDepth(row.depths[i], flags);
        if (!modes || modes == QEL_ANY_MODE_SIZE)
            continue;
        const QEL_Rect *best = modes[0];
        bool found = false;
        for (int m = 0; best && modes[m]; ++m) {
            const QEL_Rect *r = modes[m];
            if (r->w < *w || r->h < *h)
                continue;
            if ((r->w <= best->w || r->h <= best->h) && Area(r) <= Area(best)) {
                best = r;
                found = true;
            }
        }
        if (found) {
            *w = best->w;
            *h = best->h;
            *bpp = row.depths[i];
            return 1;
        }
    }
    QEL_SetError("No video mode large enough for %dx%d", *w, *h);
    return 0;
}

// Black everywhere, on both buffers of a double-buffered display.
void ClearDisplaySurface(QEL_Surface *s)
{
    const uint32_t black = QEL_MapRGB(s->format, 0, 0, 0);
    QEL_FillRect(s, nullptr, black);
    if ((s->flags & QEL_SURFACE_HW) && (s->flags & QEL_SURFACE_DOUBLEBUF)) {
        QEL_Flip(s);
        QEL_FillRect(s, nullptr, black);
    }
    if (s->flags & QEL_SURFACE_FULLSCREEN)
        QEL_Flip(s);
}

QEL_Surface *MakeShadowSurface(QEL_VideoDevice *device, int bpp)
{
    const QEL_Surface *screen = device->screen;
    const QEL_PixelFormat *sf = screen->format;
    const bool same_depth = bpp == sf->BitsPerPixel;
    QEL_Surface *shadow = QEL_CreateRGBSurface(0, screen->w, screen->h, bpp, same_depth ? sf->Rmask : 0,
                                               same_depth ? sf->Gmask : 0, same_depth ? sf->Bmask : 0, 0);
    if (!shadow)
        return nullptr;
    if (QEL_Palette *pal = shadow->format->palette) {
        shadow->flags |= QEL_SURFACE_HWPALETTE;
        if (same_depth && sf->palette)
            std::memcpy(pal->colors, sf->palette->colors,
                        sizeof(QEL_Color) * static_cast<size_t>(std::min(pal->ncolors, sf->palette->ncolors)));
        else
            QEL_FillDitherColors(pal->colors, bpp);
    }
    shadow->flags |= screen->flags & (QEL_SURFACE_RESIZABLE | QEL_SURFACE_NOFRAME | QEL_SURFACE_FULLSCREEN |
                                      QEL_SURFACE_DOUBLEBUF);
    return shadow;
}

// Whether the screen cannot stand for the surface the application asked for.
bool NeedsShadow(const QEL_Surface *screen, int bpp, uint32_t flags)
{
    const uint32_t sflags = screen->flags;
    return (!(flags & QEL_SURFACE_ANYFORMAT) && screen->format->BitsPerPixel != bpp) ||
           ((flags & QEL_SURFACE_HWPALETTE) && !(sflags & QEL_SURFACE_HWPALETTE)) ||
           (!(flags & QEL_SURFACE_HW) && (sflags & QEL_SURFACE_HW)) ||
           ((flags & QEL_SURFACE_DOUBLEBUF) && (sflags & QEL_SURFACE_HW) && !(sflags & QEL_SURFACE_DOUBLEBUF));
}

// A fresh screen from the driver: its palette, black, then narrowed to the
// requested picture centred in the driver's mode.
void PrepareScreen(QEL_VideoDevice *device, QEL_Surface *screen, int w, int h)
{
    if (QEL_Palette *pal = screen->format->palette) {
        QEL_FillDitherColors(pal->colors, screen->format->BitsPerPixel);
        if (device->SetColors)
            device->SetColors(device, 0, pal->ncolors, pal->colors);
    }
    device->offset_x = device->offset_y = 0;
    screen->offset = 0;
    QEL_SetClipRect(screen, nullptr);
    ClearDisplaySurface(screen);

    device->offset_x = (screen->w - w) / 2;
    device->offset_y = (screen->h - h) / 2;
    screen->offset = device->offset_x * screen->format->BytesPerPixel + device->offset_y * screen->pitch;
    screen->w = w;
    screen->h = h;
    QEL_SetClipRect(screen, nullptr);
}

} // namespace

extern "C" QEL_EXPORT QEL_Rect **QEL_ListModes(const QEL_PixelFormat *format, uint32_t flags)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !device->screen || !device->ListModes)
        return nullptr;
    return device->ListModes(device, format ? format : device->screen->format, flags);
}

extern "C" QEL_EXPORT int QEL_VideoModeOK(int width, int height, int bpp, uint32_t flags)
{
    if (!DepthInRange(bpp) || width <= 0 || height <= 0)
        return 0;
    const QEL_VideoDevice *device = QEL_CurrentVideo;
    const DepthRow row(bpp);
    for (int i = 0; row.depths[i]; ++i) {
        QEL_Rect **modes = ModesAtDepth(row.depths[i], flags);
        if (!modes)
            continue;
        if (modes == QEL_ANY_MODE_SIZE)
            return row.depths[i];
        for (int m = 0; modes[m]; ++m) {
            const bool fits = device->any_size ? modes[m]->w >= width && modes[m]->h >= height
                                               : modes[m]->w == width && modes[m]->h == height;
            if (fits)
                return row.depths[i];
        }
    }
    return 0;
}

extern "C" QEL_EXPORT QEL_Surface *QEL_SetVideoMode(int width, int height, int bpp, uint32_t flags)
{
    if (!QEL_CurrentVideo && QEL_Init(QEL_INIT_VIDEO | QEL_INIT_NOSIGNALS) < 0)
        return nullptr;
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !device->screen) {
        QEL_SetError("Video subsystem has not been initialized");
        return nullptr;
    }
    if (width == 0)
        width = device->info.current_w;
    if (height == 0)
        height = device->info.current_h;
    if (bpp == 0) {
        bpp = device->screen->format->BitsPerPixel;
        flags |= QEL_SURFACE_ANYFORMAT;
    }

    int video_w = width, video_h = height, video_bpp = bpp;
    if (!ChooseVideoMode(&video_w, &video_h, &video_bpp, flags))
        return nullptr;

    if (video_bpp > 8)
        flags &= ~QEL_SURFACE_HWPALETTE;
    if (flags & QEL_SURFACE_DOUBLEBUF)
        flags |= QEL_SURFACE_HW;
    if (flags & QEL_SURFACE_OPENGL)
        flags &= ~(QEL_SURFACE_DOUBLEBUF | QEL_SURFACE_HW);

    QEL_ResetKeyboard();
    QEL_ResetMouse();
    QEL_SetMouseRange(width, height);

    QEL_CursorState &= ~QEL_CURSOR_USINGSW;
    device->public_surface = nullptr;
    QEL_FreeDisplaySurface(device->shadow);
    QEL_DropDisplayPalettes(device);

    const int grab = QEL_WM_GrabInput(QEL_GRAB_QUERY);
    QEL_ApplyInputGrab(QEL_GRAB_OFF);

    LockCursor();
    QEL_Surface *previous = device->screen;
    device->screen = nullptr;
    QEL_Surface *mode = device->SetMode ? device->SetMode(device, previous, video_w, video_h, video_bpp, flags)
                                        : nullptr;
    if (!mode) {
        // The driver kept its previous screen: it stays the device's, but the
        // request failed and the driver's text says why.
        device->screen = previous;
        QEL_ResetCursor();
        UnlockCursor();
        return nullptr;
    }
    device->screen = mode;
    if ((flags & QEL_SURFACE_OPENGL) && !(mode->flags & QEL_SURFACE_OPENGL)) {
        // The driver has already let the previous screen go with the new
        // mode, so the new screen stays the device's; only the request fails.
        QEL_ResetCursor();
        UnlockCursor();
        QEL_SetError("OpenGL not available");
        return nullptr;
    }
    if (!(mode->flags & QEL_SURFACE_OPENGL)) {
        if (mode->w < width || mode->h < height) {
            UnlockCursor();
            QEL_SetError("Video mode smaller than requested");
            return nullptr;
        }
        PrepareScreen(device, mode, width, height);
    }
    QEL_ResetCursor();
    UnlockCursor();

    if (!(device->info.flags & QEL_VIDEO_CAP_WINDOW_MANAGER))
        mode->flags |= QEL_SURFACE_NOFRAME;

    QEL_SetCursor(nullptr);
    if (device->SyncMouse)
        device->SyncMouse(device);
    QEL_WM_GrabInput(grab);
    QEL_GetRelativeMouseState(nullptr, nullptr);

    if ((mode->flags & QEL_SURFACE_OPENGL) && device->MakeGLCurrent && device->MakeGLCurrent(device) < 0)
        return nullptr;
    if ((flags & QEL_SURFACE_OPENGLBLIT) == QEL_SURFACE_OPENGLBLIT) {
        QEL_SetError("Somebody forgot to #define QEL_VIDEO_OPENGL");
        return nullptr;
    }

    if (!(mode->flags & QEL_SURFACE_OPENGL) && NeedsShadow(mode, bpp, flags)) {
        device->shadow = MakeShadowSurface(device, bpp);
        if (!device->shadow) {
            QEL_SetError("Couldn't create shadow surface");
            return nullptr;
        }
    }
    device->public_surface = device->shadow ? device->shadow : mode;
    device->info.vfmt = mode->format;
    device->info.current_w = mode->w;
    device->info.current_h = mode->h;
    return device->public_surface;
}

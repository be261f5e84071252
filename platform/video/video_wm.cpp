// Window-manager requests: caption, icon, minimising, full-screen toggle and
// the input grab.  The device keeps the caption texts and the grab mode; the
// driver does the rest through its slots when it offers them.
#include <cstdlib>
#include <cstring>

#include "platform/audio/audio_device.h"
#include "platform/video/video_core.h"
#include "qel_error.h"

namespace {

// Replaces a stored text by a copy of a new one; a failed copy keeps the old.
void StoreText(char *&slot, const char *text)
{
    if (!text)
        return;
    char *copy = strdup(text);
    if (!copy) {
        QEL_Error(QEL_ERR_NOMEM);
        return;
    }
    std::free(slot);
    slot = copy;
}

// Grab modes 2 and 3 are 0 and 1 asked for while the screen was full screen.
int VisibleGrab(int mode) { return mode >= 2 ? mode - 2 : mode; }

template <typename Pixel>
void ClearTransparent(const QEL_Surface *icon, uint8_t *mask, int which)
{
    const QEL_PixelFormat *f = icon->format;
    const int row_bytes = (icon->w + 7) / 8;
    for (int y = 0; y < icon->h; ++y) {
        const auto *row = reinterpret_cast<const Pixel *>(static_cast<const uint8_t *>(icon->pixels) +
                                                          static_cast<size_t>(y) * icon->pitch);
        for (int x = 0; x < icon->w; ++x) {
            const uint32_t p = row[x];
            const bool keyed = (which & 1) && p == f->colorkey;
            // Without an alpha mask no pixel carries alpha: none is clear.
            const bool clear = (which & 2) && f->Amask && (p & f->Amask) == 0;
            if (keyed || clear)
                mask[static_cast<size_t>(y) * row_bytes + x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
        }
    }
}

// Clears the mask bits of the icon's transparent pixels: those of its colour
// key (which 1) and, with an alpha channel, those wholly transparent (which
// 2).  The icon is locked by the caller.
void BuildIconMask(const QEL_Surface *icon, uint8_t *mask, int which)
{
    switch (icon->format->BytesPerPixel) {
    case 1:
        ClearTransparent<uint8_t>(icon, mask, which & 1);
        break;
    case 2:
        ClearTransparent<uint16_t>(icon, mask, which);
        break;
    case 4:
        ClearTransparent<uint32_t>(icon, mask, which);
        break;
    default: // 3-byte icons keep the whole mask
        break;
    }
}

} // namespace

int QEL_ApplyInputGrab(int mode)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device)
        return 0;
    if (!device->SetGrab)
        return VisibleGrab(device->input_grab);
    const bool want_on = mode & 1, is_on = device->input_grab & 1;
    const int result = want_on != is_on ? device->SetGrab(device, mode) : mode;
    if (result != device->input_grab) {
        device->input_grab = result;
        if (device->UpdateMouseMode)
            device->UpdateMouseMode(device);
    }
    return VisibleGrab(result);
}

extern "C" QEL_EXPORT void QEL_WM_SetCaption(const char *title, const char *icon)
{
    if (QEL_VideoDevice *device = QEL_CurrentVideo) {
        StoreText(device->title, title);
        StoreText(device->icon_title, icon);
        if ((title || icon) && device->SetCaption)
            device->SetCaption(device, device->title, device->icon_title);
    }
    QEL_AudioCaptionChanged(title);
}

extern "C" QEL_EXPORT void QEL_WM_GetCaption(char **title, char **icon)
{
    const QEL_VideoDevice *device = QEL_CurrentVideo;
    if (title)
        *title = device ? device->title : nullptr;
    if (icon)
        *icon = device ? device->icon_title : nullptr;
}

extern "C" QEL_EXPORT void QEL_WM_SetIcon(QEL_Surface *icon, uint8_t *mask)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !icon || !device->SetIcon)
        return;
    if (mask) {
        device->SetIcon(device, icon, mask);
        return;
    }
    const size_t size = static_cast<size_t>(icon->h) * static_cast<size_t>((icon->w + 7) / 8);
    auto *made = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (!made)
        return;
    std::memset(made, 0xFF, size);
    const int which = ((icon->flags & QEL_SURFACE_COLORKEY) ? 1 : 0) | ((icon->flags & QEL_SURFACE_ALPHA) ? 2 : 0);
    // A run-length encoded icon has no plain pixels until it is locked.
    if (which && icon->w > 0 && icon->h > 0 && QEL_LockSurface(icon) == 0) {
        BuildIconMask(icon, made, which);
        QEL_UnlockSurface(icon);
    }
    device->SetIcon(device, icon, made);
    std::free(made);
}

extern "C" QEL_EXPORT int QEL_WM_IconifyWindow(void)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    return device && device->Iconify ? device->Iconify(device) : 0;
}

extern "C" QEL_EXPORT int QEL_WM_GrabInput(int mode)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device)
        return 0;
    if (mode == QEL_GRAB_QUERY)
        return VisibleGrab(device->input_grab);
    mode = VisibleGrab(mode);
    if (device->screen && (device->screen->flags & QEL_SURFACE_FULLSCREEN))
        mode += 2;
    return QEL_ApplyInputGrab(mode);
}

extern "C" QEL_EXPORT int QEL_WM_ToggleFullScreen(QEL_Surface *surface)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !surface || surface != device->public_surface || !device->ToggleFullScreen || !device->screen)
        return 0;
    QEL_Surface *screen = device->screen;
    int toggled;
    if (screen->flags & QEL_SURFACE_FULLSCREEN) {
        toggled = device->ToggleFullScreen(device, 0);
        if (toggled) {
            screen->flags &= ~QEL_SURFACE_FULLSCREEN;
            surface->flags &= ~QEL_SURFACE_FULLSCREEN;
        }
    } else {
        toggled = device->ToggleFullScreen(device, 1);
        if (toggled) {
            screen->flags |= QEL_SURFACE_FULLSCREEN;
            surface->flags |= QEL_SURFACE_FULLSCREEN;
        }
    }
    if (toggled)
        QEL_WM_GrabInput(device->input_grab);
    return toggled;
}

extern "C" QEL_EXPORT int QEL_GetWMInfo(QEL_SysWMinfo *info)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    return device && device->GetWindowInfo ? device->GetWindowInfo(device, info) : 0;
}

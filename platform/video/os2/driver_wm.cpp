/*
 * driver_wm.cpp - the window-manager and pointer operations of the OS/2
 * display driver: caption, frame icon, minimising, the input grab, and the
 * window system's pointer built from a cursor, shown, hidden and warped.
 *
 * These run on the application's thread.  Window-system calls that reach the
 * window thread's windows (text, icon, position) are cross-thread sends that
 * wait for the window thread, which may itself be waiting for the driver
 * mutex: they are made with the mutex released.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/video/os2/os2_video_data.h"
#include "platform/video/os2/pointer_bits.h"
#include "qel_error.h"

namespace {

QEL_Os2VideoData *Data(QEL_VideoDevice *device) { return device->driver_data; }


// A bitmap over bits (rows bottom-up), on a presentation space.
HBITMAP MakeBitmap(HPS ps, LONG w, LONG h, USHORT bit_count, const void *bits, ULONG image_size)
{
    BITMAPINFO2 info{};
    info.hdr.cbFix = 64;
    info.hdr.cx = static_cast<ULONG>(w);
    info.hdr.cy = static_cast<ULONG>(h);
    info.hdr.cPlanes = 1;
    info.hdr.cBitCount = bit_count;
    info.hdr.cbImage = image_size;
    return GpiCreateBitmap(ps, &info.hdr, CBM_INIT, static_cast<const BYTE *>(bits), &info);
}

} // namespace

char *QEL_Os2CopyText(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(std::malloc(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

void QEL_Os2DestroyIcon(QEL_Os2VideoData *data)
{
    QEL_Os2Lock(data);
    HPOINTER icon = data->icon;
    HWND frame = data->frame;
    data->icon = NULLHANDLE;
    QEL_Os2Unlock(data);
    if (icon == NULLHANDLE)
        return;
    QEL_Os2TempQueue queue;
    if (frame != NULLHANDLE)
        WinSendMsg(frame, WM_SETICON, MPFROMLONG(0), MPVOID);
    WinDestroyPointer(icon);
}

void QEL_Os2SetCaption(QEL_VideoDevice *device, const char *title, const char *)
{
    QEL_Os2VideoData *data = Data(device);
    char *copy = QEL_Os2CopyText(title);
    char *text = QEL_Os2CopyText(title);
    QEL_Os2Lock(data);
    std::free(data->title);
    data->title = copy;
    HWND frame = data->frame;
    QEL_Os2Unlock(data);
    // The window text is set by a send to the window thread, which may be
    // waiting for the mutex inside its procedure: the mutex must be free.
    if (frame != NULLHANDLE) {
        QEL_Os2TempQueue queue;
        WinSetWindowText(frame, text != nullptr ? text : "");
    }
    std::free(text);
}

void QEL_Os2SetIcon(QEL_VideoDevice *device, QEL_Surface *icon, uint8_t *mask)
{
    QEL_Os2VideoData *data = Data(device);
    QEL_Os2DestroyIcon(data);
    if (icon == nullptr || mask == nullptr)
        return;
    QEL_Surface *rgb = QEL_CreateRGBSurface(0, icon->w, icon->h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (rgb == nullptr)
        return;
    QEL_Rect r{0, 0, uint16_t(icon->w), uint16_t(icon->h)};
    if (QEL_LowerBlit(icon, &r, rgb, &r) < 0) {
        QEL_FreeSurface(rgb);
        return;
    }
    std::vector<uint32_t> bits;
    try {
        bits = QEL_Os2IconBits(static_cast<const uint8_t *>(rgb->pixels), rgb->pitch, mask, rgb->w, rgb->h);
    } catch (const std::bad_alloc &) {
        QEL_FreeSurface(rgb);
        return;
    }
    const int w = rgb->w, h = rgb->h;
    QEL_FreeSurface(rgb);

    QEL_Os2TempQueue queue;
    HPS ps = WinGetScreenPS(HWND_DESKTOP);
    HBITMAP bitmap = MakeBitmap(ps, w, 2 * h, 32, bits.data(), static_cast<ULONG>(bits.size() * 4));
    HPOINTER pointer = bitmap != NULLHANDLE ? WinCreatePointer(HWND_DESKTOP, bitmap, FALSE, 0, 0) : NULLHANDLE;
    if (bitmap != NULLHANDLE)
        GpiDeleteBitmap(bitmap);
    WinReleasePS(ps);
    if (pointer == NULLHANDLE)
        return;
    QEL_Os2Lock(data);
    data->icon = pointer;
    HWND frame = data->frame;
    QEL_Os2Unlock(data);
    if (frame != NULLHANDLE)
        WinSendMsg(frame, WM_SETICON, reinterpret_cast<MPARAM>(pointer), MPVOID);
}

int QEL_Os2Iconify(QEL_VideoDevice *device)
{
    QEL_Os2VideoData *data = Data(device);
    QEL_Os2Lock(data);
    // A full-screen display has no frame to minimise; leave it first.
    const bool decline = data->mode == nullptr || data->frame == NULLHANDLE || data->fullscreen_request;
    HWND frame = data->frame;
    QEL_Os2Unlock(data);
    if (decline)
        return 0;
    QEL_Os2TempQueue queue;
    return WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE) ? 1 : 0;
}

int QEL_Os2SetGrab(QEL_VideoDevice *device, int mode)
{
    QEL_Os2VideoData *data = Data(device);
    QEL_Os2TempQueue queue;
    QEL_Os2Lock(data);
    data->grab = mode == 1 ? 1 : 0;
    if (data->grab) {
        if (data->client != NULLHANDLE && WinQueryFocus(HWND_DESKTOP) == data->client) {
            QEL_Os2CaptureMouse(data);
            QEL_Os2ShowPmPointer(data, false, NULLHANDLE);
        }
    } else if (data->captured) {
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        QEL_Os2ShowPmPointer(data, true, NULLHANDLE);
        data->captured = 0;
    }
    QEL_Os2Unlock(data);
    return mode;
}

QEL_Os2Pointer *QEL_Os2CreatePointer(QEL_VideoDevice *device, uint8_t *bits, uint8_t *mask, int w, int h,
                                     int hot_x, int hot_y)
{
    QEL_Os2VideoData *data = Data(device);
    auto *p = static_cast<QEL_Os2Pointer *>(std::calloc(1, sizeof(QEL_Os2Pointer)));
    if (p == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    QEL_Os2TempQueue queue;
    const LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXPOINTER);
    const LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYPOINTER);
    if (w > cx || h > cy || cx <= 0 || cy <= 0) {
        // Too large for the system pointer: the video core draws it itself.
        std::free(p);
        return nullptr;
    }
    std::vector<uint8_t> image;
    try {
        image = QEL_Os2PointerBits(bits, mask, w, h, cx, cy);
    } catch (const std::bad_alloc &) {
        QEL_Error(QEL_ERR_NOMEM);
        std::free(p);
        return nullptr;
    }
    p->bits = static_cast<uint8_t *>(std::malloc(image.size()));
    if (p->bits == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        std::free(p);
        return nullptr;
    }
    std::memcpy(p->bits, image.data(), image.size());
    QEL_Os2Lock(data);
    HWND client = data->client;
    QEL_Os2Unlock(data);
    HPS ps = WinGetPS(client != NULLHANDLE ? client : HWND_DESKTOP);
    p->bitmap = MakeBitmap(ps, cx, 2 * cy, 1, p->bits, static_cast<ULONG>(image.size()));
    WinReleasePS(ps);
    p->pointer = WinCreatePointer(HWND_DESKTOP, p->bitmap, TRUE, hot_x, cy - hot_y - 1);
    return p;
}

void QEL_Os2FreePointer(QEL_VideoDevice *, QEL_Os2Pointer *p)
{
    if (p == nullptr)
        return;
    QEL_Os2TempQueue queue;
    if (p->bitmap != NULLHANDLE)
        GpiDeleteBitmap(p->bitmap);
    if (p->pointer != NULLHANDLE)
        WinDestroyPointer(p->pointer);
    std::free(p->bits);
    std::free(p);
}

int QEL_Os2ShowPointer(QEL_VideoDevice *device, QEL_Os2Pointer *p)
{
    QEL_Os2VideoData *data = Data(device);
    QEL_Os2TempQueue queue;
    if (data->fullscreen_request) {
        QEL_Os2ShowPmPointer(data, false, NULLHANDLE);
        data->pointer = NULLHANDLE;
        data->pointer_visible = 0;
        return 0;
    }
    if (p != nullptr) {
        data->pointer = p->pointer;
        data->pointer_visible = 1;
        QEL_Os2ShowPmPointer(data, true, p->pointer);
    } else {
        QEL_Os2ShowPmPointer(data, false, NULLHANDLE);
        data->pointer = NULLHANDLE;
        data->pointer_visible = 0;
    }
    return 1;
}

void QEL_Os2WarpPointer(QEL_VideoDevice *device, uint16_t x, uint16_t y)
{
    QEL_Os2VideoData *data = Data(device);
    QEL_Os2Lock(data);
    if (data->client == NULLHANDLE || data->surface == nullptr) {
        QEL_Os2Unlock(data);
        return;
    }
    POINTL p{};
    QEL_Os2SurfaceToWindow(data, x, y, &p);
    HWND client = data->client;
    QEL_Os2Unlock(data);
    QEL_Os2TempQueue queue;
    WinMapWindowPoints(client, HWND_DESKTOP, &p, 1);
    WinSetPointerPos(HWND_DESKTOP, p.x, p.y);
}

void QEL_Os2MovePointer(QEL_VideoDevice *, int, int) {}

QEL_Os2TempQueue::QEL_Os2TempQueue()
{
    // A thread that already has an anchor block keeps it; one that has a
    // queue keeps it (the window thread among them).
    terminate_ = WinQueryAnchorBlock(HWND_DESKTOP) == NULLHANDLE;
    hab_ = WinInitialize(0);
    queue_ = WinCreateMsgQueue(hab_, 0);
}

QEL_Os2TempQueue::~QEL_Os2TempQueue()
{
    if (queue_ != NULLHANDLE)
        WinDestroyMsgQueue(queue_);
    if (terminate_ && hab_ != NULLHANDLE)
        WinTerminate(hab_);
}

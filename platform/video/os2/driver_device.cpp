/*
 * driver_device.cpp - the OS/2 display driver as the video core sees it: the
 * two bootstrap entries (over DIVE and over VMAN), device creation, start-up,
 * mode lists and mode changes, updates, colours, the full-screen toggle, the
 * mouse synchronisation, the event pump with its resize poll, and shut-down.
 *
 * The window itself lives on the window thread (window_thread.cpp); what is
 * drawn and how belongs to the back ends.  Every operation that touches the
 * driver record takes the driver mutex and posts events only after it has
 * released it.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/events/events_internal.h"
#include "platform/video/os2/char_convert.h"
#include "platform/video/os2/ini_settings.h"
#include "platform/video/os2/keymap.h"
#include "platform/video/os2/os2_video_data.h"
#include "platform/video/video_internal.h"
#include "qel_error.h"

namespace {

// Fills a QEL_VideoDevice with functions that work on one QEL_Os2VideoData record and leave
// drawing to the back end chosen at creation. QEL_Os2CreateDevice runs the back end's Init and
// QueryModes; VideoInit then creates the mutex that later calls lock, so it has to run before
// them. SetVideoMode puts a surface and buffer into the record and starts the window, after which
// updates and the full-screen toggle have something to act on. At the end VideoQuit stops the
// window and frees what it used, and FreeDevice closes the back end and frees the record.
constexpr ULONG kResizePollMs = 1000;

QEL_Os2VideoData *Data(QEL_VideoDevice *device) { return device->driver_data; }


// Reports the desktop's size and pixel format from the mode the back end found, then creates the
// semaphores. A failure returns at once and leaves earlier handles in the record, where VideoQuit
// closes those that are not null.
int VideoInit(QEL_VideoDevice *device, QEL_PixelFormat *format)
{
    QEL_Os2VideoData *data = Data(device);
    device->info.current_w = data->desktop_mode->rect.w;
    device->info.current_h = data->desktop_mode->rect.h;
    QEL_Os2FormatFromFourcc(format, data->desktop_mode);

    APIRET rc = DosCreateMutexSem(nullptr, &data->mutex, 0, FALSE);
    if (rc != 0) {
        QEL_SetError("Cannot create a mutex semaphore, rc = %u", rc);
        return -1;
    }
    rc = DosCreateEventSem(nullptr, &data->window_event, 0, FALSE);
    if (rc != 0) {
        QEL_SetError("Cannot create an event semaphore, rc = %u", rc);
        return -1;
    }
    data->uconv = QEL_Os2OpenCharConverter();
    data->window_thread = kOs2NoThread;

    char path[261];
    data->title = QEL_Os2CopyText(QEL_Os2ProgramPath(path, sizeof path) ? QEL_Os2FileNamePart(path) : "");
    PPIB pib = nullptr;
    DosGetInfoBlocks(nullptr, &pib);
    // The change affects the whole process, so process_type_changed records that it was made.
    if (pib != nullptr && pib->pib_ultype == 2) {
        pib->pib_ultype = 3;
        data->process_type_changed = 1;
    }
    return 0;
}

// A window may have any size. Full-screen lists belong to the back end and stay valid until its
// FreeModes; null means that the depth has no modes.
QEL_Rect **ListModes(QEL_VideoDevice *device, const QEL_PixelFormat *format, uint32_t flags)
{
    if (!(flags & QEL_SURFACE_FULLSCREEN))
        return QEL_ANY_MODE_SIZE;
    const int index = QEL_Os2DepthListIndex(format->BitsPerPixel);
    return index < 0 ? nullptr : Data(device)->depth_lists[index];
}

// Builds the new surface completely before touching the record, swaps it in under the mutex, and
// frees the old surface and buffer only once the window has started. A failure before the swap
// therefore leaves the previous mode in place.
QEL_Surface *SetVideoMode(QEL_VideoDevice *device, QEL_Surface *current, int w, int h, int bpp, uint32_t flags)
{
    QEL_Os2VideoData *data = Data(device);
    if (flags & QEL_SURFACE_RESIZABLE)
        flags &= ~QEL_SURFACE_FULLSCREEN;
    flags &= ~(QEL_SURFACE_DOUBLEBUF | QEL_SURFACE_HW);
    const bool fullscreen = (flags & QEL_SURFACE_FULLSCREEN) != 0;
    // A window shares the desktop's pixel format, so the requested depth counts only in full
    // screen.
    if (!fullscreen)
        bpp = data->desktop_mode->bpp;

    const QEL_Os2Mode *mode = QEL_Os2ChooseMode(data->modes, data->desktop_mode, w, h, bpp, fullscreen);
    QEL_PixelFormat f{};
    QEL_Os2FormatFromFourcc(&f, mode);

    const QEL_Os2Backend *be = data->backend;
    void *buffer = nullptr;
    QEL_Surface *surface = nullptr;
    // With AllocBuffer the surface only wraps the back end's memory, so the two are freed
    // separately, surface first; otherwise buffer stays null and there is nothing more to free.
    if (be->AllocBuffer != nullptr) {
        int pitch = 0;
        void *pixels = be->AllocBuffer(&buffer, &pitch, mode, w, h);
        if (pixels == nullptr) {
            QEL_Error(QEL_ERR_NOMEM);
            return nullptr;
        }
        surface = QEL_CreateRGBSurfaceFrom(pixels, w, h, mode->bpp, pitch, f.Rmask, f.Gmask, f.Bmask, 0);
    } else {
        surface = QEL_CreateRGBSurface(0, w, h, mode->bpp, f.Rmask, f.Gmask, f.Bmask, 0);
    }
    if (surface == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        if (buffer != nullptr)
            be->FreeBuffer(buffer);
        return nullptr;
    }
    surface->flags |= flags & (QEL_SURFACE_FULLSCREEN | QEL_SURFACE_HWPALETTE | QEL_SURFACE_RESIZABLE);

    const APIRET rc = DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    if (rc != 0 && rc != ERROR_SEM_OWNER_DIED) {
        QEL_SetError("Cannot lock a mutex semaphore, rc = %u", rc);
        QEL_FreeSurface(surface);
        if (buffer != nullptr)
            be->FreeBuffer(buffer);
        return nullptr;
    }
    data->mode = mode;
    data->surface = surface;
    // A scaling back end fits the picture to the window, so its window counts as resizable even
    // without the flag.
    data->resizable = ((flags & QEL_SURFACE_RESIZABLE) || be->scales) ? 1 : 0;
    void *previous_buffer = data->buffer;
    data->buffer = buffer;
    QEL_Os2Unlock(data);

    if (QEL_Os2StartWindow(data)) {
        if (fullscreen)
            device->ToggleFullScreen(device, 1);
        if (current != nullptr)
            QEL_FreeSurface(current);
        if (previous_buffer != nullptr)
            be->FreeBuffer(previous_buffer);
        return surface;
    }
    QEL_Os2Lock(data);
    // The previous buffer goes back into the record so that it is still freed later, but with a
    // null surface updates draw nothing until a mode is set.
    data->surface = nullptr;
    data->buffer = previous_buffer;
    QEL_Os2Unlock(data);
    QEL_FreeSurface(surface);
    if (buffer != nullptr)
        be->FreeBuffer(buffer);
    return nullptr;
}

// Returns 1 when the request has been posted, not when the switch is done; 0 without a window.
int ToggleFullScreen(QEL_VideoDevice *device, int on)
{
    QEL_Os2VideoData *data = Data(device);
    if (!QEL_Os2Lock(data))
        return 0;
    // The switch itself happens on the window thread.
    int ok = 0;
    if (data->client != NULLHANDLE) {
        WinPostMsg(data->client, kOs2MsgFullScreen, MPFROMP(data->surface), MPFROMLONG(on ? 1 : 0));
        ok = 1;
    }
    QEL_Os2Unlock(data);
    return ok;
}

void SyncMouse(QEL_VideoDevice *device)
{
    QEL_Os2VideoData *data = Data(device);
    if (!QEL_Os2Lock(data))
        return;
    bool have = data->client != NULLHANDLE && data->surface != nullptr;
    int16_t x = 0, y = 0;
    if (have) {
        POINTL p{};
        WinQueryPointerPos(HWND_DESKTOP, &p);
        WinMapWindowPoints(HWND_DESKTOP, data->client, &p, 1);
        RECTL r{};
        WinQueryWindowRect(data->client, &r);
        const LONG cw = r.xRight - r.xLeft, ch = r.yTop - r.yBottom;
        const int sw = data->surface->w, sh = data->surface->h;
        // An empty client area would mean dividing by zero, so no position is reported for it.
        if (cw > 0 && ch > 0) {
            // Scales from client to surface size and turns y around, since the window's origin is
            // at the bottom. With an 800x600 client and a 400x300 surface, (200, 450) becomes
            // (100, 75). The products are 64-bit so that they do not overflow.
            x = static_cast<int16_t>(int64_t(p.x) * sw / cw);
            y = static_cast<int16_t>(sh - int64_t(p.y) * sh / ch);
        } else {
            have = false;
        }
    }
    QEL_Os2Unlock(data);
    if (!have)
        return;
    QEL_QueueActiveEvent(1, QEL_APPMOUSEFOCUS);
    QEL_QueueActiveEvent(1, QEL_APPINPUTFOCUS);
    QEL_QueueActiveEvent(1, QEL_APPACTIVE);
    QEL_QueueMotionEvent(0, 0, x, y);
}

int SetColors(QEL_VideoDevice *device, int first, int count, const QEL_Color *colors)
{
    QEL_Os2VideoData *data = Data(device);
    if (!QEL_Os2Lock(data))
        return 0;
    const int ok = data->backend->SetPalette(data, first, count, colors) != 0 ? 1 : 0;
    QEL_Os2Unlock(data);
    return ok;
}

void UpdateRects(QEL_VideoDevice *device, int count, QEL_Rect *rects)
{
    QEL_Os2VideoData *data = Data(device);
    // Stopping at 0 matters: DIVE's Update takes a count of 0 as the whole image.
    if (count == 0 || !QEL_Os2Lock(data))
        return;
    if (data->surface != nullptr && data->client != NULLHANDLE)
        QEL_Os2UpdateVisible(data, count, rects);
    QEL_Os2Unlock(data);
}

void PumpEvents(QEL_VideoDevice *device)
{
    QEL_Os2VideoData *data = Data(device);
    const APIRET rc = DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    if (rc == ERROR_SEM_OWNER_DIED) {
        // The thread that held the driver died holding it: the mutex is ours
        // now, and nothing can be trusted to go on.
        DosReleaseMutexSem(data->mutex);
        QEL_QueueQuitEvent();
        return;
    }
    if (rc != 0)
        return;
    bool due = false;
    LONG cw = 0, ch = 0;
    // A scaling back end keeps its surface size and stretches the picture, so resizes are polled
    // only for the others.
    if (!data->backend->scales) {
        ULONG now = 0;
        DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &now, sizeof now);
        // Unsigned subtraction survives the wrap of the 32-bit millisecond counter: from
        // 4294967040 to 16 it gives 272.
        if (now - data->last_resize_poll > kResizePollMs) {
            data->last_resize_poll = now;
            if (data->surface != nullptr && data->resizable && data->client != NULLHANDLE && data->resize_pending) {
                SWP swp{};
                WinQueryWindowPos(data->client, &swp);
                SWP frame{};
                WinQueryWindowPos(data->frame, &frame);
                // A minimised frame's size is not reported, and a client already the size of the
                // surface needs no event.
                if (!(frame.fl & SWP_MINIMIZE) && (swp.cx != data->surface->w || swp.cy != data->surface->h)) {
                    due = true;
                    cw = swp.cx;
                    ch = swp.cy;
                }
                // Cleared whether or not an event is due, so one pending mark leads to at most one
                // event.
                data->resize_pending = 0;
            }
        }
    }
    QEL_Os2Unlock(data);
    if (due)
        QEL_QueueResizeEvent(static_cast<int>(cw), static_cast<int>(ch));
}

void InitKeymap(QEL_VideoDevice *) { QEL_Os2FillKeymap(); }

// No surface is placed in display memory, so allocation is refused and locking has nothing to do.
int AllocSurface(QEL_VideoDevice *, QEL_Surface *) { return -1; }
int LockSurface(QEL_VideoDevice *, QEL_Surface *) { return 0; }
void UnlockSurface(QEL_VideoDevice *, QEL_Surface *) {}
void FreeSurface(QEL_VideoDevice *, QEL_Surface *) {}

void VideoQuit(QEL_VideoDevice *device)
{
    QEL_Os2VideoData *data = Data(device);
    // The window thread works with the record, so it is stopped before the buffer and semaphores
    // are released.
    QEL_Os2StopWindow(data);
    QEL_Os2DestroyIcon(data);
    {
        QEL_Os2TempQueue queue;
        QEL_Os2ShowPmPointer(data, true, NULLHANDLE);
    }
    if (data->buffer != nullptr && data->backend->FreeBuffer != nullptr)
        data->backend->FreeBuffer(data->buffer);
    data->buffer = nullptr;
    QEL_Os2CloseCharConverter(data->uconv);
    data->uconv = nullptr;
    std::free(data->title);
    data->title = nullptr;
    if (data->window_event != NULLHANDLE)
        DosCloseEventSem(data->window_event);
    if (data->mutex != NULLHANDLE)
        DosCloseMutexSem(data->mutex);
    data->window_event = NULLHANDLE;
    data->mutex = NULLHANDLE;
}

// Expects VideoQuit to have run, as freeing a DIVE buffer needs the instance that Done closes. The
// record came from new and the device from calloc, hence the two ways of freeing.
void FreeDevice(QEL_VideoDevice *device)
{
    QEL_Os2VideoData *data = Data(device);
    data->backend->FreeModes(data);
    data->backend->Done(data);
    delete data;
    std::free(device);
    QEL_IniFree();
}

} // namespace

QEL_VideoDevice *QEL_Os2CreateDevice(int, const QEL_Os2Backend *backend)
{
    // Zeroed memory leaves unset entries null, among them FillRect and the gamma functions, which
    // the fill and gamma code test before calling.
    auto *device = static_cast<QEL_VideoDevice *>(std::calloc(1, sizeof(QEL_VideoDevice)));
    if (device == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    auto *data = new (std::nothrow) QEL_Os2VideoData{};
    if (data == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        std::free(device);
        return nullptr;
    }
    device->driver_data = data;
    data->backend = backend;
    data->window_thread = kOs2NoThread;
    data->hot_alt_home = QEL_IniGetBool("alt+home", 1);
    data->hot_alt_end = QEL_IniGetBool("alt+end", 1);
    data->hot_altgr_enter = QEL_IniGetBool("altgr+enter", 0);
    // The same cleanup runs whichever step failed, so a back end's FreeModes and Done must cope
    // with a start-up that stopped half-way.
    if (!backend->Init(data) || !backend->QueryModes(data)) {
        backend->FreeModes(data);
        backend->Done(data);
        delete data;
        std::free(device);
        return nullptr;
    }

    device->Init = VideoInit;
    device->ListModes = ListModes;
    device->SetMode = SetVideoMode;
    device->ToggleFullScreen = ToggleFullScreen;
    device->SyncMouse = SyncMouse;
    device->SetColors = SetColors;
    device->UpdateRects = UpdateRects;
    device->Quit = VideoQuit;
    device->AllocSurface = AllocSurface;
    device->LockSurface = LockSurface;
    device->UnlockSurface = UnlockSurface;
    device->FreeSurface = FreeSurface;
    device->SetCaption = QEL_Os2SetCaption;
    device->SetIcon = QEL_Os2SetIcon;
    device->Iconify = QEL_Os2Iconify;
    device->SetGrab = QEL_Os2SetGrab;
    device->FreePointer = QEL_Os2FreePointer;
    device->CreatePointer = QEL_Os2CreatePointer;
    device->ShowPointer = QEL_Os2ShowPointer;
    device->WarpPointer = QEL_Os2WarpPointer;
    device->MovePointer = QEL_Os2MovePointer;
    device->InitKeymap = InitKeymap;
    device->PumpEvents = PumpEvents;
    device->FreeDevice = FreeDevice;
    device->any_size = 1;
    return device;
}

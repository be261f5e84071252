/*
 * window_proc.cpp - the client window's procedure: keys through the scan-code
 * map with the hot keys and character translation, mouse motion (absolute,
 * or relative while captured), buttons, activation and focus, size, paint,
 * close, visible-region changes and the private full-screen request.
 *
 * It takes the driver mutex around every access to the driver record and
 * releases it before it posts an event or moves the pointer, so that the
 * event queue's mutex is never taken under the driver's.  Messages that
 * arrive while the window is being created, before its words hold the
 * record, go to the default procedure.
 */
#include "platform/events/events_internal.h"
#include "platform/video/os2/char_convert.h"
#include "platform/video/os2/keymap.h"
#include "platform/video/os2/os2_video_data.h"
#include "qel_keyboard.h"

namespace {

// Turns Presentation Manager messages for the client window into queued events and into changes of
// the driver record, which is found through the window words. Key, motion and activation messages
// go to handlers of their own; the rest are answered in the switch. A full-screen request and an
// activation both end in QEL_Os2SwitchState, which derives the window's state from the request and
// active flags they set. Motion handling and the mouse capture share skip_moves, which tells the
// driver's own pointer moves from the user's.
constexpr USHORT kKcChar = 0x1, kKcShift = 0x8, kKcAlt = 0x20, kKcKeyUp = 0x40;
constexpr USHORT kVkNewline = 0x8, kVkEnd = 0x13, kVkHome = 0x14, kVkEnter = 0x1E;
constexpr uint32_t kModRightAlt = 0x200, kModAltGr = 0x4000;

// Asks for full screen on or off; the request is handled by this same
// procedure (a send to one's own window is a call).
void RequestFullScreen(HWND client, QEL_Surface *surface, bool on)
{
    WinSendMsg(client, kOs2MsgFullScreen, MPFROMP(surface), MPFROMLONG(on ? 1 : 0));
}

// Copies the fields it needs under the mutex and then works from the copies, because the
// full-screen request takes the mutex again in the window procedure. A hot key returns before
// QEL_QueueKeyEvent, so its press is not queued; its release matches no hot key and is queued like
// any other.
MRESULT OnChar(QEL_Os2VideoData *data, HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    const uint8_t scan = CHAR4FROMMP(mp1);
    USHORT ch = SHORT1FROMMP(mp2);
    const USHORT vk = SHORT2FROMMP(mp2);
    uint16_t key = QEL_Os2Keymap[scan];
    const bool up = (flags & kKcKeyUp) != 0;

    QEL_Os2Locked lock(data);
    QEL_Surface *surface = data->surface;
    const bool fullscreen = data->fullscreen_request != 0;
    const bool alt_home = data->hot_alt_home, alt_end = data->hot_alt_end, altgr_enter = data->hot_altgr_enter;
    void *uconv = data->uconv;
    lock.Release();

    if ((flags & kKcAlt) && !up) {
        if (vk == kVkHome && alt_home) {
            RequestFullScreen(hwnd, surface, !fullscreen);
            return MRFROMLONG(1);
        }
        if (vk == kVkEnd && alt_end) {
            // The request is a synchronous call, so the switch has been dealt with before the quit
            // event is queued.
            if (fullscreen)
                RequestFullScreen(hwnd, surface, false);
            QEL_QueueQuitEvent();
            return MRFROMLONG(1);
        }
    }
    // Either modifier bit is enough. They come from QEL_GetModState, whereas the Alt hot keys
    // above go by the flags in the message.
    if (!up && (vk == kVkNewline || vk == kVkEnter) && (QEL_GetModState() & (kModRightAlt | kModAltGr)) &&
        altgr_enter) {
        RequestFullScreen(hwnd, surface, !fullscreen);
        return MRFROMLONG(1);
    }

    // Stays 0 for releases, for keys without a character and when there is no converter.
    uint16_t unicode = 0;
    if (QEL_EnableUNICODE(-1)) {
        if ((flags & kKcChar) && !up && uconv != nullptr)
            QEL_Os2ConvertChar(uconv, static_cast<uint8_t>(ch & 0xFF), &unicode);
        // The shifted key replaces the plain one only while translation is on; otherwise the map's
        // value is kept.
        if (flags & kKcShift)
            key = QEL_Os2ShiftedKey(key);
    }
    QEL_KeyInfo info{scan, key, 0, unicode};
    QEL_QueueKeyEvent(up ? 0 : 1, &info);
    return MRFROMLONG(1);
}

MRESULT OnMouseMove(QEL_Os2VideoData *data, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    QEL_Os2Locked lock(data);
    if (data->surface == nullptr) {
        lock.Release();
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    // A pointer move made by the driver comes back as a mouse message. One message is swallowed
    // for each count, so that recentring is not reported as motion.
    if (data->skip_moves > 0) {
        data->skip_moves--;
        return MRFROMLONG(0);
    }
    // Signed: a captured pointer left of or below the window is negative.
    POINTL p{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
    QEL_Os2WindowToSurface(data, &p);
    const int sw = data->surface->w, sh = data->surface->h;
    const bool captured = data->captured != 0, active = data->active != 0;
    const bool pointer_visible = data->pointer_visible != 0;
    const HPOINTER pointer = data->pointer;
    if (captured && active) {
        LONG ww = 0, wh = 0;
        if (data->fullscreen_request) {
            ww = data->mode->rect.w;
            wh = data->mode->rect.h;
        } else {
            RECTL r{};
            WinQueryWindowRect(data->client, &r);
            ww = r.xRight - r.xLeft;
            wh = r.yTop - r.yBottom;
        }
        // Raised before the pointer is moved and while the mutex is still held, so that the
        // message caused by the move finds the count in place.
        data->skip_moves++;
        HWND client = data->client;
        lock.Release();
        POINTL centre{ww / 2, wh / 2};
        WinMapWindowPoints(client, HWND_DESKTOP, &centre, 1);
        WinSetPointerPos(HWND_DESKTOP, centre.x, centre.y);
        // Relative motion is the distance from the surface's centre, since the pointer is put back
        // to the middle each time: on a 640 by 480 surface, a position mapped to (330, 236) gives
        // (10, -4).
        QEL_QueueMotionEvent(0, 1, static_cast<int16_t>(p.x - sw / 2), static_cast<int16_t>(p.y - sh / 2));
    } else {
        lock.Release();
        QEL_QueueMotionEvent(0, 0, static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
    }
    // With the window inactive and its pointer hidden or captured, neither branch runs and the
    // desktop's pointer stays as it is.
    if (pointer_visible && !captured)
        QEL_Os2ShowPmPointer(data, true, pointer);
    else if (active)
        QEL_Os2ShowPmPointer(data, false, NULLHANDLE);
    return MRFROMLONG(0);
}

MRESULT OnActivate(QEL_Os2VideoData *data, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const bool becoming_active = SHORT1FROMMP(mp1) != 0;
    {
        QEL_Os2Locked lock(data);
        // Set before the switch, which reads it: with full screen requested, 0 leads to the hidden
        // state and 1 to full screen.
        data->active = becoming_active ? 1 : 0;
        QEL_Os2SwitchState(data);
        if (becoming_active) {
            // Looks at captured only after the switch, because entering full screen captures the
            // mouse.
            QEL_Os2ShowPmPointer(data, data->pointer_visible && !data->captured, NULLHANDLE);
            if (data->grab)
                QEL_Os2CaptureMouse(data);
        } else {
            QEL_Os2ShowPmPointer(data, true, NULLHANDLE);
            // The grab flag is left set, so the next activation or button press can capture again.
            if (data->captured) {
                WinSetCapture(HWND_DESKTOP, NULLHANDLE);
                data->captured = 0;
            }
        }
    }
    QEL_QueueActiveEvent(static_cast<uint8_t>(LONGFROMMP(mp1) & 0xFF), QEL_APPACTIVE);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

MRESULT EXPENTRY QEL_Os2WindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto *data = static_cast<QEL_Os2VideoData *>(WinQueryWindowPtr(hwnd, kOs2WordData));
    if (data == nullptr)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);

    switch (msg) {
    case WM_CHAR:
        return OnChar(data, hwnd, mp1, mp2);
    case WM_MOUSEMOVE:
        return OnMouseMove(data, hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN:
        // PM's second button is the right one, its third the middle one.
        QEL_Os2ButtonDown(data, msg == WM_BUTTON1DOWN ? 1 : msg == WM_BUTTON2DOWN ? 3 : 2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
    case WM_BUTTON2UP:
    case WM_BUTTON3UP:
        QEL_QueueButtonEvent(0, msg == WM_BUTTON1UP ? 1 : msg == WM_BUTTON2UP ? 3 : 2, 0, 0);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_ACTIVATE:
        return OnActivate(data, hwnd, msg, mp1, mp2);
    case WM_SETFOCUS:
        QEL_QueueActiveEvent(SHORT1FROMMP(mp2) != 0 ? 1 : 0, QEL_APPINPUTFOCUS);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_SIZE: {
        QEL_Os2Locked lock(data);
        // Only a resizable window gets a pending resize; a fixed one stores 0.
        data->resize_pending = data->resizable;
        lock.Release();
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_PAINT: {
        RECTL r{};
        HPS ps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        // Black goes down first and the picture is drawn afterwards, so parts of the window
        // outside the picture end up black.
        WinFillRect(ps, &r, CLR_BLACK);
        {
            QEL_Os2Locked lock(data);
            QEL_Os2UpdateVisible(data, 0, nullptr);
        }
        WinEndPaint(ps);
        return MRFROMLONG(0);
    }
    case WM_CLOSE:
        // Not passed on: the default procedure would post WM_QUIT, which ends the window thread's
        // message loop before the program has acted on the quit event.
        QEL_QueueQuitEvent();
        return MRFROMLONG(0);
    case WM_TRANSLATEACCEL: {
        const auto *q = static_cast<const QMSG *>(PVOIDFROMMP(mp1));
        // Answering 0 says that the key is no accelerator, so it arrives as an ordinary WM_CHAR
        // and reaches OnChar.
        if (q != nullptr && q->msg == WM_CHAR)
            return MRFROMLONG(0);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_DESTROY: {
        {
            QEL_Os2Locked lock(data);
            data->captured = 0;
            data->fullscreen_request = 0;
            // Capture and pointer visibility belong to the whole desktop, so both are given back
            // before the window goes.
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
            QEL_Os2ShowPmPointer(data, true, NULLHANDLE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_VRNDISABLED:
    case WM_VRNENABLED:
        if (data->backend->VisibleRegionChanged != nullptr) {
            QEL_Os2Locked lock(data);
            // The back end gets 0 for disabled, 1 for enabled with mp1 zero and 2 for enabled with
            // mp1 nonzero.
            data->backend->VisibleRegionChanged(data, msg == WM_VRNDISABLED ? 0 : LONGFROMMP(mp1) != 0 ? 2 : 1);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case kOs2MsgFullScreen: {
        QEL_Os2Locked lock(data);
        auto *surface = static_cast<QEL_Surface *>(PVOIDFROMMP(mp1));
        // A request that names a surface other than the current one is dropped, and so is any
        // request for a resizable surface.
        if (surface != nullptr && surface == data->surface && !(surface->flags & QEL_SURFACE_RESIZABLE)) {
            data->fullscreen_request = LONGFROMMP(mp2) != 0 ? 1 : 0;
            QEL_Os2SwitchState(data);
        }
        lock.Release();
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

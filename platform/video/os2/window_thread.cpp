/*
 * window_thread.cpp - the thread that owns the frame window: its start and
 * stop, the window's creation and re-creation at mode changes, the switches
 * between the windowed and full-screen states, and the mouse capture.
 *
 * Depends on the window system (PMWIN), the driver record and the back end's
 * SetMode/VisibleRegionChanged.  The result of each window creation is handed
 * to the thread that asked for it through the window event semaphore.
 */
#include <cstring>

#include "platform/events/events_internal.h"
#include "platform/video/os2/layout.h"
#include "platform/video/os2/os2_video_data.h"

namespace {

// Runs the window on a thread of its own and moves it between the windowed, full-screen and hidden
// states. QEL_Os2StartWindow starts that thread, or posts a re-create message to the running one,
// and then waits; QEL_Os2CreateWindow does the work on the window thread, because PM ties a window
// to the thread that creates it. The mutex is let go around creation and destruction there, since
// the window procedure takes it. QEL_Os2SwitchState acts only when the state derived from the
// record's flags differs from the stored one.
constexpr ULONG kFrameFlags = 0xD13; // title bar, system menu, minimise, dialog border, shell position, task list
constexpr ULONG kResizableFlags = 0x38; // sizing border, minimise and maximise buttons
constexpr ULONG kStartTimeoutMs = 2000;
constexpr unsigned kStackSize = 0x10000;

// Tells how the window was created, from the word QEL_Os2CreateWindow stored, not what the present
// surface asks for.
int ClientWasResizable(HWND client) { return static_cast<int>(WinQueryWindowULong(client, kOs2WordResizable)); }

void PostWindowEvent(QEL_Os2VideoData *data) { DosPostEventSem(data->window_event); }

// Sizes the frame for a client of the surface's size and keeps it on the
// desktop.  Called with the mutex held.
void PlaceFrame(QEL_Os2VideoData *data)
{
    RECTL r{0, 0, data->surface->w, data->surface->h};
    WinCalcFrameRect(data->frame, &r, FALSE);
    const LONG fw = r.xRight - r.xLeft, fh = r.yTop - r.yBottom;
    // Without SWP_MOVE the two zeros are ignored; the frame keeps its position, which is read back
    // below.
    WinSetWindowPos(data->frame, HWND_TOP, 0, 0, fw, fh, SWP_SIZE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    SWP swp{};
    WinQueryWindowPos(data->frame, &swp);
    const LONG dw = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG dh = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    LONG x = swp.x, y = swp.y;
    // PM counts from the bottom left. On a 1024 by 768 desktop, an 800 by 600 frame at (300, 200)
    // moves to (224, 168). A frame that is too wide starts at 0; one that is too tall gets a
    // negative y, which keeps its title bar in view.
    if (x + fw > dw)
        x = fw > dw ? 0 : dw - fw;
    if (y + fh > dh)
        y = dh - fh;
    WinSetWindowPos(data->frame, NULLHANDLE, x, y, 0, 0, SWP_MOVE);
}

// Runs the message loop until WM_QUIT arrives or a re-creation fails, then destroys the window.
// The thread number is cleared before the last post, so that a later start makes a new thread.
void WindowThread(void *arg)
{
    auto *data = static_cast<QEL_Os2VideoData *>(arg);
    HAB hab = WinInitialize(0);
    HMQ queue = WinCreateMsgQueue(hab, 0);
    data->hab = hab;
    WinRegisterClass(hab, "OS2QEL", QEL_Os2WindowProc, CS_SYNCPAINT | CS_SIZEREDRAW | CS_MOVENOTIFY,
                     kOs2WindowWords);

    if (QEL_Os2CreateWindow(data)) {
        QMSG msg{};
        while (WinGetMsg(hab, &msg, NULLHANDLE, 0, 0)) {
            // Handled here and not dispatched, as it may destroy the very window it was posted to.
            if (msg.msg == kOs2MsgRecreate) {
                if (!QEL_Os2CreateWindow(data))
                    break;
                continue;
            }
            WinDispatchMsg(hab, &msg);
        }
        // Destroying the window calls the procedure for WM_DESTROY, which locks again; OS/2 lets
        // the owner of a mutex request it repeatedly.
        DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
        if (data->frame != NULLHANDLE)
            WinDestroyWindow(data->frame);
        data->frame = NULLHANDLE;
        data->client = NULLHANDLE;
        DosReleaseMutexSem(data->mutex);
    }

    WinDestroyMsgQueue(queue);
    WinTerminate(hab);
    data->window_thread = kOs2NoThread;
    // The desktop is repainted after full screen, from a queue of our own.
    HAB hab2 = WinInitialize(0);
    HMQ queue2 = WinCreateMsgQueue(hab2, 0);
    WinInvalidateRect(HWND_DESKTOP, nullptr, TRUE);
    WinUpdateWindow(HWND_DESKTOP);
    if (queue2 != NULLHANDLE)
        WinDestroyMsgQueue(queue2);
    WinTerminate(hab2);
    PostWindowEvent(data);
    _endthread();
}

} // namespace

int QEL_Os2StartWindow(QEL_Os2VideoData *data)
{
    ULONG posts = 0;
    // A post left from earlier would end the wait below before the window exists. Finding the
    // semaphore already reset is no failure.
    const APIRET rc = DosResetEventSem(data->window_event, &posts);
    if (rc != 0 && rc != ERROR_ALREADY_RESET)
        return 0;

    DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    bool asked = false;
    if (data->surface != nullptr) {
        if (data->window_thread == kOs2NoThread) {
            // Holding the mutex across the start keeps the new thread from getting into window
            // creation before its number is stored.
            const int tid = _beginthread(WindowThread, nullptr, kStackSize, data);
            if (tid != -1) {
                data->window_thread = static_cast<TID>(tid);
                asked = true;
            }
        } else if (data->frame != NULLHANDLE) {
            asked = WinPostMsg(data->frame, kOs2MsgRecreate, MPVOID, MPVOID) != FALSE;
        }
    }
    DosReleaseMutexSem(data->mutex);
    // With no request made, no post can be expected, and the wait would only run into its timeout.
    if (!asked)
        return 0;

    if (DosWaitEventSem(data->window_event, kStartTimeoutMs) != 0)
        return 0;
    DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    // The event says only that the attempt is over; the frame handle tells whether it worked.
    const int ok = data->frame != NULLHANDLE ? 1 : 0;
    DosReleaseMutexSem(data->mutex);
    return ok;
}

// Ends the thread through WM_QUIT and waits for it; with no frame to post to, or if the wait
// fails, the thread is killed. The caller must not hold the mutex, which the thread needs to
// destroy its window. Returns -1 without a thread, 0 after an orderly end, otherwise the code from
// DosKillThread.
int QEL_Os2StopWindow(QEL_Os2VideoData *data)
{
    if (data->window_thread == kOs2NoThread)
        return -1;
    // A copy, because the thread clears the record's field on its way out while DosWaitThread is
    // still waiting.
    TID tid = data->window_thread;
    if (data->frame != NULLHANDLE) {
        WinPostMsg(data->frame, WM_QUIT, MPVOID, MPVOID);
        if (DosWaitThread(&tid, DCWW_WAIT) == 0) {
            data->window_thread = kOs2NoThread;
            return 0;
        }
    }
    return static_cast<int>(DosKillThread(tid));
}

// Must run on the window thread. It keeps the existing window only if both that window and the
// surface are resizable; otherwise a new one is built, since the frame's controls are chosen by
// its creation flags. Each return releases the mutex and then posts the event, so the waiting
// thread is woken on failure too.
int QEL_Os2CreateWindow(QEL_Os2VideoData *data)
{
    DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    if (data->surface == nullptr) {
        DosReleaseMutexSem(data->mutex);
        PostWindowEvent(data);
        return 0;
    }
    ULONG flags = kFrameFlags;
    const bool resizable = (data->surface->flags & QEL_SURFACE_RESIZABLE) != 0;
    bool reuse = false;
    if (resizable) {
        if (data->client != NULLHANDLE && ClientWasResizable(data->client)) {
            reuse = true;
        } else {
            flags |= kResizableFlags;
        }
    }

    if (reuse) {
        // Sent with the mutex released: the procedure takes it.
        QEL_Surface *surface = data->surface;
        HWND client = data->client;
        DosReleaseMutexSem(data->mutex);
        WinSendMsg(client, kOs2MsgFullScreen, MPFROMP(surface), MPFROMLONG(0));
        DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
        RECTL r{};
        WinQueryWindowRect(data->client, &r);
        // A window that already has the right size stays where the user put it; any other goes on
        // to PlaceFrame.
        if (r.xRight - r.xLeft == data->surface->w && r.yTop - r.yBottom == data->surface->h) {
            data->resize_pending = 0;
            DosReleaseMutexSem(data->mutex);
            PostWindowEvent(data);
            return 1;
        }
    } else {
        if (data->frame != NULLHANDLE) {
            QEL_Surface *surface = data->surface;
            // The handles are copied before the mutex is released, and the record's are cleared
            // only after the window is gone, so WM_DESTROY is still handled with the record
            // intact.
            HWND client = data->client, frame = data->frame;
            DosReleaseMutexSem(data->mutex);
            WinSendMsg(client, kOs2MsgFullScreen, MPFROMP(surface), MPFROMLONG(0));
            WinDestroyWindow(frame);
            DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
            data->frame = NULLHANDLE;
            data->client = NULLHANDLE;
        }
        HWND client = NULLHANDLE;
        const char *title = data->title != nullptr ? data->title : "";
        // Messages sent during creation find no data in the window words yet;
        // the procedure passes them on.  The mutex is released meanwhile, as
        // those messages may take it.
        DosReleaseMutexSem(data->mutex);
        // Created without the visible style, so it stays unseen until PlaceFrame shows it at the
        // right size.
        HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "OS2QEL", title, 0, NULLHANDLE, 1, &client);
        DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
        if (frame == NULLHANDLE) {
            data->client = NULLHANDLE;
            DosReleaseMutexSem(data->mutex);
            PostWindowEvent(data);
            return 0;
        }
        data->frame = frame;
        data->client = client;
        WinSetWindowPtr(client, kOs2WordData, data);
        // Read back by ClientWasResizable at the next mode change to decide whether this window
        // can be kept.
        WinSetWindowULong(client, kOs2WordResizable, resizable ? 1 : 0);
        WinSetVisibleRegionNotify(client, TRUE);
        WinSendMsg(frame, WM_SETICON, reinterpret_cast<MPARAM>(data->icon), MPVOID);
    }

    PlaceFrame(data);
    // Sizing the frame sends WM_SIZE, which marks a resize on a resizable window. Clearing the
    // mark keeps the program's own mode change from passing for the user's.
    data->resize_pending = 0;
    DosReleaseMutexSem(data->mutex);
    PostWindowEvent(data);
    return 1;
}

// Goes by the requested state, not the current one: full screen uses the mode's size, otherwise
// the client's is measured. A missing client or surface counts as 0 by 0, and window may be null
// if the caller wants only the layout.
void QEL_Os2LayoutRect(QEL_Os2VideoData *data, QEL_Rect *layout, QEL_Os2Size *window)
{
    QEL_Os2Size win{0, 0};
    if (data->fullscreen_request && data->mode != nullptr) {
        win = QEL_Os2Size{data->mode->rect.w, data->mode->rect.h};
    } else if (data->client != NULLHANDLE) {
        RECTL r{};
        WinQueryWindowRect(data->client, &r);
        win = QEL_Os2Size{static_cast<int>(r.xRight - r.xLeft), static_cast<int>(r.yTop - r.yBottom)};
    }
    const QEL_Os2Size surface = data->surface != nullptr ? QEL_Os2Size{data->surface->w, data->surface->h}
                                                         : QEL_Os2Size{0, 0};
    *layout = QEL_Os2Layout(data->backend->scales != 0, surface, win);
    if (window != nullptr)
        *window = win;
}

// Needs a surface, as its size is read without a check; OnMouseMove tests for null first. PM's y
// grows upwards from the bottom edge, so the mapping is given the window's height as well.
void QEL_Os2WindowToSurface(QEL_Os2VideoData *data, POINTL *point)
{
    QEL_Rect layout;
    QEL_Os2Size win;
    QEL_Os2LayoutRect(data, &layout, &win);
    int32_t x = point->x, y = point->y;
    QEL_Os2MapWindowToSurface(layout, {data->surface->w, data->surface->h}, win.h, &x, &y);
    point->x = x;
    point->y = y;
}

// Like its counterpart above, it must not be called without a surface.
void QEL_Os2SurfaceToWindow(QEL_Os2VideoData *data, int x, int y, POINTL *point)
{
    QEL_Rect layout;
    QEL_Os2Size win;
    QEL_Os2LayoutRect(data, &layout, &win);
    int32_t wx = 0, wy = 0;
    QEL_Os2MapSurfaceToWindow(layout, {data->surface->w, data->surface->h}, win.h, x, y, &wx, &wy);
    point->x = wx;
    point->y = wy;
}

// WinShowPointer keeps a count, so it is called only when pointer_hidden really flips: two hides
// in a row lower the count once, and a single show brings the pointer back. A null handle selects
// the system arrow.
void QEL_Os2ShowPmPointer(QEL_Os2VideoData *data, bool show, HPOINTER pointer)
{
    if (show) {
        WinSetPointer(HWND_DESKTOP,
                      pointer != NULLHANDLE ? pointer : WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        if (data->pointer_hidden.exchange(0) != 0)
            WinShowPointer(HWND_DESKTOP, TRUE);
    } else if (data->pointer_hidden.exchange(1) == 0) {
        WinShowPointer(HWND_DESKTOP, FALSE);
    }
}

// Centres the pointer as well, since relative motion is measured from the middle. For a 640 by 480
// client whose corner is at (100, 50) on the desktop, the pointer goes to (420, 290). The skip
// count is raised first, so the resulting mouse message is swallowed.
void QEL_Os2CaptureMouse(QEL_Os2VideoData *data)
{
    WinSetCapture(HWND_DESKTOP, data->client);
    data->captured = 1;
    RECTL r{};
    WinQueryWindowRect(data->client, &r);
    POINTL centre{(r.xRight - r.xLeft) / 2, (r.yTop - r.yBottom) / 2};
    WinMapWindowPoints(data->client, HWND_DESKTOP, &centre, 1);
    data->skip_moves++;
    WinSetPointerPos(HWND_DESKTOP, centre.x, centre.y);
}

void QEL_Os2ButtonDown(QEL_Os2VideoData *data, int button)
{
    QEL_QueueButtonEvent(1, static_cast<uint8_t>(button), 0, 0);
    DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    // The grab flag outlives a lost capture, for instance after full screen is left; a click then
    // takes the mouse back.
    if (data->grab && !data->captured) {
        QEL_Os2ShowPmPointer(data, false, NULLHANDLE);
        QEL_Os2CaptureMouse(data);
    }
    DosReleaseMutexSem(data->mutex);
}

void QEL_Os2SwitchState(QEL_Os2VideoData *data)
{
    // Without a request the window is windowed whether active or not; with one it is full screen
    // while active and hidden while inactive.
    const int state = !data->fullscreen_request ? kOs2Windowed : data->active ? kOs2FullScreen : kOs2FullScreenHidden;
    if (state == data->state)
        return;
    const int previous = data->state;
    // Stored before the window is touched: showing or hiding the frame can bring WM_ACTIVATE,
    // which calls this function again and must find the state settled.
    data->state = state;
    const QEL_Os2Backend *be = data->backend;

    if (state != kOs2FullScreen) {
        if (be->SetMode != nullptr) {
            be->SetMode(data, nullptr);
            WinSetVisibleRegionNotify(data->client, TRUE);
            // The counterpart of the WM_VRNDISABLED sent on entering full screen; the procedure
            // turns its zero mp1 into 1 for the back end.
            WinSendMsg(data->client, WM_VRNENABLED, MPFROMLONG(0), MPVOID);
        }
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        data->captured = 0;
        QEL_Os2ShowPmPointer(data, true, NULLHANDLE);
        if (state == kOs2FullScreenHidden) {
            WinShowWindow(data->frame, FALSE);
        } else {
            // The saved flags tell the frame's state only; moving and sizing
            // it back has to be asked for as well.
            const SWP &s = data->saved_position;
            WinSetWindowPos(data->frame, s.hwndInsertBehind, s.x, s.y, s.cx, s.cy, s.fl | SWP_MOVE | SWP_SIZE);
        }
        WinInvalidateRect(HWND_DESKTOP, nullptr, TRUE);
    } else {
        if (be->SetMode != nullptr) {
            // Region notices are turned off while the frame is moved and the mode set; the message
            // sent by hand tells the back end that its region is disabled.
            WinSetVisibleRegionNotify(data->client, FALSE);
            WinSendMsg(data->client, WM_VRNDISABLED, MPVOID, MPVOID);
        }
        // After an earlier spell in full screen the hidden frame has the full-screen placement,
        // and saving that would overwrite the windowed one.
        if (previous == kOs2Windowed)
            WinQueryWindowPos(data->frame, &data->saved_position);
        const int mw = data->mode->rect.w, mh = data->mode->rect.h;
        const LONG dh = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        // Puts the client in the desktop's top left corner: a 640 by 480 mode on a 768-line
        // desktop spans y from 288 to 768. The frame is then calculated around it, so its borders
        // fall outside the picture.
        RECTL r{0, dh - mh, mw, dh};
        WinCalcFrameRect(data->frame, &r, FALSE);
        WinSetWindowPos(data->frame, HWND_TOP, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom,
                        SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
        QEL_Os2CaptureMouse(data);
        QEL_Os2ShowPmPointer(data, false, NULLHANDLE);
        // The mode is set once the frame is in place. A back end without SetMode is told of the
        // changed region directly, with the same 2 the window procedure uses.
        if (be->SetMode != nullptr)
            be->SetMode(data, data->mode);
        else if (be->VisibleRegionChanged != nullptr)
            be->VisibleRegionChanged(data, 2);
        QEL_Os2UpdateVisible(data, 0, nullptr);
    }
    // Needed on both paths, as entering full screen may have turned the notices off.
    WinSetVisibleRegionNotify(data->client, TRUE);
}

/*
 * position.cpp - the window calls about position, size, order, visibility,
 * activation and focus, over the layout changes of geometry.cpp.
 */
#include <algorithm>

#include "os2/pm_win.h"
#include "pm/geometry.h"

namespace os2emu::pm {
namespace {

// The flags that need a pass through ChangeLayout. SWP_ACTIVATE and SWP_DEACTIVATE are left out,
// so a call with just those goes straight to the activation step.
constexpr ULONG kLayoutFlags = SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_HIDE | SWP_MINIMIZE | SWP_RESTORE;

// Puts a frame in the z-order; false when behind names no other frame.
bool PlaceLocked(HWND frame, HWND behind)
{
    std::vector<HWND> &order = S().frames;
    // The list searched below leaves the frame itself out, so without this test a frame placed
    // behind itself would be reported as not found.
    if (behind == frame)
        return true;
    // The new order is built in a copy, so S().frames stays as it was when behind is not found.
    std::vector<HWND> rest;
    for (HWND h : order)
        if (h != frame)
            rest.push_back(h);
    if (behind == HWND_TOP) {
        rest.insert(rest.begin(), frame);
    } else if (behind == HWND_BOTTOM) {
        rest.push_back(frame);
    } else {
        auto it = std::find(rest.begin(), rest.end(), behind);
        if (it == rest.end())
            return false;
        // The list runs from front to back, so "behind" means one place later: with {A, B, C},
        // putting C behind A gives {A, C, B}.
        rest.insert(it + 1, frame);
    }
    order = std::move(rest);
    return true;
}

} // namespace
} // namespace os2emu::pm

using namespace os2emu::pm;

// Works in three steps: check the arguments under Lock(), change the layout through ChangeLayout,
// then settle the activation. The lock is let go between the steps, so each one looks the window
// up again by the handle kept in target.
extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx,
                                                       LONG cy, ULONG fl)
{
    HWND target;
    {
        std::lock_guard lock(Lock());
        Window *w = Find(hwnd);
        if (!w || w->kind == Kind::desktop)
            return FALSE;
        target = w->handle;
        // Checked before anything changes, so a bad hwndInsertBehind refuses the whole call and
        // not just the z-order part. Windows other than frames skip the test, as their z-order
        // flag has no effect below.
        if ((fl & SWP_ZORDER) && w->kind == Kind::frame && hwndInsertBehind != HWND_TOP &&
            hwndInsertBehind != HWND_BOTTOM && std::find(S().frames.begin(), S().frames.end(), hwndInsertBehind) ==
                                                   S().frames.end())
            return FALSE;
    }
    if (fl & kLayoutFlags) {
        ChangeLayout([=] {
            Window *w = Find(target);
            if (!w)
                return false;
            if (fl & SWP_MOVE) {
                w->x = x;
                w->y = y;
            }
            if (fl & SWP_SIZE) {
                // Negative sizes are stored as 0.
                w->cx = std::max<LONG>(0, cx);
                w->cy = std::max<LONG>(0, cy);
            }
            if (fl & SWP_SHOW)
                w->visible = true;
            // Tested after SWP_SHOW, so hiding wins when both flags are set. In the same way
            // SWP_RESTORE wins over SWP_MINIMIZE.
            if (fl & SWP_HIDE)
                w->visible = false;
            if (w->kind == Kind::frame) {
                if (fl & SWP_MINIMIZE)
                    w->minimized = true;
                if (fl & SWP_RESTORE)
                    w->minimized = false;
                if (fl & SWP_ZORDER)
                    PlaceLocked(target, hwndInsertBehind);
                // Comes last so that the client is laid out from the frame's new size and
                // minimized state.
                LayoutClientLocked(*w);
            }
            return true;
        });
    }
    HWND frame = 0;
    bool shown = false, active = false;
    {
        std::lock_guard lock(Lock());
        // If the window has gone by now, frame stays 0, no activation follows and the call still
        // returns TRUE.
        Window *w = Find(target);
        Window *f = w ? FrameOf(*w) : nullptr;
        if (f) {
            frame = f->handle;
            shown = ShownLocked(*f);
            active = S().active == frame;
        }
    }
    // A frame that is not shown cannot be activated. An active frame that this call has hidden
    // loses the activation even without SWP_DEACTIVATE, as happens with WinShowWindow(frame,
    // FALSE).
    if (frame && (fl & SWP_ACTIVATE) && shown)
        ActivateFrame(frame);
    else if (frame && active && ((fl & SWP_DEACTIVATE) || !shown))
        ActivateFrame(0);
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    if (!pswp)
        return FALSE;
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return FALSE;
    *pswp = SWP{};
    pswp->hwnd = w->handle;
    // The desktop reports its size from DesktopRect, position (0, 0) from the cleared structure,
    // and is always shown.
    if (w->kind == Kind::desktop) {
        const Rect d = DesktopRect();
        pswp->cx = d.right;
        pswp->cy = d.top;
        pswp->fl = SWP_SHOW;
        return TRUE;
    }
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    pswp->fl = w->visible ? SWP_SHOW : SWP_HIDE;
    // The minimized state is kept on the frame, so a client reports that of the frame it belongs
    // to.
    if (Window *f = FrameOf(*w); f && f->minimized)
        pswp->fl |= SWP_MINIMIZE;
    if (w->kind == Kind::frame) {
        const auto &order = S().frames;
        auto it = std::find(order.begin(), order.end(), w->handle);
        // Reports the frame directly in front, the same meaning PlaceLocked gives the value: with
        // {A, B, C}, B answers A. The foremost frame, or one missing from the list, answers
        // HWND_TOP.
        pswp->hwndInsertBehind = (it == order.begin() || it == order.end()) ? HWND_TOP : *(it - 1);
    } else {
        pswp->hwndInsertBehind = HWND_TOP;
    }
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow)
{
    // The zeros for place, size and order are ignored, because SWP_MOVE, SWP_SIZE and SWP_ZORDER
    // are not set.
    return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prcl)
{
    if (!prcl)
        return FALSE;
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return FALSE;
    const Rect r = WindowRectLocked(*w);
    *prcl = RECTL{r.left, r.bottom, r.right, r.top};
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL pptl, LONG cwpt)
{
    // A count of zero is valid even without an array; the handles are still checked.
    if (cwpt < 0 || (cwpt > 0 && !pptl))
        return FALSE;
    std::lock_guard lock(Lock());
    // A zero handle stands for the desktop on either side.
    Window *from = Find(hwndFrom ? hwndFrom : HWND_DESKTOP);
    Window *to = Find(hwndTo ? hwndTo : HWND_DESKTOP);
    if (!from || !to)
        return FALSE;
    // Points go through desktop coordinates: add the origin of the source, subtract that of the
    // target. A point (10, 10) in a window at (100, 50) becomes (80, 40) in one at (30, 20).
    const POINTL a = OriginLocked(*from), b = OriginLocked(*to);
    for (LONG i = 0; i < cwpt; ++i) {
        pptl[i].x += a.x - b.x;
        pptl[i].y += a.y - b.y;
    }
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient)
{
    if (!prcl)
        return FALSE;
    std::lock_guard lock(Lock());
    Window *w = Find(hwndFrame);
    if (!w || w->kind != Kind::frame)
        return FALSE;
    const int b = BorderOf(w->frame_flags), t = TitleOf(w->frame_flags);
    // One formula serves both directions: sign 1 shrinks a frame rectangle to its client, -1 grows
    // a client rectangle to its frame. The title takes height at the top alone: with a border of 4
    // and a title of 20, the frame (0, 0, 200, 100) gives the client (4, 4, 196, 76).
    const int sign = fClient ? 1 : -1;
    prcl->xLeft += sign * b;
    prcl->yBottom += sign * b;
    prcl->xRight -= sign * b;
    prcl->yTop -= sign * (b + t);
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetVisibleRegionNotify(HWND hwnd, BOOL fEnable)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w || w->kind == Kind::desktop)
        return FALSE;
    w->notify = fEnable != 0;
    return TRUE;
}

extern "C" OS2EMU_EXPORT HWND APIENTRY WinQueryFocus(HWND)
{
    std::lock_guard lock(Lock());
    return S().focus;
}

extern "C" OS2EMU_EXPORT HWND APIENTRY WinQueryActiveWindow(HWND)
{
    std::lock_guard lock(Lock());
    return S().active;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetFocus(HWND, HWND hwndFocus)
{
    HWND frame = 0, target = 0;
    bool activate = false;
    {
        std::lock_guard lock(Lock());
        Window *w = hwndFocus ? Find(hwndFocus) : nullptr;
        // A zero handle is a valid request to take the focus away, while an unknown one is an
        // error.
        if (hwndFocus && !w)
            return FALSE;
        // For the desktop target stays 0, so asking for the focus there has the same effect as
        // passing zero.
        if (w && w->kind != Kind::desktop) {
            target = w->handle;
            Window *f = FrameOf(*w);
            frame = f ? f->handle : 0;
            activate = frame && S().active != frame;
        }
    }
    // When the window sits in a frame that is not active, the frame is activated and the focus
    // target handed along; otherwise the focus moves directly. Both calls are made after Lock() is
    // released.
    if (activate)
        ActivateFrame(frame, target);
    else
        SetFocusTo(target);
    return TRUE;
}

/*
 * paint.cpp - presentation spaces, invalidation and painting, visible-region
 * queries, update locks and system values.
 *
 * Drawing lands in the desktop framebuffer, clipped to what of the window
 * shows; the rectangles are worked out under Lock() and filled after it.
 */
#include "desktop/desktop.h"
#include "os2/pm_gpi.h"
#include "os2/pm_win.h"
#include "pm/geometry.h"
#include "pm/messages.h"

namespace os2emu::pm {
namespace {

constexpr uint32_t kBlack = 0x000000;

// Colours come out as 0xRRGGBB. A value outside the list returns false and leaves rgb unset, so
// callers must check the result first.
bool ColourOf(LONG colour, uint32_t &rgb)
{
    switch (colour) {
    case CLR_WHITE: rgb = 0xFFFFFF; return true;
    case CLR_BLACK:
    case CLR_BACKGROUND: rgb = 0x000000; return true;
    case CLR_BLUE: rgb = 0x0000FF; return true;
    case CLR_RED: rgb = 0xFF0000; return true;
    case CLR_GREEN: rgb = 0x00FF00; return true;
    case CLR_YELLOW: rgb = 0xFFFF00; return true;
    case CLR_DARKGRAY: rgb = 0x808080; return true;
    case CLR_PALEGRAY: rgb = 0xCCCCCC; return true;
    default: return false;
    }
}

Rect FromRectl(const RECTL &r) { return {r.xLeft, r.yBottom, r.xRight, r.yTop}; }

// A lock on a window holds everything below it too, as Within climbs the parents from w. The
// desktop has no parent, so only a lock on the desktop itself holds it.
bool UpdatesLockedFor(const Window &w)
{
    const HWND locked = S().locked;
    return locked && Within(w, locked);
}

void InvalidateLocked(Window &w, const Rect &r)
{
    // r may reach outside the window; when no part is inside, neither the window nor its queue is
    // touched.
    const Rect inside = r.Intersect(WindowRectLocked(w));
    if (inside.Empty())
        return;
    // One rectangle stands for all that is invalid, so another widens it to the box around both:
    // (0, 0, 10, 10) and (50, 50, 60, 60) give (0, 0, 60, 60), gap included.
    if (w.invalid) {
        const Rect &u = w.update;
        w.update = {std::min(u.left, inside.left), std::min(u.bottom, inside.bottom), std::max(u.right, inside.right),
                    std::max(u.top, inside.top)};
    } else {
        w.update = inside;
        w.invalid = true;
    }
    if (w.queue)
        Wake(*w.queue);
}

void Fill(const std::vector<Rect> &rects, uint32_t rgb)
{
    for (const Rect &r : rects)
        desktop::FillPmRect(r.left, r.bottom, r.right, r.top, rgb);
}

} // namespace

LONG Complexity(const Region &r)
{
    if (r.Empty())
        return RGN_NULL;
    return r.Count() == 1 ? RGN_RECT : RGN_COMPLEX;
}

} // namespace os2emu::pm

using namespace os2emu::pm;

extern "C" OS2EMU_EXPORT HPS APIENTRY WinGetPS(HWND hwnd)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return 0;
    const HPS h = NewHandle(Tag::hps);
    // The space keeps the handle, not the Window, so once the window is removed WinFillRect
    // returns FALSE instead of following a dangling pointer.
    S().spaces[h] = PresentationSpace{w->handle, false, false, false, {}};
    return h;
}

extern "C" OS2EMU_EXPORT HPS APIENTRY WinGetScreenPS(HWND)
{
    std::lock_guard lock(Lock());
    const HPS h = NewHandle(Tag::hps);
    // Find makes the desktop when it is absent, so the result needs no null check, even right
    // after a reset.
    S().spaces[h] = PresentationSpace{Find(HWND_DESKTOP)->handle, true, false, false, {}};
    return h;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinReleasePS(HPS hps)
{
    std::lock_guard lock(Lock());
    return S().spaces.erase(hps) ? TRUE : FALSE;
}

extern "C" OS2EMU_EXPORT HPS APIENTRY WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return 0;
    // Read before the flag is cleared, since update only counts while invalid is set. Clearing it
    // here lets an invalidation during the painting start a fresh rectangle.
    const Rect update = w->invalid ? w->update : Rect{};
    w->invalid = false;
    if (hps) {
        auto it = S().spaces.find(hps);
        if (it == S().spaces.end())
            return 0;
        // A space the caller brought is only clipped for the painting; its paint flag is left as
        // it was, so WinEndPaint keeps one that came from WinGetPS.
        it->second.clipped = true;
        it->second.clip = update;
    } else {
        hps = NewHandle(Tag::hps);
        S().spaces[hps] = PresentationSpace{w->handle, false, true, true, update};
    }
    if (prclPaint)
        *prclPaint = RECTL{update.left, update.bottom, update.right, update.top};
    return hps;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinEndPaint(HPS hps)
{
    std::lock_guard lock(Lock());
    auto it = S().spaces.find(hps);
    if (it == S().spaces.end())
        return FALSE;
    if (it->second.paint)
        S().spaces.erase(it);
    else
        it->second.clipped = false;
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinFillRect(HPS hps, const RECTL *prcl, LONG lColor)
{
    uint32_t rgb;
    if (!ColourOf(lColor, rgb))
        return FALSE;
    std::vector<Rect> rects;
    {
        std::lock_guard lock(Lock());
        auto it = S().spaces.find(hps);
        if (it == S().spaces.end())
            return FALSE;
        const PresentationSpace &ps = it->second;
        Window *w = Find(ps.hwnd);
        if (!w)
            return FALSE;
        // A locked window swallows the fill, but the caller still sees success.
        if (UpdatesLockedFor(*w))
            return TRUE;
        // Clipping is done in desktop coordinates. For a fully showing window at (100, 50), 200 by
        // 100, a null prcl becomes (100, 50, 300, 150), and a paint clip of (10, 10, 60, 40) cuts
        // it to (110, 60, 160, 90).
        const POINTL o = ps.screen ? POINTL{0, 0} : OriginLocked(*w);
        const Rect whole = ps.screen ? DesktopRect() : WindowRectLocked(*w);
        const Rect r = prcl ? FromRectl(*prcl) : whole;
        Region clip = ps.screen ? Region(DesktopRect()) : VisibleLocked(*w);
        if (ps.clipped)
            clip = clip & Region(ps.clip.Moved(o.x, o.y));
        rects = (clip & Region(r.Moved(o.x, o.y))).Rects();
    }
    Fill(rects, rgb);
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren)
{
    std::vector<Rect> desktop_paint;
    {
        std::lock_guard lock(Lock());
        State &s = S();
        Window *w = Find(hwnd);
        if (!w)
            return FALSE;
        const POINTL o = OriginLocked(*w);
        const Rect whole = WindowRectLocked(*w);
        const Rect screen = (prcl ? FromRectl(*prcl) : whole).Moved(o.x, o.y);
        // The rectangle goes through desktop coordinates because each target has its own origin.
        // From a frame at (100, 50) with its client at (104, 54), (0, 0, 20, 20) becomes (-4, -4,
        // 16, 16) in the client, which InvalidateLocked cuts to (0, 0, 16, 16).
        auto invalidate = [&](Window &target) {
            const POINTL t = OriginLocked(target);
            InvalidateLocked(target, screen.Moved(-t.x, -t.y));
        };
        // The desktop has no queue to paint it, so its showing part is collected here and filled
        // once Lock() is released. An update lock stops only that fill; the other windows are
        // still invalidated.
        if (w->kind == Kind::desktop) {
            if (!UpdatesLockedFor(*w))
                desktop_paint = (VisibleLocked(*w) & Region(screen)).Rects();
            if (fIncludeChildren) {
                for (auto &[h, other] : s.windows)
                    if (other->kind != Kind::desktop)
                        invalidate(*other);
            }
        } else {
            invalidate(*w);
            if (fIncludeChildren && w->client)
                if (Window *c = Find(w->client))
                    invalidate(*c);
        }
    }
    Fill(desktop_paint, kBlack);
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinUpdateWindow(HWND hwnd)
{
    std::vector<HWND> due;
    {
        std::lock_guard lock(Lock());
        Window *w = Find(hwnd);
        if (!w)
            return FALSE;
        // The frame comes before its client. A window without a client has 0 there, which is
        // skipped. Only handles are gathered, as the procedures must not run under Lock().
        for (HWND h : {w->handle, w->client}) {
            Window *x = h ? Find(h) : nullptr;
            if (x && x->kind != Kind::desktop && x->invalid && ShownLocked(*x))
                due.push_back(h);
        }
    }
    for (HWND h : due)
        Send(h, WM_PAINT, nullptr, nullptr);
    return TRUE;
}

extern "C" OS2EMU_EXPORT LONG APIENTRY WinQueryVisibleRegion(HWND hwnd, HRGN hrgn)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    auto it = S().regions.find(hrgn);
    if (!w || it == S().regions.end())
        return RGN_ERROR;
    const POINTL o = OriginLocked(*w);
    it->second = VisibleLocked(*w).Moved(-o.x, -o.y);
    return Complexity(it->second);
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinLockWindowUpdate(HWND, HWND hwndLock)
{
    std::lock_guard lock(Lock());
    State &s = S();
    Window *w = hwndLock ? Find(hwndLock) : nullptr;
    if (hwndLock && !w)
        return FALSE;
    // The resolved handle is stored because Within compares real handles, not HWND_DESKTOP. Locks
    // do not nest: a new one replaces the last, and hwndLock 0 ends it.
    s.locked = w ? w->handle : 0;
    ++s.lock_calls;
    return TRUE;
}

extern "C" OS2EMU_EXPORT LONG APIENTRY WinQuerySysValue(HWND, LONG iSysValue)
{
    std::lock_guard lock(Lock());
    switch (iSysValue) {
    // The right and top edges serve as width and height, which relies on DesktopRect starting at
    // (0, 0).
    case SV_CXSCREEN: return DesktopRect().right;
    case SV_CYSCREEN: return DesktopRect().top;
    case SV_CXPOINTER:
    case SV_CYPOINTER: return S().pointer_size;
    default: return 0;
    }
}

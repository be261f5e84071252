/*
 * geometry.cpp - screen positions, visible regions and the layout changes
 * that move them, with the notifications that go with them.
 *
 * A layout change is tried once on the live state and undone, to learn which
 * windows it concerns; those with visible-region notification hear
 * WM_VRNDISABLED before it is made for real, as on the real system, where
 * a window that draws directly to the screen must stop before the screen
 * under it changes.
 */
#include "pm/geometry.h"

#include <algorithm>

#include "desktop/desktop.h"
#include "pm/messages.h"

namespace os2emu::pm {
namespace {

constexpr int kTitleHeight = 20;
constexpr uint32_t kBlack = 0x000000;

struct Placement {
    int32_t x, y, cx, cy;
    bool visible, minimized;
};

// The parts of the state a layout change may touch, to undo a trial.
struct Saved {
    // Kept by handle, so RestoreLocked looks each window up again and holds no pointers.
    std::vector<std::pair<HWND, Placement>> windows;
    std::vector<HWND> frames;
    std::vector<Cover> covers;
};

// Anything a layout change touches beyond these fields would survive the trial and then be done a
// second time. A change that needs more state needs it saved here too.
Saved SaveLocked()
{
    State &s = S();
    Saved saved;
    for (auto &[h, w] : s.windows)
        saved.windows.push_back({h, {w->x, w->y, w->cx, w->cy, w->visible, w->minimized}});
    saved.frames = s.frames;
    saved.covers = s.covers;
    return saved;
}

void RestoreLocked(const Saved &saved)
{
    State &s = S();
    for (auto &[h, p] : saved.windows) {
        if (Window *w = Find(h)) {
            w->x = p.x;
            w->y = p.y;
            w->cx = p.cx;
            w->cy = p.cy;
            w->visible = p.visible;
            w->minimized = p.minimized;
        }
    }
    s.frames = saved.frames;
    s.covers = saved.covers;
}

// A window's screen state at one moment; ChangeLayout compares two of these to decide who is told
// and what is repainted.
struct Seen {
    Region visible;
    POINTL origin;
    int32_t cx, cy;
    bool shown;
};

// What every window shows now (the desktop under its handle too).
std::unordered_map<HWND, Seen> LookLocked()
{
    std::unordered_map<HWND, Seen> seen;
    for (auto &[h, w] : S().windows)
        seen[h] = {VisibleLocked(*w), OriginLocked(*w), w->cx, w->cy, ShownLocked(*w)};
    return seen;
}

// Compares screen origins, so a client counts as moved when its frame moves, though its own x and
// y stay the same.
bool Moved(const Seen &a, const Seen &b) { return a.origin.x != b.origin.x || a.origin.y != b.origin.y; }

bool DesktopLockedFor(const Window &w)
{
    const HWND locked = S().locked;
    return locked && Within(w, locked);
}

// Frames before clients, older windows first: the order messages go in.
std::vector<HWND> OrderedLocked(std::vector<HWND> handles)
{
    // The client flag is compared first and the handle second: frames 5 and 2 with client 3 come
    // out as 2, 5, 3.
    std::sort(handles.begin(), handles.end(), [](HWND a, HWND b) {
        Window *wa = Find(a), *wb = Find(b);
        const int ka = wa && wa->kind == Kind::client, kb = wb && wb->kind == Kind::client;
        return ka != kb ? ka < kb : a < b;
    });
    return handles;
}

} // namespace

Rect DesktopRect()
{
    const desktop::Geometry g = desktop::Current();
    return {0, 0, g.width, g.height};
}

// The window itself and each ancestor must be visible and not minimised, so a client disappears
// with its minimised frame.
bool ShownLocked(const Window &w)
{
    for (const Window *p = &w; p; p = Parent(*p)) {
        if (!p->visible || p->minimized)
            return false;
    }
    return true;
}

// Positions are relative to the parent, so they are summed up to the desktop: a client at 4, 4 in
// a frame at 100, 50 starts at 104, 54.
POINTL OriginLocked(const Window &w)
{
    POINTL o{0, 0};
    for (const Window *p = &w; p && p->kind != Kind::desktop; p = Parent(*p)) {
        o.x += p->x;
        o.y += p->y;
    }
    return o;
}

Rect ScreenRectLocked(const Window &w)
{
    if (w.kind == Kind::desktop)
        return DesktopRect();
    const POINTL o = OriginLocked(w);
    return {o.x, o.y, o.x + w.cx, o.y + w.cy};
}

// The same area in the window's own coordinates, starting at 0, 0, as the update rectangle needs
// it.
Rect WindowRectLocked(const Window &w)
{
    return w.kind == Kind::desktop ? DesktopRect() : Rect{0, 0, w.cx, w.cy};
}

// Computes the part of the screen a window really shows, in screen coordinates. Frames take away
// from those behind them, and covers take away from everything. A window that is not shown has an
// empty region.
Region VisibleLocked(const Window &w)
{
    State &s = S();
    const Rect desk = DesktopRect();
    if (w.kind == Kind::desktop) {
        Region r(desk);
        for (HWND h : s.frames)
            if (Window *f = Find(h); f && ShownLocked(*f))
                r = r - Region(ScreenRectLocked(*f));
        for (const Cover &c : s.covers)
            r = r - Region(c.rect);
        return r;
    }
    if (!ShownLocked(w))
        return {};
    Rect rect = ScreenRectLocked(w).Intersect(desk);
    // Each ancestor clips the rectangle, so a client that is larger than its frame does not show
    // outside it.
    for (const Window *p = Parent(w); p && p->kind != Kind::desktop; p = Parent(*p))
        rect = rect.Intersect(ScreenRectLocked(*p));
    Region r(rect);
    const Window *top = &w;
    // Only frames stand in the stacking list, so a client is first traced up to the frame whose
    // place it shares.
    while (top->kind == Kind::client && Parent(*top) && Parent(*top)->kind != Kind::desktop)
        top = Parent(*top);
    for (HWND h : s.frames) {
        // The list starts with the topmost frame. Frames after this one lie behind it and hide
        // nothing of it.
        if (h == top->handle)
            break;
        if (Window *f = Find(h); f && ShownLocked(*f))
            r = r - Region(ScreenRectLocked(*f));
    }
    for (const Cover &c : s.covers)
        r = r - Region(c.rect);
    // The client's area is taken out of its frame's region, so the two do not overlap and painting
    // the frame leaves the client alone.
    if (w.kind == Kind::frame && w.client)
        if (Window *c = Find(w.client); c && ShownLocked(*c))
            r = r - Region(ScreenRectLocked(*c));
    return r;
}

// Answers 0 outside the desktop, under a cover and over bare desktop. The first shown frame that
// contains the point decides, and its client is preferred to the frame itself.
HWND WindowAtLocked(int32_t x, int32_t y)
{
    State &s = S();
    if (!DesktopRect().Contains(x, y))
        return 0;
    for (const Cover &c : s.covers)
        if (c.rect.Contains(x, y))
            return 0;
    for (HWND h : s.frames) {
        Window *f = Find(h);
        if (!f || !ShownLocked(*f) || !ScreenRectLocked(*f).Contains(x, y))
            continue;
        if (Window *c = f->client ? Find(f->client) : nullptr; c && ShownLocked(*c) && ScreenRectLocked(*c).Contains(x, y))
            return c->handle;
        return f->handle;
    }
    return 0;
}

// The flags are tested from the widest border to the narrowest, so the widest wins when several
// are set.
int BorderOf(ULONG flags)
{
    if (flags & FCF_SIZEBORDER)
        return 4;
    if (flags & FCF_DLGBORDER)
        return 3;
    if (flags & FCF_BORDER)
        return 1;
    return 0;
}

int TitleOf(ULONG flags) { return (flags & FCF_TITLEBAR) ? kTitleHeight : 0; }

void LayoutClientLocked(Window &frame)
{
    Window *c = frame.client ? Find(frame.client) : nullptr;
    if (!c)
        return;
    const int b = BorderOf(frame.frame_flags);
    c->x = b;
    c->y = b;
    // Coordinates run upwards, so the title bar costs height but does not move the client's
    // origin. A 200 by 150 frame with a size border and title gives a client at 4, 4 of 192 by
    // 122. A frame too small for its decorations gives 0, not a negative size.
    c->cx = std::max(0, frame.cx - 2 * b);
    c->cy = std::max(0, frame.cy - 2 * b - TitleOf(frame.frame_flags));
}

// mutate runs twice with the lock held, first as a trial and then for real. It must not send
// messages, must touch only what Saved holds, and must do the same thing both times.
void ChangeLayout(const std::function<bool()> &mutate)
{
    std::vector<HWND> disable;
    {
        std::lock_guard lock(Lock());
        const auto before = LookLocked();
        const Saved saved = SaveLocked();
        // Nothing is restored on this path, so a change that returns false must have left the
        // state as it was.
        if (!mutate())
            return;
        const auto after = LookLocked();
        RestoreLocked(saved);
        for (auto &[h, b] : before) {
            Window *w = Find(h);
            auto a = after.find(h);
            if (!w || !w->notify || a == after.end())
                continue;
            // A window that was not shown had no region to draw in, so it has nothing to stop and
            // is not told.
            if (b.shown && (b.visible != a->second.visible || Moved(b, a->second)))
                disable.push_back(h);
        }
        disable = OrderedLocked(std::move(disable));
    }
    // The lock is released here, since window procedures may call back into the window system. The
    // handles are therefore looked up again afterwards.
    for (HWND h : disable)
        Send(h, WM_VRNDISABLED, nullptr, nullptr);

    std::vector<HWND> enable;
    std::vector<HWND> resized;
    std::unordered_map<HWND, std::pair<MPARAM, MPARAM>> sizes;
    std::vector<Rect> desktop_paint;
    {
        std::lock_guard lock(Lock());
        // The state may have changed while the messages ran, so the comparison starts from a fresh
        // look and not from the trial's.
        const auto before = LookLocked();
        if (!mutate())
            return;
        const auto after = LookLocked();
        for (auto &[h, a] : after) {
            Window *w = Find(h);
            auto b = before.find(h);
            if (!w || b == before.end())
                continue;
            const Seen &was = b->second;
            if (w->kind == Kind::desktop) {
                // Desktop area that comes free is collected for painting, unless the desktop is
                // locked.
                if (!DesktopLockedFor(*w))
                    desktop_paint = (a.visible - was.visible).Rects();
                continue;
            }
            const bool sized = was.cx != a.cx || was.cy != a.cy;
            if (sized) {
                resized.push_back(h);
                sizes[h] = {MPFROM2SHORT(was.cx, was.cy), MPFROM2SHORT(a.cx, a.cy)};
            }
            // A window that has just appeared is included, although it got no WM_VRNDISABLED
            // because it was not shown before.
            if (w->notify && a.shown && (was.visible != a.visible || Moved(was, a) || !was.shown))
                enable.push_back(h);
            // A window is repainted as a whole when it appears, moves, changes size or gains
            // visible area. One that only loses area to something above it keeps what it has
            // drawn.
            if (a.shown && (!was.shown || sized || Moved(was, a) || !(a.visible - was.visible).Empty())) {
                w->invalid = true;
                w->update = WindowRectLocked(*w);
                if (w->queue)
                    Wake(*w->queue);
            }
        }
        resized = OrderedLocked(std::move(resized));
        enable = OrderedLocked(std::move(enable));
    }
    // The freed desktop area is filled before the windows hear of the change, so what they draw in
    // reply comes on top.
    for (const Rect &r : desktop_paint)
        desktop::FillPmRect(r.left, r.bottom, r.right, r.top, kBlack);
    // The new size is sent before WM_VRNENABLED, so a window knows its size when it is told it may
    // draw again.
    for (HWND h : resized)
        Send(h, WM_SIZE, sizes[h].first, sizes[h].second);
    for (HWND h : enable)
        Send(h, WM_VRNENABLED, MPFROMLONG(TRUE), nullptr);
}

void SetFocusTo(HWND hwnd)
{
    HWND old;
    {
        std::lock_guard lock(Lock());
        State &s = S();
        if (hwnd) {
            Window *w = Find(hwnd);
            // An unknown window or the desktop means no focus at all. A frame passes the focus on
            // to its client, so keys reach the program's own procedure.
            if (!w || w->kind == Kind::desktop)
                hwnd = 0;
            else if (w->kind == Kind::frame && w->client)
                hwnd = w->client;
            else
                hwnd = w->handle;
        }
        old = s.focus;
        // Asking for the present focus sends no messages, so repeated calls are harmless.
        if (old == hwnd)
            return;
        // The state changes before either message goes out, so both procedures already find the
        // new focus when they ask for it.
        s.focus = hwnd;
    }
    if (old)
        Send(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMLONG(FALSE));
    if (hwnd)
        Send(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
}

// Makes a frame the active one, or none with 0, and then settles the focus. The handle may be that
// of a client; its frame is used.
void ActivateFrame(HWND frame, HWND focus)
{
    HWND old;
    HWND next_focus;
    {
        std::lock_guard lock(Lock());
        State &s = S();
        Window *f = frame ? Find(frame) : nullptr;
        if (f)
            f = FrameOf(*f);
        frame = f ? f->handle : 0;
        old = s.active;
        s.active = frame;
        Window *cur = s.focus ? Find(s.focus) : nullptr;
        if (frame) {
            // The caller's choice comes first, then a focus already inside this frame, then the
            // client, and last the frame itself.
            next_focus = focus ? focus : (cur && Within(*cur, frame) ? s.focus : (f->client ? f->client : frame));
        } else {
            // With no frame to activate, the focus is dropped only if it lay in the frame that was
            // active; elsewhere it stays.
            next_focus = cur && old && Within(*cur, old) ? 0 : s.focus;
        }
    }
    if (old != frame) {
        if (old)
            Send(old, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(old));
        if (frame)
            Send(frame, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(frame));
    }
    // Runs even when the active frame did not change, so a click on another part of the same frame
    // can still move the focus.
    SetFocusTo(next_focus);
}

} // namespace os2emu::pm

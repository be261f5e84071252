/*
 * pointer.cpp - the mouse pointer: its position and the moves it posts, the
 * capture, the show counter, the pointer shown, and pointers made from
 * bitmaps.
 */
#include <algorithm>

#include "os2/pm_gpi.h"
#include "os2/pm_win.h"
#include "pm/geometry.h"
#include "pm/messages.h"

namespace os2emu::pm {
namespace {

// The highest index that counts as a system pointer. Valid indexes run from 1 to this value
// inclusive, both in the handle test below and in WinQuerySysPointer.
constexpr int kSystemPointers = SPTR_MOVE;

bool IsSystemPointer(HPOINTER h)
{
    for (int i = 1; i <= kSystemPointers; ++i)
        if (h == SystemPointer(i))
            return true;
    return false;
}

// Mouse positions travel as two 16-bit halves of one parameter, so a value out of range is pinned
// to the limit: 40000 becomes 32767, where a plain cast would wrap it to -25536.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

} // namespace

// Expects Lock() to be held. The capture window takes the message before the window under the
// pointer does. False means that no window was found or that PostLocked refused the message.
bool PostMouseLocked(ULONG msg)
{
    State &s = S();
    HWND target = s.capture;
    // A capture whose window no longer exists is dropped here, on the next mouse message, and the
    // window under the pointer is used instead.
    if (target && !Find(target))
        target = s.capture = 0;
    if (!target)
        target = WindowAtLocked(s.pointer_pos.x, s.pointer_pos.y);
    Window *w = target ? Find(target) : nullptr;
    if (!w)
        return false;
    // The message carries the position relative to the window's origin: a pointer at (300, 200)
    // over an origin of (100, 50) gives (150 + 50, 150). With a capture the result can be negative
    // or lie beyond the window.
    const POINTL o = OriginLocked(*w);
    const int16_t x = Clamp16(s.pointer_pos.x - o.x), y = Clamp16(s.pointer_pos.y - o.y);
    return PostLocked(target, msg, MPFROM2SHORT(x, y), MPFROM2SHORT(0, 0));
}

} // namespace os2emu::pm

using namespace os2emu::pm;

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinQueryPointerPos(HWND, PPOINTL pptl)
{
    if (!pptl)
        return FALSE;
    std::lock_guard lock(Lock());
    *pptl = S().pointer_pos;
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetPointerPos(HWND, LONG x, LONG y)
{
    std::lock_guard lock(Lock());
    // The right and top edges are exclusive, hence the - 1 below: on a desktop 640 wide, x = 700
    // ends up at 639.
    const Rect d = DesktopRect();
    // The pointer cannot leave the screen.
    S().pointer_pos = {std::clamp<LONG>(x, 0, d.right - 1), std::clamp<LONG>(y, 0, d.top - 1)};
    // Posted after the position is stored, since the message takes its coordinates from there. The
    // result is ignored: the pointer has moved even if no window takes the message.
    PostMouseLocked(WM_MOUSEMOVE);
    return TRUE;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetCapture(HWND, HWND hwnd)
{
    std::lock_guard lock(Lock());
    // A zero handle releases the capture, whichever window holds it.
    if (!hwnd) {
        S().capture = 0;
        return TRUE;
    }
    Window *w = Find(hwnd);
    if (!w || w->kind == Kind::desktop)
        return FALSE;
    S().capture = w->handle;
    return TRUE;
}

extern "C" OS2EMU_EXPORT HWND APIENTRY WinQueryCapture(HWND)
{
    std::lock_guard lock(Lock());
    return S().capture;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetPointer(HWND, HPOINTER hptrNew)
{
    std::lock_guard lock(Lock());
    // Zero is accepted and stored as no pointer. Other handles must be a system pointer, which
    // needs no table entry, or one present in S().pointers.
    if (hptrNew && !IsSystemPointer(hptrNew) && !S().pointers.count(hptrNew))
        return FALSE;
    S().pointer = hptrNew;
    return TRUE;
}

extern "C" OS2EMU_EXPORT HPOINTER APIENTRY WinQueryPointer(HWND)
{
    std::lock_guard lock(Lock());
    return S().pointer;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinShowPointer(HWND, BOOL fShow)
{
    std::lock_guard lock(Lock());
    // Calls add up: two hides need two shows to bring the counter back to where it was.
    S().show_count += fShow ? 1 : -1;
    return TRUE;
}

extern "C" OS2EMU_EXPORT HPOINTER APIENTRY WinQuerySysPointer(HWND, LONG iptr, BOOL fCopy)
{
    if (iptr < 1 || iptr > kSystemPointers)
        return 0;
    // Without fCopy the caller gets the shared handle. A copy gets a handle and table entry of its
    // own that records just the index, so WinDestroyPointer can remove it.
    if (!fCopy)
        return SystemPointer(iptr);
    std::lock_guard lock(Lock());
    const HPOINTER h = NewHandle(Tag::hpointer);
    Pointer p;
    p.system = iptr;
    S().pointers[h] = p;
    return h;
}

extern "C" OS2EMU_EXPORT HPOINTER APIENTRY WinCreatePointer(HWND, HBITMAP hbmPointer, BOOL fPointer, LONG xHotspot,
                                                            LONG yHotspot)
{
    std::lock_guard lock(Lock());
    // The bitmap is looked up before a handle is made, so an unknown bitmap leaves nothing behind.
    auto it = S().bitmaps.find(hbmPointer);
    if (it == S().bitmaps.end())
        return 0;
    Pointer p;
    p.is_pointer = fPointer != 0;
    p.hot_x = xHotspot;
    p.hot_y = yHotspot;
    p.bitmap = it->second;
    const HPOINTER h = NewHandle(Tag::hpointer);
    S().pointers[h] = std::move(p);
    return h;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinDestroyPointer(HPOINTER hptr)
{
    std::lock_guard lock(Lock());
    if (!S().pointers.erase(hptr))
        return FALSE;
    // Destroying the pointer in use falls back to the arrow, so that S().pointer does not keep a
    // handle whose entry is gone.
    if (S().pointer == hptr)
        S().pointer = SystemPointer(SPTR_ARROW);
    return TRUE;
}

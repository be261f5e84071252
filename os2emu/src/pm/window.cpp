/*
 * window.cpp - window classes, frame and client windows, their creation and
 * destruction, their words and their text.
 */
#include <algorithm>
#include <cstring>

#include "os2/pm_win.h"
#include "pm/geometry.h"
#include "pm/messages.h"
#include "pm/procs.h"

namespace os2emu::pm {
namespace {

// Keeps the window classes and the frame and client windows, all in one shared State guarded by
// Lock(). WinRegisterClass stores a class; WinCreateStdWindow copies its procedure, style and word
// count into a client, links that to a new frame and enters both in the window table before any
// message goes out. The lock is released around each Send and WinSetWindowPos, so a window is
// looked up by handle again afterwards. Window words are raw bytes with a side map, pointer_words,
// that holds pointers at full width.
constexpr ULONG kMaxWindowWords = 4096;
constexpr int kShellWidth = 640, kShellHeight = 480, kShellInset = 32;

// The words of a window and an index that leaves 4 bytes inside them.
Window *WordsAt(HWND hwnd, LONG index)
{
    Window *w = Find(hwnd);
    // The sign test has to come first: -1 cast to size_t and increased by 4 wraps to 3 and would
    // pass the size test. With 8 bytes of words, index 4 is the last one accepted; indexes need
    // not be aligned.
    if (!w || index < 0 || static_cast<size_t>(index) + 4 > w->words.size())
        return nullptr;
    return w;
}

// A pointer or ULONG written at index replaces every pointer whose 4 bytes
// it overlaps.
void DropOverlappingPointers(Window &w, LONG index)
{
    // An entry at k covers k to k + 3, so it overlaps a write at index when k lies within 3 of it:
    // a write at 8 drops the entries from 5 to 11.
    auto it = w.pointer_words.lower_bound(index - 3);
    while (it != w.pointer_words.end() && it->first <= index + 3)
        it = w.pointer_words.erase(it);
}

// memcpy because index may be unaligned; the caller has checked the range through WordsAt.
void Store32(Window &w, LONG index, uint32_t v) { std::memcpy(w.words.data() + index, &v, 4); }

uint32_t Load32(const Window &w, LONG index)
{
    uint32_t v;
    std::memcpy(&v, w.words.data() + index, 4);
    return v;
}

} // namespace
} // namespace os2emu::pm

using namespace os2emu::pm;

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                                                        ULONG cbWindowData)
{
    if (!pszClassName || !*pszClassName || !pfnWndProc || cbWindowData > kMaxWindowWords)
        return FALSE;
    std::lock_guard lock(Lock());
    // Registering a name again replaces the class for later windows; existing clients keep the
    // procedure and style they copied.
    S().classes[pszClassName] = ClassInfo{pfnWndProc, flStyle, cbWindowData};
    return TRUE;
}

extern "C" OS2EMU_EXPORT HWND APIENTRY WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                                                          PCSZ pszClientClass, PCSZ pszTitle, ULONG flStyleClient,
                                                          HMODULE, ULONG idResources, PHWND phwndClient)
{
    // Cleared first, so the failure returns below leave the caller a null client handle.
    if (phwndClient)
        *phwndClient = 0;
    const ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
    HWND frame = 0, client = 0;
    {
        std::lock_guard lock(Lock());
        State &s = S();
        Thread &me = Me();
        Window *parent = Find(hwndParent);
        // The calling thread needs a message queue, which will own both windows, and the parent
        // has to be the desktop.
        if (!me.queue || !parent || parent->kind != Kind::desktop)
            return 0;
        // Points into the class table, so it is used only while this lock is held.
        const ClassInfo *ci = nullptr;
        if (pszClientClass) {
            auto it = s.classes.find(pszClientClass);
            if (it == s.classes.end())
                return 0;
            ci = &it->second;
        }
        auto f = std::make_unique<Window>();
        f->handle = frame = NewHandle(Tag::hwnd);
        f->kind = Kind::frame;
        f->queue = me.queue;
        f->proc = FrameProc;
        // The frame starts hidden whatever the caller asked; the original flStyle is tested at the
        // end, once WM_CREATE has succeeded and the position is set.
        f->style = flStyle & ~WS_VISIBLE;
        f->parent = s.desktop;
        f->id = idResources;
        f->frame_flags = flags;
        f->text = pszTitle ? pszTitle : "";
        if (ci) {
            auto c = std::make_unique<Window>();
            c->handle = client = NewHandle(Tag::hwnd);
            c->kind = Kind::client;
            c->queue = me.queue;
            c->proc = ci->proc;
            c->class_style = ci->style;
            c->words.assign(ci->words, 0);
            c->style = flStyleClient;
            c->parent = frame;
            c->id = FID_CLIENT;
            c->visible = true;
            f->client = client;
            s.windows[client] = std::move(c);
        }
        s.windows[frame] = std::move(f);
        s.frames.insert(s.frames.begin(), frame);
    }
    // A nonzero answer to WM_CREATE refuses the creation, and the frame is taken out again before
    // it was ever shown.
    if (client && Send(client, WM_CREATE, nullptr, nullptr)) {
        std::lock_guard lock(Lock());
        RemoveWindowsLocked({frame});
        return 0;
    }
    if (flags & FCF_SHELLPOSITION) {
        Rect desk;
        {
            std::lock_guard lock(Lock());
            desk = DesktopRect();
        }
        // Shrinks to a small desktop and insets from the top left, y counting upward. On 1024x768
        // this gives 640x480 at (32, 256); on 640x480 the inset collapses and it gives (0, 0).
        const int cx = std::min(kShellWidth, desk.right), cy = std::min(kShellHeight, desk.top);
        const int x = std::min(kShellInset, desk.right - cx);
        const int y = std::max(0, desk.top - kShellInset - cy);
        WinSetWindowPos(frame, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
    }
    if (flStyle & WS_VISIBLE)
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    if (phwndClient)
        *phwndClient = client;
    return frame;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinDestroyWindow(HWND hwnd)
{
    HWND target, client;
    bool had_focus, was_active;
    {
        std::lock_guard lock(Lock());
        State &s = S();
        Window *w = Find(hwnd);
        // Only the thread whose queue owns the window may destroy it; the desktop is refused.
        if (!w || w->kind == Kind::desktop || !w->queue || w->queue != Me().queue)
            return FALSE;
        // Handles and flags are copied out because w must not be used once the lock is released.
        target = w->handle;
        client = w->kind == Kind::frame ? w->client : 0;
        if (s.capture && (s.capture == target || s.capture == client))
            s.capture = 0;
        Window *f = s.focus ? Find(s.focus) : nullptr;
        had_focus = f && Within(*f, target);
        was_active = s.active == target;
    }
    // Focus and activation move away while the windows still exist, so the messages this causes
    // can reach them.
    if (had_focus)
        SetFocusTo(0);
    if (was_active)
        ActivateFrame(0);
    // Looks the window up afresh, since it may have gone while the lock was free, and returns
    // false when there is nothing to hide.
    ChangeLayout([target] {
        Window *w = Find(target);
        if (!w || !w->visible)
            return false;
        w->visible = false;
        return true;
    });
    // The frame hears of it before its client, and both are still in the table, so a procedure can
    // read its window words to release what they refer to.
    Send(target, WM_DESTROY, nullptr, nullptr);
    if (client)
        Send(client, WM_DESTROY, nullptr, nullptr);
    std::lock_guard lock(Lock());
    RemoveWindowsLocked({target});
    return TRUE;
}

extern "C" OS2EMU_EXPORT HWND APIENTRY WinQueryDesktopWindow(HAB, HDC)
{
    std::lock_guard lock(Lock());
    return Find(HWND_DESKTOP)->handle;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetWindowPtr(HWND hwnd, LONG index, PVOID p)
{
    std::lock_guard lock(Lock());
    Window *w = WordsAt(hwnd, index);
    if (!w)
        return FALSE;
    // Old overlapping entries go before the new one is added; the other way round would erase the
    // new one too.
    DropOverlappingPointers(*w, index);
    // The words get the low 32 bits, which WinQueryWindowULong then reads, while pointer_words
    // keeps the whole pointer for WinQueryWindowPtr.
    Store32(*w, index, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
    w->pointer_words[index] = p;
    return TRUE;
}

extern "C" OS2EMU_EXPORT PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, LONG index)
{
    std::lock_guard lock(Lock());
    Window *w = WordsAt(hwnd, index);
    if (!w)
        return nullptr;
    if (auto it = w->pointer_words.find(index); it != w->pointer_words.end())
        return it->second;
    // No pointer was stored at exactly this index, so the 4 bytes there are widened with zeros.
    return reinterpret_cast<PVOID>(static_cast<uintptr_t>(Load32(*w, index)));
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetWindowULong(HWND hwnd, LONG index, ULONG ul)
{
    std::lock_guard lock(Lock());
    Window *w = WordsAt(hwnd, index);
    if (!w)
        return FALSE;
    // Without this, WinQueryWindowPtr would go on returning the old pointer instead of the new
    // value.
    DropOverlappingPointers(*w, index);
    Store32(*w, index, ul);
    return TRUE;
}

extern "C" OS2EMU_EXPORT ULONG APIENTRY WinQueryWindowULong(HWND hwnd, LONG index)
{
    std::lock_guard lock(Lock());
    Window *w = WordsAt(hwnd, index);
    // 0 stands for a bad window or index as well as for a stored zero.
    return w ? Load32(*w, index) : 0;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    {
        std::lock_guard lock(Lock());
        Window *w = Find(hwnd);
        if (!w || w->kind == Kind::desktop)
            return FALSE;
    }
    // The text is not stored here: the window's procedure handles the message, and its answer
    // decides the result.
    return Send(hwnd, WM_SETWINDOWPARAMS, MPFROMP(const_cast<char *>(pszText)), nullptr) ? TRUE : FALSE;
}

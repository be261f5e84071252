/*
 * default_procs.cpp - what a window does with a message its own procedure
 * leaves to the system, and the frame window's procedure.
 */
#include "os2/pm_win.h"
#include "pm/geometry.h"
#include "pm/messages.h"
#include "pm/procs.h"

namespace os2emu::pm {
namespace {

// A click makes the window's frame the active one and gives the window the
// focus, as the user expects of a click anywhere in a window.
void ActivateOnClick(HWND hwnd)
{
    HWND frame = 0;
    bool activate = false;
    {
        std::lock_guard lock(Lock());
        Window *w = Find(hwnd);
        Window *f = w ? FrameOf(*w) : nullptr;
        if (!f)
            return;
        frame = f->handle;
        activate = S().active != frame;
    }
    if (activate)
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
    SetFocusTo(hwnd);
}

HWND ClientOf(HWND frame)
{
    std::lock_guard lock(Lock());
    Window *w = Find(frame);
    return w ? w->client : 0;
}

} // namespace

MRESULT EXPENTRY FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_SETICON: {
        std::lock_guard lock(Lock());
        if (Window *w = Find(hwnd))
            w->icon = static_cast<HPOINTER>(reinterpret_cast<uintptr_t>(mp1));
        return MRFROMLONG(TRUE);
    }
    case WM_QUERYICON: {
        std::lock_guard lock(Lock());
        Window *w = Find(hwnd);
        return w ? reinterpret_cast<MRESULT>(static_cast<uintptr_t>(w->icon)) : nullptr;
    }
    case WM_ACTIVATE:
    case WM_CLOSE:
        if (HWND client = ClientOf(hwnd))
            return WinSendMsg(client, msg, mp1, mp2);
        break;
    case WM_PAINT: {
        // The frame's space leaves its client out, so this paints the
        // decorations only.
        RECTL whole{0, 0, 0, 0};
        WinQueryWindowRect(hwnd, &whole);
        HPS hps = WinBeginPaint(hwnd, 0, nullptr);
        WinFillRect(hps, &whole, CLR_PALEGRAY);
        WinEndPaint(hps);
        return nullptr;
    }
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace os2emu::pm

using namespace os2emu::pm;

extern "C" OS2EMU_EXPORT MRESULT APIENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM)
{
    switch (msg) {
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, 0, nullptr);
        WinEndPaint(hps);
        return nullptr;
    }
    case WM_MOUSEMOVE:
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN:
        ActivateOnClick(hwnd);
        return MRFROMLONG(TRUE);
    case WM_SETWINDOWPARAMS: {
        std::lock_guard lock(Lock());
        Window *w = Find(hwnd);
        if (!w)
            return nullptr;
        w->text = mp1 ? static_cast<const char *>(mp1) : "";
        return MRFROMLONG(TRUE);
    }
    default:
        return nullptr;
    }
}

/*
 * control_pm.cpp - the test control of the window system: reset, pointer
 * size, injected input and user actions, covers, waiting for window threads,
 * and reading back windows and pointers.
 *
 * User actions are queued as work for the window's own thread, because that
 * is where the real system does them: a user's resize or minimise is carried
 * out by the frame's thread, and the messages it causes reach the window's
 * procedure as direct calls there.
 */
#include <chrono>
#include <cstring>

#include "os2emu/control_pm.h"
#include "pm/geometry.h"
#include "pm/messages.h"
#include "pm/us_keyboard.h"

namespace os2emu::pm {
namespace {

// Allocated once and not freed, so it is still there while static objects are destroyed at exit.
// Its callers hold Lock().
UsKeyboard &Keyboard()
{
    static UsKeyboard *keyboard = new UsKeyboard;
    return *keyboard;
}

RealDeadline After(uint32_t real_timeout_ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(real_timeout_ms);
}

// Queues fn(frame) for the frame's thread.
int FrameAction(HWND hwnd, void (*fn)(HWND))
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w || w->kind != Kind::frame)
        return 0;
    // The work keeps the handle and not the Window pointer, because it runs later, when the window
    // may be gone.
    const HWND frame = w->handle;
    return PostActionLocked(w->queue, [frame, fn] { fn(frame); }) ? 1 : 0;
}

// Does a layout change on the thread of the topmost frame, or at once when
// no frame has a thread to do it.
void LayoutAction(std::function<bool()> mutate)
{
    {
        std::lock_guard lock(Lock());
        // The list runs from the topmost frame down. The first queue that accepts the work ends
        // the search, so the change is made once.
        for (HWND h : S().frames) {
            Window *f = Find(h);
            if (f && PostActionLocked(f->queue, [mutate] { ChangeLayout(mutate); }))
                return;
        }
    }
    // Reached only after the guard's scope has ended: ChangeLayout takes the lock itself and sends
    // messages with it released.
    ChangeLayout(mutate);
}

// Finds a pointer by handle, system pointers first. For those the result points into the caller's
// `system`, so that variable must live as long as the result; otherwise it points into the map and
// is valid only while the lock is held.
const Pointer *PointerLocked(HPOINTER h, Pointer &system)
{
    for (int i = SPTR_ARROW; i <= SPTR_MOVE; ++i) {
        if (h == SystemPointer(i)) {
            // Only the number is filled in, so a system pointer reports default values for its
            // size, hot spot and bits.
            system = Pointer{};
            system.system = i;
            return &system;
        }
    }
    auto it = S().pointers.find(h);
    return it == S().pointers.end() ? nullptr : &it->second;
}

} // namespace
} // namespace os2emu::pm

using namespace os2emu::pm;

// Window state and keyboard are reset under one lock, so an injected key meets either the old pair
// or the new one.
extern "C" OS2EMU_EXPORT void os2emu_PmReset(void)
{
    std::lock_guard lock(Lock());
    ResetLocked();
    Keyboard().Reset();
}

extern "C" OS2EMU_EXPORT void os2emu_PmSetPointerSize(int size)
{
    // A size below 1 is ignored and the former size stays.
    if (size < 1)
        return;
    std::lock_guard lock(Lock());
    S().pointer_size = size;
}

extern "C" OS2EMU_EXPORT int os2emu_PmKey(int scan, int pressed)
{
    std::lock_guard lock(Lock());
    KeyMessage m;
    // The keyboard is told first, so it sees keys that go down or up while no window has the
    // focus. The message is then dropped and the answer is 0.
    if (!Keyboard().Key(scan, pressed != 0, m) || !S().focus)
        return 0;
    return PostLocked(S().focus, WM_CHAR, MPFROMLONG(m.mp1), MPFROMLONG(m.mp2)) ? 1 : 0;
}

// The two parameters go to the focus window as given. The keyboard is not asked, so its own record
// of keys does not change.
extern "C" OS2EMU_EXPORT int os2emu_PmRawChar(uint32_t mp1, uint32_t mp2)
{
    std::lock_guard lock(Lock());
    if (!S().focus)
        return 0;
    return PostLocked(S().focus, WM_CHAR, MPFROMLONG(mp1), MPFROMLONG(mp2)) ? 1 : 0;
}

extern "C" OS2EMU_EXPORT void os2emu_PmMovePointer(int x, int y) { WinSetPointerPos(HWND_DESKTOP, x, y); }

extern "C" OS2EMU_EXPORT int os2emu_PmButton(int button, int pressed)
{
    static constexpr ULONG kDown[] = {WM_BUTTON1DOWN, WM_BUTTON2DOWN, WM_BUTTON3DOWN};
    static constexpr ULONG kUp[] = {WM_BUTTON1UP, WM_BUTTON2UP, WM_BUTTON3UP};
    // Buttons count from 1 and the tables from 0, so this test also guards the index below: button
    // 3 reads entry 2.
    if (button < 1 || button > 3)
        return 0;
    std::lock_guard lock(Lock());
    return PostMouseLocked(pressed ? kDown[button - 1] : kUp[button - 1]) ? 1 : 0;
}

// The caller names the client size the user would end up with, and the frame size is worked out
// from it on the frame's thread. The answer 1 means queued, not done; os2emu_PmSync can wait for
// it.
extern "C" OS2EMU_EXPORT int os2emu_PmUserResize(HWND hwndFrame, int client_cx, int client_cy)
{
    if (client_cx < 0 || client_cy < 0)
        return 0;
    struct Size {
        int cx, cy;
    };
    std::lock_guard lock(Lock());
    Window *w = Find(hwndFrame);
    if (!w || w->kind != Kind::frame)
        return 0;
    const HWND frame = w->handle;
    const Size size{client_cx, client_cy};
    return PostActionLocked(w->queue,
                            [frame, size] {
                                // The rectangle starts as the client area and is widened to the
                                // frame. With a size border and a title bar, LayoutClientLocked
                                // takes 8 off the width and 28 off the height, so a 640 by 480
                                // client needs a frame of 648 by 508.
                                RECTL r{0, 0, size.cx, size.cy};
                                if (WinCalcFrameRect(frame, &r, FALSE))
                                    WinSetWindowPos(frame, 0, 0, 0, r.xRight - r.xLeft, r.yTop - r.yBottom, SWP_SIZE);
                            })
               ? 1
               : 0;
}

extern "C" OS2EMU_EXPORT int os2emu_PmMinimize(HWND hwndFrame)
{
    return FrameAction(hwndFrame, [](HWND f) { WinSetWindowPos(f, 0, 0, 0, 0, 0, SWP_MINIMIZE); });
}

// Besides leaving the minimised state, the frame goes to the top and becomes active, all in one
// call.
extern "C" OS2EMU_EXPORT int os2emu_PmRestore(HWND hwndFrame)
{
    return FrameAction(hwndFrame,
                       [](HWND f) { WinSetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER | SWP_ACTIVATE); });
}

extern "C" OS2EMU_EXPORT int os2emu_PmActivate(HWND hwndFrame)
{
    return FrameAction(hwndFrame, [](HWND f) { WinSetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE); });
}

// The work goes to the thread of the frame that is active now. ActivateFrame(0) then also takes
// the focus away if it lies inside that frame.
extern "C" OS2EMU_EXPORT int os2emu_PmDeactivate(void)
{
    std::lock_guard lock(Lock());
    Window *w = S().active ? Find(S().active) : nullptr;
    if (!w)
        return 0;
    return PostActionLocked(w->queue, [] { ActivateFrame(0); }) ? 1 : 0;
}

// Only the focus goes; the active frame stays active, unlike in os2emu_PmDeactivate.
extern "C" OS2EMU_EXPORT int os2emu_PmLoseFocus(void)
{
    std::lock_guard lock(Lock());
    Window *w = S().focus ? Find(S().focus) : nullptr;
    if (!w)
        return 0;
    return PostActionLocked(w->queue, [] { SetFocusTo(0); }) ? 1 : 0;
}

extern "C" OS2EMU_EXPORT int os2emu_PmClose(HWND hwndFrame)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwndFrame);
    if (!w || w->kind != Kind::frame)
        return 0;
    // A frame's client gets the message directly when there is one. It is posted, so the answer
    // says only that it was queued, not that the window closed.
    return PostLocked(w->client ? w->client : w->handle, WM_CLOSE, nullptr, nullptr) ? 1 : 0;
}

extern "C" OS2EMU_EXPORT int os2emu_PmCover(int x, int y, int cx, int cy)
{
    if (cx < 0 || cy < 0)
        return 0;
    int id;
    {
        std::lock_guard lock(Lock());
        // The number is taken here and not in the change below, because ChangeLayout runs that
        // change twice, once as a trial, and would use up two numbers.
        id = S().next_cover++;
    }
    // Rect takes edges, not sizes: x 10, y 20, cx 30, cy 40 becomes left 10, bottom 20, right 40,
    // top 60.
    const Cover cover{id, Rect{x, y, x + cx, y + cy}};
    LayoutAction([cover] {
        S().covers.push_back(cover);
        return true;
    });
    return id;
}

extern "C" OS2EMU_EXPORT int os2emu_PmUncover(int id)
{
    {
        std::lock_guard lock(Lock());
        // Numbers from next_cover upwards were not given out yet. A cover already removed passes
        // this test and still answers 1.
        if (id <= 0 || id >= S().next_cover)
            return 0;
    }
    // If no cover has this number, the change returns false and ChangeLayout stops before it sends
    // a message.
    LayoutAction([id] { return std::erase_if(S().covers, [id](const Cover &c) { return c.id == id; }) > 0; });
    return 1;
}

// Puts a marker at the end of each chosen queue and waits until the threads have worked through
// them. The posts that were there before lie ahead of the marker. Returns 0 on timeout or for an
// unknown window.
extern "C" OS2EMU_EXPORT int os2emu_PmSync(HWND hwnd, uint32_t real_timeout_ms)
{
    std::unique_lock lk(Lock());
    Thread &me = Me();
    std::vector<std::shared_ptr<Queue>> queues;
    if (hwnd) {
        Window *w = Find(hwnd);
        if (!w)
            return 0;
        if (w->queue && !w->queue->destroyed)
            queues.push_back(w->queue);
    } else {
        // Without a window, the wait covers the queues of the other threads and leaves out the
        // caller's own.
        for (auto &[h, q] : S().queues)
            if (q != me.queue)
                queues.push_back(q);
    }
    // The token is shared because markers may still sit in queues after this call has timed out
    // and returned.
    auto token = std::make_shared<SyncToken>();
    token->waiter = &me;
    for (auto &q : queues) {
        Posted p;
        p.kind = Posted::Kind::sync;
        p.sync = token;
        q->posted.push_back(std::move(p));
        // The count goes up while the lock is held, one for each marker, and the wait ends when it
        // is back at zero.
        ++token->pending;
        Wake(*q);
    }
    const bool done = WaitServing(lk, [&] { return token->pending <= 0; }, After(real_timeout_ms));
    // Markers left over after a timeout must not lead back to a thread that has stopped waiting.
    token->waiter = nullptr;
    return done ? 1 : 0;
}

extern "C" OS2EMU_EXPORT int os2emu_PmSendMsgTimeout(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2,
                                                     uint32_t real_timeout_ms, MRESULT *result)
{
    MRESULT r = nullptr;
    const bool done = SendBefore(hwnd, msg, mp1, mp2, After(real_timeout_ms), &r);
    // On timeout the caller's result is set to null, so an earlier value does not pass for an
    // answer.
    if (result)
        *result = done ? r : nullptr;
    return done ? 1 : 0;
}

// -1 stands for an unknown window, which keeps it apart from a window with nothing waiting.
extern "C" OS2EMU_EXPORT int os2emu_PmSendsWaiting(HWND hwnd)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return -1;
    return w->queue ? static_cast<int>(w->queue->sent.size()) : 0;
}

extern "C" OS2EMU_EXPORT int os2emu_PmFrameCount(void)
{
    std::lock_guard lock(Lock());
    return static_cast<int>(S().frames.size());
}

// Index 0 is the topmost frame. The order changes with activation, so an index is good only until
// the next layout change; out of range gives 0.
extern "C" OS2EMU_EXPORT HWND os2emu_PmFrameAt(int index)
{
    std::lock_guard lock(Lock());
    const auto &frames = S().frames;
    return index >= 0 && static_cast<size_t>(index) < frames.size() ? frames[static_cast<size_t>(index)] : 0;
}

extern "C" OS2EMU_EXPORT HWND os2emu_PmClientOf(HWND hwndFrame)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwndFrame);
    return w && w->kind == Kind::frame ? w->client : 0;
}

extern "C" OS2EMU_EXPORT int os2emu_PmQueryWindow(HWND hwnd, os2emu_PmWindowState *state)
{
    if (!state)
        return 0;
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return 0;
    State &s = S();
    const Rect r = ScreenRectLocked(*w);
    Window *f = FrameOf(*w);
    *state = os2emu_PmWindowState{};
    state->x = r.left;
    state->y = r.bottom;
    state->cx = r.right - r.left;
    state->cy = r.top - r.bottom;
    state->visible = 1;
    // One hidden ancestor is enough to clear the flag. Being minimised does not count here, unlike
    // in ShownLocked, and is reported by its own field.
    for (const Window *p = w; p; p = Parent(*p))
        state->visible &= p->visible ? 1 : 0;
    // Both fields are taken from the window's frame, so a client reports the state of the frame
    // around it.
    state->minimized = f && f->minimized;
    state->active = f && s.active == f->handle;
    state->focus = s.focus == w->handle;
    state->notify = w->notify;
    state->invalid = w->invalid;
    return 1;
}

// The return value is the full length even if the copy was cut: ten characters into a buffer of 4
// copy three and a zero, and answer 10. A null buffer just asks for the length.
extern "C" OS2EMU_EXPORT int os2emu_PmWindowText(HWND hwnd, char *buffer, int size)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return -1;
    if (buffer && size > 0) {
        const size_t n = std::min(w->text.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int>(w->text.size());
}

extern "C" OS2EMU_EXPORT HPOINTER os2emu_PmFrameIcon(HWND hwndFrame)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwndFrame);
    return w ? w->icon : 0;
}

extern "C" OS2EMU_EXPORT void os2emu_PmQueryPointerState(os2emu_PmPointerState *state)
{
    if (!state)
        return;
    std::lock_guard lock(Lock());
    State &s = S();
    state->x = s.pointer_pos.x;
    state->y = s.pointer_pos.y;
    state->show_count = s.show_count;
    // A pointer counts as visible only when the show count is above zero and a pointer is set.
    state->visible = s.show_count > 0 && s.pointer != 0;
    state->pointer = s.pointer;
    state->capture = s.capture;
}

extern "C" OS2EMU_EXPORT int os2emu_PmQueryPointer(HPOINTER hptr, os2emu_PmPointerInfo *info)
{
    if (!info)
        return 0;
    std::lock_guard lock(Lock());
    // Storage for PointerLocked to fill in, so it has to outlive the use of p.
    Pointer system;
    const Pointer *p = PointerLocked(hptr, system);
    if (!p)
        return 0;
    *info = os2emu_PmPointerInfo{};
    info->system = p->system;
    info->is_pointer = p->is_pointer;
    info->hot_x = p->hot_x;
    info->hot_y = p->hot_y;
    info->cx = static_cast<int>(p->bitmap.header.cx);
    info->cy = static_cast<int>(p->bitmap.header.cy);
    info->planes = p->bitmap.header.cPlanes;
    info->bit_count = p->bitmap.header.cBitCount;
    info->bytes = static_cast<uint32_t>(p->bitmap.bits.size());
    return 1;
}

// Copies at most size bytes and answers how many. A short buffer gets the first part without an
// error; the full length is the bytes field of os2emu_PmQueryPointer.
extern "C" OS2EMU_EXPORT uint32_t os2emu_PmPointerBits(HPOINTER hptr, void *buffer, uint32_t size)
{
    std::lock_guard lock(Lock());
    Pointer system;
    const Pointer *p = PointerLocked(hptr, system);
    if (!p || !buffer)
        return 0;
    const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(p->bitmap.bits.size()));
    std::memcpy(buffer, p->bitmap.bits.data(), n);
    return n;
}

extern "C" OS2EMU_EXPORT HWND os2emu_PmLockedWindow(void)
{
    std::lock_guard lock(Lock());
    return S().locked;
}

extern "C" OS2EMU_EXPORT int os2emu_PmLockCalls(void)
{
    std::lock_guard lock(Lock());
    return S().lock_calls;
}

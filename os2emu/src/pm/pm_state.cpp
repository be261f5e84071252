/*
 * pm_state.cpp - the window system's state, its handles, thread records and
 * the silent teardown used by queue destruction, thread ends and the reset.
 *
 * The state is made once and never destroyed, so that threads ending during
 * process exit still find it.
 */
#include "pm/pm_state.h"

#include <algorithm>

#include "desktop/desktop.h"
#include "doscalls/clock.h"

namespace os2emu::pm {
namespace {

// The largest tag is 7, so each tag fits above the 28 counter bits. The first handle made, the
// desktop's with tag 3, is 0x30000101.
constexpr int kTagShift = 28;
constexpr uint32_t kCounterMask = (1u << kTagShift) - 1;
constexpr uint32_t kFirstCounter = 0x100; // below: system pointers

void WakeSender(Sent &s)
{
    s.done = true;
    s.result = nullptr;
    // A sender that gave up has left nullptr here, and then nobody is to be notified.
    if (s.sender)
        s.sender->cv.notify_all();
}

void FinishSync(SyncToken &t)
{
    // With pending at 2, the first call only counts down to 1 and the second wakes the waiter.
    if (--t.pending <= 0 && t.waiter)
        t.waiter->cv.notify_all();
}

// Ends the thread's window-system life when the thread ends.
struct ThreadGuard {
    Thread *rec = nullptr;
    ~ThreadGuard()
    {
        if (!rec)
            return;
        std::lock_guard lock(Lock());
        if (rec->queue)
            DestroyQueueLocked(rec->queue);
        // DestroyQueueLocked still notifies the cv in this record, so the record must outlive that
        // call.
        delete rec;
        rec = nullptr;
    }
};
thread_local ThreadGuard guard;

POINTL DesktopCentre()
{
    const desktop::Geometry g = desktop::Current();
    return {g.width / 2, g.height / 2};
}

Window *NewDesktopLocked(State &s)
{
    auto w = std::make_unique<Window>();
    w->handle = s.desktop;
    w->kind = Kind::desktop;
    w->visible = true;
    Window *raw = w.get();
    s.windows[s.desktop] = std::move(w);
    return raw;
}

} // namespace

State &S()
{
    // NewHandle runs inside this initialiser, so its counter is its own static and not part of
    // State; calling S() from in here would re-enter the initialisation.
    static State *state = [] {
        auto *s = new State;
        s->desktop = NewHandle(Tag::hwnd);
        s->pointer = SystemPointer(SPTR_ARROW);
        s->pointer_pos = DesktopCentre();
        return s;
    }();
    return *state;
}

Thread &Me()
{
    if (!guard.rec)
        guard.rec = new Thread;
    return *guard.rec;
}

LHANDLE NewHandle(Tag tag)
{
    // Called under Lock(), except once when the state is made.  Handles are
    // 32-bit values, as programs written for the real system keep them in
    // ULONGs and message parameters; 2^28 of them last a long time.
    static uint32_t counter = kFirstCounter;
    // After the last value the counter returns to 0x100, which keeps it clear of the system
    // pointers' fixed handles.
    if (++counter > kCounterMask)
        counter = kFirstCounter;
    return static_cast<LHANDLE>(static_cast<uint32_t>(tag) << kTagShift | counter);
}

HPOINTER SystemPointer(int sptr)
{
    return static_cast<HPOINTER>(static_cast<uint32_t>(Tag::hpointer) << kTagShift | static_cast<uint32_t>(sptr));
}

Window *Find(HWND hwnd)
{
    State &s = S();
    if (hwnd == HWND_DESKTOP)
        hwnd = s.desktop;
    auto it = s.windows.find(hwnd);
    if (it != s.windows.end())
        return it->second.get();
    // The desktop is made on first use, so it comes back under the same handle after ResetLocked
    // empties the windows.
    if (hwnd == s.desktop)
        return NewDesktopLocked(s);
    return nullptr;
}

Window *Parent(const Window &w) { return w.parent ? Find(w.parent) : nullptr; }

Window *FrameOf(Window &w)
{
    Window *p = &w;
    while (p && p->kind == Kind::client)
        p = Parent(*p);
    return p && p->kind == Kind::frame ? p : nullptr;
}

// A window counts as within itself.
bool Within(const Window &w, HWND ancestor)
{
    for (const Window *p = &w; p; p = Parent(*p))
        if (p->handle == ancestor)
            return true;
    return false;
}

void RemoveWindowsLocked(const std::vector<HWND> &handles)
{
    State &s = S();
    // Clients are collected while their frames can still be looked up. A client may then be listed
    // twice, as when DestroyQueueLocked passes it along with its frame; the second erase finds
    // nothing.
    std::vector<HWND> all;
    for (HWND h : handles) {
        all.push_back(h);
        if (Window *w = Find(h); w && w->client)
            all.push_back(w->client);
    }
    for (HWND h : all) {
        if (h == s.desktop)
            continue;
        // Keeps a frame that stays from naming a client that is gone.
        if (Window *w = Find(h); w && w->kind == Kind::client)
            if (Window *p = Parent(*w); p && p->client == h)
                p->client = 0;
        s.windows.erase(h);
        std::erase(s.frames, h);
        if (s.active == h)
            s.active = 0;
        if (s.focus == h)
            s.focus = 0;
        if (s.capture == h)
            s.capture = 0;
        if (s.locked == h)
            s.locked = 0;
    }
}

// q is taken by value because ThreadGuard passes owner->queue, which is reset at the end; a
// reference would become null with it. The destroyed flag makes a second call do nothing.
void DestroyQueueLocked(std::shared_ptr<Queue> q)
{
    State &s = S();
    if (q->destroyed)
        return;
    q->destroyed = true;
    s.queues.erase(q->handle);

    // Handles are gathered first, as RemoveWindowsLocked erases from the map being walked here.
    std::vector<HWND> mine;
    for (auto &[h, w] : s.windows)
        if (w->queue == q && w->kind == Kind::frame)
            mine.push_back(h);
    for (auto &[h, w] : s.windows)
        if (w->queue == q && w->kind == Kind::client)
            mine.push_back(h);
    RemoveWindowsLocked(mine);

    // Everyone waiting on this queue is let go: senders get a null result, and sync waits are
    // counted down whether still posted or already reached. Posted actions are dropped without
    // being run.
    for (auto &sent : q->sent)
        WakeSender(*sent);
    q->sent.clear();
    for (Posted &p : q->posted)
        if (p.sync)
            FinishSync(*p.sync);
    q->posted.clear();
    q->messages = 0;
    for (auto &t : q->idle_syncs)
        FinishSync(*t);
    q->idle_syncs.clear();

    if (Thread *owner = q->owner) {
        q->owner = nullptr;
        owner->cv.notify_all();
        if (owner->queue == q)
            owner->queue.reset();
    }
}

void ResetLocked()
{
    State &s = S();
    // Copied first, because DestroyQueueLocked erases each queue from s.queues.
    std::vector<std::shared_ptr<Queue>> queues;
    for (auto &[h, q] : s.queues)
        queues.push_back(q);
    for (auto &q : queues)
        DestroyQueueLocked(q);
    s.windows.clear();
    s.frames.clear();
    s.covers.clear();
    s.active = s.focus = s.capture = 0;
    s.classes.clear();
    s.spaces.clear();
    s.regions.clear();
    s.bitmaps.clear();
    s.pointers.clear();
    s.show_count = 1;
    s.pointer = SystemPointer(SPTR_ARROW);
    s.pointer_pos = DesktopCentre();
    s.pointer_size = 32;
    s.locked = 0;
    s.lock_calls = 0;
}

ULONG NowMs() { return static_cast<ULONG>(clock::Now() / clock::kNsPerMs); }

} // namespace os2emu::pm

/*
 * queue.cpp - anchor blocks, message queues and the travel of messages.
 *
 * A thread waits only on its own condition (Thread::cv), with Lock()
 * released; whoever gives it something to do (a post, a send, a reply, a
 * destroyed queue) notifies that condition.  A thread waiting for a reply,
 * or in os2emu_PmSync, keeps running what is sent to its own queue, which is
 * what lets two threads send to each other without deadlock while a thread
 * blocked on a semaphore stays deaf.
 */
#include <algorithm>

#include "os2/pm_win.h"
#include "pm/geometry.h"
#include "pm/messages.h"

namespace os2emu::pm {
namespace {

// Used when WinCreateMsgQueue is given a size of 0.
constexpr size_t kDefaultQueueSize = 1024;
// Larger requests are cut down to this size, not refused.
constexpr size_t kMaxQueueSize = 65536;

// Copies the procedure out under Lock() and calls it with the lock released, because the procedure
// may itself call Win functions that take this non-recursive mutex. The caller must not hold the
// lock. A missing window or procedure gives a null result.
MRESULT CallProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PFNWP proc;
    {
        std::lock_guard lock(Lock());
        Window *w = Find(hwnd);
        if (!w || !w->proc)
            return nullptr;
        proc = w->proc;
        hwnd = w->handle;
    }
    return proc(hwnd, msg, mp1, mp2);
}

// Runs a message another thread sent; lk is released meanwhile.
void RunSent(std::unique_lock<std::mutex> &lk, const std::shared_ptr<Sent> &s)
{
    s->started = true;
    lk.unlock();
    const MRESULT r = CallProc(s->hwnd, s->msg, s->mp1, s->mp2);
    lk.lock();
    s->result = r;
    // Set under the lock together with the result, so a sender that sees done in WaitServing can
    // read the result at once.
    s->done = true;
    // SendBefore clears sender when its deadline passes. The message then still runs to its end,
    // but nobody is notified and the result is dropped.
    if (s->sender)
        s->sender->cv.notify_all();
}

// Runs at most one sent message. The lock is released while it runs, so after a true return
// callers must look at the queue afresh; NextMessage and WaitServing both restart their loops. A
// thread without a queue passes null and gets false.
bool ServeOneLocked(std::unique_lock<std::mutex> &lk, Queue *q)
{
    if (!q || q->sent.empty())
        return false;
    std::shared_ptr<Sent> s = q->sent.front();
    // Taken off before it runs, so that a procedure which itself waits for messages does not start
    // the same one again.
    q->sent.pop_front();
    RunSent(lk, s);
    return true;
}

bool InRange(ULONG msg, ULONG first, ULONG last)
{
    // Both limits at zero mean no filter on the message number.
    if (first == 0 && last == 0)
        return true;
    if (first <= last)
        return msg >= first && msg <= last;
    // Reached when first is above last: with first 10 and last 5, messages 6 to 9 are refused and
    // all others pass.
    return msg >= first || msg <= last; // the range between is left out
}

bool MatchesLocked(const QMSG &m, HWND filter, ULONG first, ULONG last)
{
    if (!InRange(m.msg, first, last))
        return false;
    if (!filter)
        return true;
    // With a window filter set, a message whose window can no longer be found does not match and
    // stays queued.
    Window *w = Find(m.hwnd);
    return w && Within(*w, Find(filter) ? Find(filter)->handle : filter);
}

// A visible window of the queue that waits for painting, frames first.
HWND PaintDueLocked(const Queue &q, HWND filter)
{
    // Clients are looked at only when no frame is due, so a frame gets its WM_PAINT before any
    // client of the same queue.
    for (Kind kind : {Kind::frame, Kind::client}) {
        HWND best = 0;
        for (auto &[h, w] : S().windows) {
            if (w->kind != kind || w->queue.get() != &q || !w->invalid || !ShownLocked(*w))
                continue;
            if (filter && !Within(*w, filter))
                continue;
            if (!best || h < best)
                best = h; // oldest first, so the order does not depend on the table
        }
        if (best)
            return best;
    }
    return 0;
}

// Answers the syncs parked by NextMessage, but just when the queue has nothing posted, nothing
// sent and no paint due.
void AnswerIdleLocked(Queue &q)
{
    if (!q.posted.empty() || !q.sent.empty() || PaintDueLocked(q, 0))
        return;
    for (auto &t : q.idle_syncs) {
        // Each parked entry takes one off the shared count, and the waiter wakes when it reaches
        // zero: with pending at 3, the third answer notifies it.
        if (--t->pending <= 0 && t->waiter)
            t->waiter->cv.notify_all();
    }
    q.idle_syncs.clear();
}

// The next message for WinGetMsg and WinPeekMsg.  Runs sent messages and
// queued actions on the way; false when none is there and wait is false, or
// when the queue is destroyed (then *quit is set).
bool NextMessage(std::unique_lock<std::mutex> &lk, const std::shared_ptr<Queue> &q, QMSG &out, HWND filter,
                 ULONG first, ULONG last, bool remove, bool wait, bool &quit)
{
    // Entered and left with lk held, though the lock is released while sent messages and actions
    // run and while waiting. Each round takes work in a fixed order: sent messages, posted
    // entries, painting, idle syncs, then the wait.
    Thread &me = Me();
    for (;;) {
        // Tested on every round, since the queue can be destroyed whenever the lock was released,
        // for example by an action that ran below.
        if (q->destroyed) {
            quit = true;
            return false;
        }
        if (ServeOneLocked(lk, q.get()))
            continue;
        bool restart = false;
        bool passed_message = false;
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (it->kind == Posted::Kind::message) {
                if (MatchesLocked(it->msg, filter, first, last)) {
                    out = it->msg;
                    if (remove) {
                        q->posted.erase(it);
                        // Counts entries of kind message alone, so actions and syncs do not use up
                        // the queue's limit.
                        --q->messages;
                    }
                    return true;
                }
                passed_message = true;
                continue;
            }
            // Actions and syncs keep their place behind the messages before
            // them, so they wait while a filter leaves those queued.
            if (passed_message)
                continue;
            if (it->kind == Posted::Kind::action) {
                // Moved out and erased before the lock is released: the iterator may not outlive
                // the unlock, and a message loop inside the action would otherwise find the same
                // entry again.
                std::function<void()> action = std::move(it->action);
                q->posted.erase(it);
                lk.unlock();
                action();
                lk.lock();
            } else {
                // Reaching a sync means the entries before it are gone, but sent messages or
                // painting may still be due. It is parked here until AnswerIdleLocked finds the
                // queue idle.
                q->idle_syncs.push_back(std::move(it->sync));
                q->posted.erase(it);
            }
            // The erase has made the iterator invalid and the queue may have changed, so the scan
            // starts again from the top.
            restart = true;
            break;
        }
        if (restart)
            continue;
        // WM_PAINT is made up here from the window's state when no posted message matches. Nothing
        // is taken from the queue, so remove makes no difference and the message comes back until
        // the window is no longer invalid.
        if (InRange(WM_PAINT, first, last)) {
            if (HWND h = PaintDueLocked(*q, filter)) {
                out = QMSG{};
                out.hwnd = h;
                out.msg = WM_PAINT;
                out.time = NowMs();
                out.ptl = S().pointer_pos;
                return true;
            }
        }
        AnswerIdleLocked(*q);
        if (!wait)
            return false;
        // Needs no condition of its own: after any wake-up, even a spurious one, the loop checks
        // everything again.
        me.cv.wait(lk);
    }
}

// A zero handle means the calling thread's own queue, which may be null. A window without a queue,
// such as the desktop, or with a destroyed one gives null.
std::shared_ptr<Queue> QueueOfLocked(HWND hwnd)
{
    if (!hwnd)
        return Me().queue;
    Window *w = Find(hwnd);
    if (!w || !w->queue || w->queue->destroyed)
        return nullptr;
    return w->queue;
}

} // namespace

void Wake(const Queue &q)
{
    if (q.owner)
        q.owner->cv.notify_all();
}

bool PostLocked(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::shared_ptr<Queue> q = QueueOfLocked(hwnd);
    // A full queue refuses further messages. Actions are not held to this limit.
    if (!q || q->messages >= q->limit)
        return false;
    Posted p;
    // Find cannot fail here: QueueOfLocked found the same window under the same lock.
    p.msg.hwnd = hwnd ? Find(hwnd)->handle : 0;
    p.msg.msg = msg;
    p.msg.mp1 = mp1;
    p.msg.mp2 = mp2;
    p.msg.time = NowMs();
    // Time and pointer position are those of the post, not of the moment the message is fetched.
    p.msg.ptl = S().pointer_pos;
    q->posted.push_back(std::move(p));
    ++q->messages;
    Wake(*q);
    return true;
}

// The action runs later on the queue's thread, from NextMessage and without Lock(), so it must
// take the lock itself for shared state. It is accepted even when the queue is full of messages.
bool PostActionLocked(const std::shared_ptr<Queue> &q, std::function<void()> action)
{
    if (!q || q->destroyed)
        return false;
    Posted p;
    p.kind = Posted::Kind::action;
    p.action = std::move(action);
    q->posted.push_back(std::move(p));
    Wake(*q);
    return true;
}

// Waits until done() holds, which is evaluated under the lock, and runs messages sent to this
// thread meanwhile. Without a deadline it can wait forever. The deadline is looked at only when
// there is nothing to serve, so a slow procedure can carry the wait past it.
bool WaitServing(std::unique_lock<std::mutex> &lk, const std::function<bool()> &done, RealDeadline deadline)
{
    Thread &me = Me();
    for (;;) {
        if (done())
            return true;
        if (ServeOneLocked(lk, me.queue.get()))
            continue;
        if (!deadline) {
            me.cv.wait(lk);
        } else if (me.cv.wait_until(lk, *deadline) == std::cv_status::timeout) {
            // Asked once more, since the reply may have arrived just as the time ran out.
            return done();
        }
    }
}

// True means the call was made and *result is set. False means an unknown window, a destroyed
// queue or a passed deadline, and *result is left alone. Must be called without Lock() held.
bool SendBefore(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, RealDeadline deadline, MRESULT *result)
{
    Thread &me = Me();
    std::unique_lock lk(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return false;
    if (!w->queue || w->queue.get() == me.queue.get()) {
        // The desktop belongs to no thread, and one's own windows are
        // simply called.
        lk.unlock();
        *result = CallProc(hwnd, msg, mp1, mp2);
        return true;
    }
    std::shared_ptr<Queue> q = w->queue;
    if (q->destroyed)
        return false;
    auto s = std::make_shared<Sent>();
    s->hwnd = w->handle;
    s->msg = msg;
    s->mp1 = mp1;
    s->mp2 = mp2;
    s->sender = &me;
    q->sent.push_back(s);
    Wake(*q);
    if (!WaitServing(lk, [&] { return s->done; }, deadline)) {
        // A message not yet started is taken out of the queue and will not run. One already
        // running keeps its record through the shared pointer, and the cleared sender tells
        // RunSent that nobody waits.
        s->sender = nullptr;
        std::erase(q->sent, s);
        return false;
    }
    *result = s->result;
    return true;
}

MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Stays null when the message could not be delivered, so callers cannot tell that from a
    // procedure that returned null.
    MRESULT r = nullptr;
    SendBefore(hwnd, msg, mp1, mp2, std::nullopt, &r);
    return r;
}

} // namespace os2emu::pm

using namespace os2emu::pm;

extern "C" OS2EMU_EXPORT HAB APIENTRY WinInitialize(ULONG)
{
    std::lock_guard lock(Lock());
    Thread &me = Me();
    // A second call on the same thread returns the anchor block it already has.
    if (!me.hab)
        me.hab = NewHandle(Tag::hab);
    return me.hab;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinTerminate(HAB hab)
{
    std::lock_guard lock(Lock());
    Thread &me = Me();
    if (!hab || hab != me.hab)
        return FALSE;
    // The thread's queue goes together with its anchor block.
    if (me.queue)
        DestroyQueueLocked(me.queue);
    me.hab = 0;
    return TRUE;
}

extern "C" OS2EMU_EXPORT HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg)
{
    std::lock_guard lock(Lock());
    Thread &me = Me();
    // A thread can have one queue, and needs its own anchor block first.
    if (!hab || hab != me.hab || me.queue || cmsg < 0)
        return 0;
    auto q = std::make_shared<Queue>();
    q->handle = NewHandle(Tag::hmq);
    q->owner = &me;
    // A size of 0 gives 1024, 100 gives 100, and 100000 gives 65536.
    q->limit = cmsg == 0 ? kDefaultQueueSize : std::min<size_t>(static_cast<size_t>(cmsg), kMaxQueueSize);
    me.queue = q;
    S().queues[q->handle] = q;
    return q->handle;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq)
{
    std::lock_guard lock(Lock());
    Thread &me = Me();
    // A thread can destroy no queue but its own.
    if (!hmq || !me.queue || me.queue->handle != hmq)
        return FALSE;
    DestroyQueueLocked(me.queue);
    return TRUE;
}

extern "C" OS2EMU_EXPORT HAB APIENTRY WinQueryAnchorBlock(HWND hwnd)
{
    std::lock_guard lock(Lock());
    Window *w = Find(hwnd);
    if (!w)
        return 0;
    // A window without a queue belongs to no thread, so the caller's own anchor block is returned,
    // which is 0 before WinInitialize.
    if (!w->queue)
        return Me().hab;
    return w->queue->owner ? w->queue->owner->hab : 0;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinGetMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast)
{
    if (!pqmsg)
        return FALSE;
    std::unique_lock lk(Lock());
    std::shared_ptr<Queue> q = Me().queue;
    bool quit = false;
    // Without a queue, or once it is destroyed, a WM_QUIT is made up and FALSE returned, so that
    // an ordinary message loop ends and does not spin.
    if (!q || !NextMessage(lk, q, *pqmsg, hwndFilter, msgFirst, msgLast, true, true, quit) || quit) {
        *pqmsg = QMSG{};
        pqmsg->msg = WM_QUIT;
        return FALSE;
    }
    return pqmsg->msg != WM_QUIT;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast,
                                                  ULONG fl)
{
    if (!pqmsg)
        return FALSE;
    std::unique_lock lk(Lock());
    std::shared_ptr<Queue> q = Me().queue;
    bool quit = false;
    if (!q)
        return FALSE;
    // Does not wait. Even without PM_REMOVE, messages sent by other threads and queued actions are
    // run on the way. Unlike WinGetMsg, a WM_QUIT found here returns TRUE like other messages.
    return NextMessage(lk, q, *pqmsg, hwndFilter, msgFirst, msgLast, (fl & PM_REMOVE) != 0, false, quit) ? TRUE
                                                                                                          : FALSE;
}

extern "C" OS2EMU_EXPORT MRESULT APIENTRY WinDispatchMsg(HAB, PQMSG pqmsg)
{
    if (!pqmsg || !pqmsg->hwnd)
        return nullptr;
    // Goes through Send, so a message for another thread's window runs on that thread while this
    // one waits for the result.
    return Send(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::lock_guard lock(Lock());
    if (hwnd && !Find(hwnd))
        return FALSE;
    return PostLocked(hwnd, msg, mp1, mp2) ? TRUE : FALSE;
}

extern "C" OS2EMU_EXPORT MRESULT APIENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return Send(hwnd, msg, mp1, mp2);
}

// The timer list and its walk.  Two threads may walk it at once (the timer
// thread and the event thread), and callbacks run without the lock, so a
// walk that comes back from a callback trusts its position only when the
// list has not changed meanwhile: each walk remembers the change counter,
// and a change it did not make itself ends it.  The result of the callback
// is still applied to its own timer when that timer is still listed.
#include <mutex>
#include <new>

#include "platform/timer/timer_state.h"
#include "platform/timer/timers.h"
#include "qel_error.h"
#include "qel_timer.h"

namespace qel {

TimerState &Timers()
{
    static TimerState *state = [] {
        auto *s = new TimerState;
        s->lock = QEL_CreateMutex();
        return s;
    }();
    return *state;
}

namespace {

constexpr uint32_t kResolution = 10;

uint32_t RoundUp(uint32_t interval)
{
    const uint64_t rounded = (static_cast<uint64_t>(interval) + kResolution - 1) / kResolution * kResolution;
    return rounded > UINT32_MAX ? UINT32_MAX / kResolution * kResolution : static_cast<uint32_t>(rounded);
}

// Called with the lock held.
QEL_TimerNode *NewTimerNode(uint32_t interval, QEL_NewTimerCallback callback, void *param)
{
    TimerState &t = Timers();
    auto *node = new (std::nothrow) QEL_TimerNode;
    if (!node)
        return nullptr;
    node->interval = RoundUp(interval);
    node->callback = callback;
    node->param = param;
    node->last = QEL_GetTicks();
    node->serial = t.next_serial++;
    node->next = t.head;
    t.head = node;
    ++t.count;
    ++t.changes;
    return node;
}

void Unlink(QEL_TimerNode *prev, QEL_TimerNode *node)
{
    TimerState &t = Timers();
    (prev ? prev->next : t.head) = node->next;
    delete node;
    --t.count;
    ++t.changes;
}

uint32_t OldTimerAdapter(uint32_t interval, void *param)
{
    return reinterpret_cast<QEL_TimerCallback>(param)(interval);
}

} // namespace

void FreeAllTimers()
{
    TimerState &t = Timers();
    while (t.head)
        Unlink(nullptr, t.head);
    t.count = 0;
}

} // namespace qel

using qel::TimerLock;
using qel::Timers;
using qel::TimerState;

extern "C" void QEL_RunDueTimers(void)
{
    TimerState &t = Timers();
    TimerLock lock;
    uint64_t seen = t.changes;
    const uint32_t now = QEL_GetTicks();
    QEL_TimerNode *prev = nullptr;
    QEL_TimerNode *node = t.head;
    while (node) {
        const uint32_t elapsed = now - node->last;
        // Due up to 10 ms early: that is the resolution of the walks.
        if (static_cast<int32_t>(elapsed) <= static_cast<int32_t>(node->interval - 10)) {
            prev = node;
            node = node->next;
            continue;
        }
        // A timer that fired early keeps its phase; a late one starts anew.
        node->last = elapsed >= node->interval ? now : node->last + node->interval;
        QEL_TimerNode *const mine = node;
        const QEL_TimerNode copy = *node;

        QEL_mutexV(t.lock);
        const uint32_t result = copy.callback(copy.interval, copy.param);
        QEL_mutexP(t.lock);

        if (t.changes != seen) {
            // Somebody else added or removed timers: find ours again by
            // address and serial, settle its result, and leave the rest of
            // the due timers for the next walk.
            prev = nullptr;
            for (node = t.head; node && !(node == mine && node->serial == copy.serial);
                 node = node->next)
                prev = node;
            if (node && result != copy.interval) {
                if (result == 0)
                    qel::Unlink(prev, node);
                else
                    node->interval = qel::RoundUp(result);
            }
            break;
        }
        QEL_TimerNode *next = node->next;
        if (result == copy.interval) {
            prev = node;
        } else if (result == 0) {
            qel::Unlink(prev, node); // prev stays the previous node
            seen = t.changes;
        } else {
            node->interval = qel::RoundUp(result);
            prev = node;
        }
        node = next;
    }
}

extern "C" int QEL_TimersActive(void)
{
    return Timers().count.load(std::memory_order_relaxed) != 0;
}

extern "C" QEL_EXPORT QEL_TimerID QEL_AddTimer(uint32_t interval, QEL_NewTimerCallback callback, void *param)
{
    TimerState &t = Timers();
    if (!t.lock_live) {
        if (t.running)
            QEL_SetError("This platform doesn't support multiple timers");
        else
            QEL_SetError("You must call QEL_Init(QEL_INIT_TIMER) first");
        return nullptr;
    }
    if (t.mode == 0) {
        QEL_SetError("Multiple timers require threaded events!");
        return nullptr;
    }
    TimerLock lock;
    return qel::NewTimerNode(interval, callback, param);
}

extern "C" QEL_EXPORT int QEL_RemoveTimer(QEL_TimerID id)
{
    TimerState &t = Timers();
    TimerLock lock;
    QEL_TimerNode *prev = nullptr;
    for (QEL_TimerNode *node = t.head; node; prev = node, node = node->next) {
        if (node == id) {
            qel::Unlink(prev, node);
            return 1;
        }
    }
    return 0;
}

extern "C" QEL_EXPORT int QEL_SetTimer(uint32_t interval, QEL_TimerCallback callback)
{
    TimerState &t = Timers();
    TimerLock lock;
    if (t.count != 0) {
        if (t.mode == 0)
            t.count = 0; // no threaded timers exist without a mode
        else
            qel::FreeAllTimers();
    }
    if (interval == 0)
        return 0;
    if (t.mode == 0) {
        QEL_SetError("Internal logic error: OS/2 uses threaded timer");
        return -1;
    }
    if (!qel::NewTimerNode(interval, qel::OldTimerAdapter, reinterpret_cast<void *>(callback)))
        return -1;
    return 0;
}

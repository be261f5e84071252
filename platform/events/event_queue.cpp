// The event queue: a ring of 128 slots that holds at most 127 events, under
// its own mutex, with a second ring of system-message copies beside it.
//
// The mutex is made the first time the queue starts and kept for the life of
// the process.  The window thread can still post while video shuts down (it
// ends only after the event loop stopped); with the mutex kept, such a post
// takes a live mutex, finds the queue stopped under it and is dropped.
//
// A queued system message points at its own copy.  A copy is reused only
// once no queued event points at it, so that neither a removal from the middle
// of the queue nor a long-lived event ever sees its message overwritten; a
// copy handed out to the application stays valid until its slot comes round
// again.
#include <atomic>
#include <cstring>

#include "platform/events/event_core.h"
#include "platform/events/events_internal.h"
#include "qel_error.h"
#include "qel_thread.h"
#include "qel_timer.h"

// Every variant fits the record; the system message's pointer sets its size
// and alignment (24 bytes with 64-bit pointers, 20 with 32-bit ones).
static_assert(sizeof(QEL_Event) == (sizeof(void *) == 8 ? 24 : 20));
static_assert(alignof(QEL_Event) == alignof(void *));

namespace qel::events {

namespace {

constexpr int kSlots = 128;

struct Queue {
    QEL_Mutex *lock = nullptr;
    std::atomic<bool> running{false};
    int head = 0; // the oldest event
    int tail = 0; // the next free slot
    QEL_Event slots[kSlots] = {};
    QEL_SysWMmsg messages[kSlots] = {};
    bool message_queued[kSlots] = {}; // a queued event points at this copy
    int next_message = 0;
};

Queue &TheQueue()
{
    static Queue queue;
    return queue;
}

int Next(int slot) { return (slot + 1) % kSlots; }

// The copy slot a queued event points at, or -1.
int MessageSlot(const Queue &q, const QEL_Event &event)
{
    if (event.type != QEL_SYSWMEVENT || !event.syswm.msg)
        return -1;
    const QEL_SysWMmsg *msg = event.syswm.msg;
    if (msg < q.messages || msg >= q.messages + kSlots)
        return -1;
    return static_cast<int>(msg - q.messages);
}

// A copy slot that no queued event uses; there is always one, as at most 127
// events are queued.
int FreeMessageSlot(Queue &q)
{
    for (int i = 0; i < kSlots; ++i) {
        const int slot = (q.next_message + i) % kSlots;
        if (!q.message_queued[slot]) {
            q.next_message = Next(slot);
            return slot;
        }
    }
    return -1;
}

// Under the queue mutex.  1 when queued, 0 when the queue is full.
int Add(Queue &q, const QEL_Event &event)
{
    if (Next(q.tail) == q.head)
        return 0;
    QEL_Event &slot = q.slots[q.tail];
    slot = event;
    if (event.type == QEL_SYSWMEVENT && event.syswm.msg) {
        const int copy = FreeMessageSlot(q);
        // The source may be a copy handed out earlier, even the very slot
        // chosen now.
        std::memmove(&q.messages[copy], event.syswm.msg, sizeof(QEL_SysWMmsg));
        q.message_queued[copy] = true;
        slot.syswm.msg = &q.messages[copy];
    }
    q.tail = Next(q.tail);
    return 1;
}

// Under the queue mutex: removes the event in slot and returns the slot to
// look at next.  Later events move down one slot when the removed one lies in
// the middle; their messages stay where they are.
int Cut(Queue &q, int slot)
{
    if (const int copy = MessageSlot(q, q.slots[slot]); copy >= 0)
        q.message_queued[copy] = false;
    if (slot == q.head) {
        q.head = Next(q.head);
        return q.head;
    }
    if (Next(slot) == q.tail) {
        q.tail = slot;
        return slot;
    }
    q.tail = (q.tail + kSlots - 1) % kSlots;
    for (int here = slot; here != q.tail;) {
        const int next = Next(here);
        q.slots[here] = q.slots[next];
        here = next;
    }
    return slot;
}

} // namespace

bool QueueStart()
{
    Queue &q = TheQueue();
    if (!q.lock) {
        q.lock = QEL_CreateMutex();
        if (!q.lock)
            return false;
    }
    q.running = true;
    return true;
}

void QueueStop()
{
    Queue &q = TheQueue();
    if (!q.lock)
        return;
    QEL_mutexP(q.lock);
    q.running = false;
    q.head = q.tail = 0;
    q.next_message = 0;
    std::memset(q.message_queued, 0, sizeof q.message_queued);
    QEL_mutexV(q.lock);
}

bool QueueRunning() { return TheQueue().running.load(std::memory_order_acquire); }

void Flush()
{
    QEL_Event scratch;
    while (QEL_PollEvent(&scratch) > 0) {
    }
}

} // namespace qel::events

using namespace qel::events;

extern "C" QEL_EXPORT int QEL_PeepEvents(QEL_Event *events, int count, QEL_EventAction action, uint32_t mask)
{
    Queue &q = TheQueue();
    if (!q.running.load(std::memory_order_acquire))
        return -1;
    if (QEL_mutexP(q.lock) < 0) {
        QEL_SetError("Couldn't lock event queue");
        return -1;
    }
    // The queue may have stopped while this call waited for the mutex.
    if (!q.running.load(std::memory_order_relaxed)) {
        QEL_mutexV(q.lock);
        return -1;
    }
    int used = 0;
    if (action == QEL_ADDEVENT) {
        for (int i = 0; events && i < count; ++i)
            used += Add(q, events[i]);
    } else {
        QEL_Event scratch;
        if (!events) {
            action = QEL_PEEKEVENT;
            count = 1;
            events = &scratch;
        }
        for (int spot = q.head; used < count && spot != q.tail;) {
            if (mask & QEL_EVENTMASK(q.slots[spot].type % QEL_NUMEVENTS)) {
                events[used++] = q.slots[spot];
                if (action == QEL_GETEVENT) {
                    spot = Cut(q, spot);
                    continue;
                }
            }
            spot = Next(spot);
        }
    }
    QEL_mutexV(q.lock);
    return used;
}

extern "C" QEL_EXPORT int QEL_PushEvent(QEL_Event *event)
{
    return QEL_PeepEvents(event, 1, QEL_ADDEVENT, 0) == 1 ? 0 : -1;
}

extern "C" QEL_EXPORT int QEL_PollEvent(QEL_Event *event)
{
    QEL_PumpEvents();
    return QEL_PeepEvents(event, 1, QEL_GETEVENT, QEL_ALLEVENTS) > 0 ? 1 : 0;
}

extern "C" QEL_EXPORT int QEL_WaitEvent(QEL_Event *event)
{
    for (;;) {
        QEL_PumpEvents();
        switch (QEL_PeepEvents(event, 1, QEL_GETEVENT, QEL_ALLEVENTS)) {
        case -1:
            return 0;
        case 1:
            return 1;
        default:
            QEL_Delay(10);
        }
    }
}

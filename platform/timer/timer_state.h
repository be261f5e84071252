/*
 * timer_state.h - the state shared by the timer list and the timer
 * subsystem: the list of timers, its lock and change counter, the mode and
 * the running flags.
 *
 * The timer lock is made once and kept for the life of the process, so that
 * every walk and change of the list is locked whoever runs the timers, and no
 * walk can meet a destroyed lock.  Whether the timer subsystem "has a lock"
 * (what QEL_AddTimer asks) is the separate flag lock_live.
 */
#ifndef QEL_TIMER_TIMER_STATE_H
#define QEL_TIMER_TIMER_STATE_H

#include <atomic>
#include <cstdint>

#include "qel_thread.h"
#include "qel_timer.h"

struct QEL_TimerNode {
    uint32_t interval;   // milliseconds, a multiple of 10
    QEL_NewTimerCallback callback;
    void *param;
    uint32_t last;       // the tick at which the timer last became due
    QEL_TimerNode *next;
    uint64_t serial;     // tells a node from a later one at the same address
};

namespace qel {

struct TimerState {
    QEL_Mutex *lock = nullptr;
    QEL_TimerNode *head = nullptr;
    std::atomic<int> count{0};
    uint64_t changes = 0;       // moves on at every add and removal
    uint64_t next_serial = 1;
    std::atomic<int> mode{0};
    std::atomic<bool> running{false};
    std::atomic<bool> lock_live{false};
    std::atomic<bool> thread_running{false};
    std::atomic<bool> event_walks{false};   // the event thread runs and walks the timers too
    QEL_Thread *thread = nullptr;
};

TimerState &Timers();

class TimerLock {
public:
    TimerLock() { QEL_mutexP(Timers().lock); }
    ~TimerLock() { QEL_mutexV(Timers().lock); }
    TimerLock(const TimerLock &) = delete;
    TimerLock &operator=(const TimerLock &) = delete;
};

// Removes every timer; called with the lock held.
void FreeAllTimers();

} // namespace qel

#endif

/*
 * thread_record.h - the records behind qel12's thread and synchronisation
 * handles: a thread with its own error record, a mutex over one OS/2 mutex
 * semaphore, a counting semaphore over a guard mutex and an event, and a
 * condition variable made of a lock and two semaphores.
 */
#ifndef QEL_THREAD_THREAD_RECORD_H
#define QEL_THREAD_THREAD_RECORD_H

#include <atomic>
#include <cstdint>

#include "os2/dos_semaphores.h"
#include "platform/core/error_record.h"

struct QEL_Thread {
    uint32_t id;      // written by the creator and by the thread itself; use the accessors
    uint32_t handle;  // what the begin-thread function returned
    int status;       // -1 until the thread function returns
    QEL_ErrorRecord error;
};

struct QEL_Mutex {
    HMTX handle;
};

struct QEL_Semaphore {
    HMTX guard;
    HEV event;
    // Taken and given by atomic operations; only a waiter about to sleep
    // uses the guard and the event.
    std::atomic<int> count;
    // Waiters that may be asleep on the event: a post wakes them only then.
    std::atomic<int> sleepers;
    // How long a waiter spins before it sleeps, in nanoseconds, learnt from
    // how long the recent waits took; below 0 it never spins (for tests of
    // the sleeping path).
    std::atomic<int> spin_ns;
    // Posts under way: the semaphore is not destroyed under them (a waiter
    // that took the unit may destroy it at once, as a thread's creator does
    // with its start signal, while the post still looks for sleepers).
    std::atomic<int> posting;
};

struct QEL_Cond {
    QEL_Mutex *lock;
    int waiting;
    int signals;
    QEL_Semaphore *wait_sem;
    QEL_Semaphore *wait_done;
};

namespace qel {

inline uint32_t ThreadId(const QEL_Thread *t) { return __atomic_load_n(&t->id, __ATOMIC_RELAXED); }
inline void SetThreadId(QEL_Thread *t, uint32_t id) { __atomic_store_n(&t->id, id, __ATOMIC_RELAXED); }

} // namespace qel

#endif

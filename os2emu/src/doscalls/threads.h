/*
 * threads.h - the stand-in's record of every thread of the process: its
 * ordinal, its information blocks (priority, must-complete nesting, handler
 * chain) and what it is waiting on, so that it can be interrupted.
 *
 * A thread meets the stand-in either through _beginthread, which reserves its
 * record before the thread runs, or on its first call, which registers it.
 * When a thread ends, the mutex semaphores it still owns are marked owner-died
 * and its waiters are released.  The first thread of the process is never
 * ended by the stand-in (it lives until the process ends).
 */
#ifndef OS2EMU_DOSCALLS_THREADS_H
#define OS2EMU_DOSCALLS_THREADS_H

#include <atomic>
#include <cstdint>

#include "doscalls/waitable.h"
#include "os2/dos_threads.h"

namespace os2emu {

struct ThreadRec {
    TIB tib{};
    TIB2 tib2{};
    std::atomic<bool> interrupt{false};
    std::atomic<Waitable *> waiting_on{nullptr};
    uint32_t critsec_depth = 0;
};

// The calling thread's record once it has one.  Initial-exec: the stand-in
// is always loaded with the program, and this is read on every semaphore call.
extern __attribute__((tls_model("initial-exec"))) constinit thread_local ThreadRec *tls_self;

ThreadRec &RegisterSelf();

// The calling thread's record, registering the thread on its first call.
inline ThreadRec &Self()
{
    ThreadRec *rec = tls_self;
    return rec ? *rec : RegisterSelf();
}
inline TID SelfTid() { return Self().tib2.tib2_ultid; }

// For _beginthread: a record with its ordinal, listed as running before the
// thread exists; the new thread adopts it first thing, or the creator drops it
// when the thread could not be made.
ThreadRec *ReserveThread();
void AdoptThread(ThreadRec *rec);
void DropReservedThread(ThreadRec *rec);

bool ThreadAlive(TID tid);
uint32_t ThreadsWaiting();
bool InterruptThread(TID tid);

} // namespace os2emu

#endif

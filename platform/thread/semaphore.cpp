// Counting semaphores over a guard mutex and an event semaphore.  The count
// is taken and given by atomic operations, so a wait that finds a unit and a
// post that finds nobody asleep make no system call and touch neither the
// guard nor the event.  A waiter that finds none spins for a while (as long
// as the recent waits on this semaphore took, within a bound) and only then
// goes to sleep: it counts itself a sleeper, and under the guard looks at the
// count once more and resets the event only when it finds no unit.  A post
// that sees a sleeper passes through the guard after adding its unit and then
// posts the event, which wakes every sleeper, who race for the units.  So an
// event is reset only when every unit posted before it has been taken, and
// every later post comes after that reset.
#include <chrono>
#include <climits>
#include <new>
#include <thread>

#include "os2/os2.h"
#include "platform/thread/thread_record.h"
#include "qel_error.h"
#include "qel_thread.h"

namespace {

// A unit is usually handed over within a frame time or so (a decoder and its
// reader); waits that take longer than this sleep at once.
constexpr int kMaxSpinNs = 100000;
constexpr int kFirstSpinNs = 20000;

ULONG MsCount()
{
    ULONG ms = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
    return ms;
}

bool TryTake(QEL_Semaphore *sem, std::memory_order look = std::memory_order_relaxed)
{
    int count = sem->count.load(look);
    while (count > 0) {
        if (sem->count.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

using Clock = std::chrono::steady_clock;

int64_t NsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// Spins for up to the semaphore's spin time on real time (the stand-in's
// clock may stand still in tests); true with a unit taken.
bool Spin(QEL_Semaphore *sem, Clock::time_point start)
{
    const int budget = sem->spin_ns.load(std::memory_order_relaxed);
    if (budget <= 0)
        return false;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (sem->count.load(std::memory_order_relaxed) > 0 && TryTake(sem))
                return true;
            __builtin_ia32_pause();
        }
        if (NsSince(start) >= budget)
            return false;
    }
}

// After a wait that took `waited` ns: spin long enough for one twice as long
// next time when it was short, half as long as this time when it was not.
void Learn(QEL_Semaphore *sem, int64_t waited)
{
    const int budget = sem->spin_ns.load(std::memory_order_relaxed);
    if (budget < 0)
        return;
    int64_t next = budget / 2;
    if (waited <= kMaxSpinNs)
        next = 2 * waited > budget ? 2 * waited : budget;
    sem->spin_ns.store(static_cast<int>(next < kMaxSpinNs ? next : kMaxSpinNs), std::memory_order_relaxed);
}

} // namespace

extern "C" QEL_EXPORT QEL_Semaphore *QEL_CreateSemaphore(uint32_t initial_value)
{
    auto *sem = new (std::nothrow) QEL_Semaphore{0, 0, {0}, {0}, {kFirstSpinNs}, {0}};
    if (!sem) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    if (DosCreateMutexSem(nullptr, &sem->guard, 0, TRUE) != NO_ERROR) {
        QEL_SetError("Couldn't create semaphore");
        delete sem;
        return nullptr;
    }
    // Without its event a semaphore could only be waited on by spinning.
    if (DosCreateEventSem(nullptr, &sem->event, 0, FALSE) != NO_ERROR) {
        DosReleaseMutexSem(sem->guard);
        DosCloseMutexSem(sem->guard);
        QEL_SetError("Couldn't create semaphore");
        delete sem;
        return nullptr;
    }
    sem->count.store(initial_value > INT_MAX ? INT_MAX : static_cast<int>(initial_value));
    DosReleaseMutexSem(sem->guard);
    return sem;
}

extern "C" QEL_EXPORT void QEL_DestroySemaphore(QEL_Semaphore *sem)
{
    if (!sem)
        return;
    while (sem->posting.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    if (sem->guard) {
        DosCloseEventSem(sem->event);
        DosCloseMutexSem(sem->guard);
    }
    delete sem;
}

extern "C" QEL_EXPORT int QEL_SemWaitTimeout(QEL_Semaphore *sem, uint32_t ms)
{
    if (!sem) {
        QEL_SetError("Passed a NULL sem");
        return -1;
    }
    if (TryTake(sem))
        return 0;
    if (ms == 0)
        return QEL_MUTEX_TIMEDOUT;
    const Clock::time_point spin_start = Clock::now();
    if (Spin(sem, spin_start)) {
        Learn(sem, NsSince(spin_start));
        return 0;
    }
    const ULONG start = ms == QEL_MUTEX_MAXWAIT ? 0 : MsCount();
    // From here a post may find this thread asleep: it counts as a sleeper
    // before it looks at the count again, and a post adds its unit before it
    // looks for sleepers, so one of the two sees the other.
    sem->sleepers.fetch_add(1, std::memory_order_seq_cst);
    int result;
    for (;;) {
        if (DosRequestMutexSem(sem->guard, SEM_INDEFINITE_WAIT) != NO_ERROR) {
            QEL_SetError("DosRequestMutexSem() failed");
            result = -1;
            break;
        }
        if (TryTake(sem, std::memory_order_seq_cst)) {
            DosReleaseMutexSem(sem->guard);
            result = 0;
            break;
        }
        ULONG posts;
        DosResetEventSem(sem->event, &posts);
        DosReleaseMutexSem(sem->guard);
        if (ms == QEL_MUTEX_MAXWAIT) {
            DosWaitEventSem(sem->event, SEM_INDEFINITE_WAIT);
            continue;
        }
        const ULONG elapsed = MsCount() - start;
        if (elapsed >= ms || DosWaitEventSem(sem->event, ms - elapsed) != NO_ERROR) {
            // A unit posted in the meantime is not lost: it stays counted.
            result = QEL_MUTEX_TIMEDOUT;
            break;
        }
    }
    sem->sleepers.fetch_sub(1, std::memory_order_relaxed);
    if (result == 0)
        Learn(sem, NsSince(spin_start));
    else if (result == QEL_MUTEX_TIMEDOUT)
        Learn(sem, kMaxSpinNs);
    return result;
}

extern "C" QEL_EXPORT int QEL_SemTryWait(QEL_Semaphore *sem) { return QEL_SemWaitTimeout(sem, 0); }
extern "C" QEL_EXPORT int QEL_SemWait(QEL_Semaphore *sem) { return QEL_SemWaitTimeout(sem, QEL_MUTEX_MAXWAIT); }

extern "C" QEL_EXPORT uint32_t QEL_SemValue(QEL_Semaphore *sem)
{
    if (!sem) {
        QEL_SetError("Passed a NULL sem");
        return 0;
    }
    return static_cast<uint32_t>(sem->count.load(std::memory_order_relaxed));
}

extern "C" QEL_EXPORT int QEL_SemPost(QEL_Semaphore *sem)
{
    if (!sem) {
        QEL_SetError("Passed a NULL sem");
        return -1;
    }
    // Counted as under way before the unit is there to be taken.
    sem->posting.fetch_add(1, std::memory_order_relaxed);
    sem->count.fetch_add(1, std::memory_order_seq_cst);
    // Only a sleeper needs the event.  Passing through the guard puts this
    // post after any look at the count that missed the unit, and so after the
    // reset that followed it; a later look sees the unit and resets nothing.
    // The event is posted after the guard is released, so that the woken
    // waiter finds the guard free.
    int result = 0;
    if (sem->sleepers.load(std::memory_order_seq_cst) > 0) {
        if (DosRequestMutexSem(sem->guard, SEM_INDEFINITE_WAIT) == NO_ERROR) {
            DosReleaseMutexSem(sem->guard);
        } else {
            QEL_SetError("DosRequestMutexSem() failed");
            result = -1;
        }
        DosPostEventSem(sem->event); // already posted is fine
    }
    sem->posting.fetch_sub(1, std::memory_order_release);
    return result;
}

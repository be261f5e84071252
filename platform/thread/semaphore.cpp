// Counting semaphores over a guard mutex and an event semaphore.  A wait that
// finds a unit takes it under the guard and never touches the event; only a
// waiter about to sleep resets the event, and every post wakes all sleepers,
// who then race for the units under the guard.
#include <climits>
#include <new>
#include <thread>

#include "os2/os2.h"
#include "platform/thread/thread_record.h"
#include "qel_error.h"
#include "qel_thread.h"

namespace {

ULONG MsCount()
{
    ULONG ms = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
    return ms;
}

} // namespace

extern "C" QEL_EXPORT QEL_Semaphore *QEL_CreateSemaphore(uint32_t initial_value)
{
    auto *sem = new (std::nothrow) QEL_Semaphore{0, 0, {0}, {0}};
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
    const ULONG start = ms == QEL_MUTEX_MAXWAIT ? 0 : MsCount();
    for (;;) {
        if (DosRequestMutexSem(sem->guard, SEM_INDEFINITE_WAIT) != NO_ERROR) {
            QEL_SetError("DosRequestMutexSem() failed");
            return -1;
        }
        const int count = sem->count.load(std::memory_order_relaxed);
        if (count > 0) {
            sem->count.store(count - 1, std::memory_order_relaxed);
            DosReleaseMutexSem(sem->guard);
            return 0;
        }
        if (ms == 0) {
            DosReleaseMutexSem(sem->guard);
            return QEL_MUTEX_TIMEDOUT;
        }
        ULONG posts;
        DosResetEventSem(sem->event, &posts);
        DosReleaseMutexSem(sem->guard);
        if (ms == QEL_MUTEX_MAXWAIT) {
            DosWaitEventSem(sem->event, SEM_INDEFINITE_WAIT);
            continue;
        }
        const ULONG elapsed = MsCount() - start;
        if (elapsed >= ms || DosWaitEventSem(sem->event, ms - elapsed) != NO_ERROR)
            return QEL_MUTEX_TIMEDOUT;
    }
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
    if (DosRequestMutexSem(sem->guard, SEM_INDEFINITE_WAIT) != NO_ERROR) {
        QEL_SetError("DosRequestMutexSem() failed");
        return -1;
    }
    sem->count.store(sem->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    sem->posting.fetch_add(1, std::memory_order_relaxed);
    DosReleaseMutexSem(sem->guard);
    // Posted after the guard is released, so that the woken waiter finds the
    // guard free instead of sleeping on it once more.  Nothing is lost: a
    // waiter resets the event only under the guard, having seen no unit, so
    // this post comes after any reset that could hide it.
    DosPostEventSem(sem->event); // already posted is fine
    sem->posting.fetch_sub(1, std::memory_order_release);
    return 0;
}

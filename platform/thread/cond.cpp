// Condition variables from a lock, two counters and two semaphores: a signal
// hands one unit to a waiter and waits for its acknowledgement, so a
// signalled waiter is always one that was waiting when the signal came.
#include <new>

#include "platform/thread/thread_record.h"
#include "qel_error.h"
#include "qel_thread.h"

extern "C" QEL_EXPORT QEL_Cond *QEL_CreateCond(void)
{
    auto *cond = new (std::nothrow) QEL_Cond{nullptr, 0, 0, nullptr, nullptr};
    if (!cond) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    cond->lock = QEL_CreateMutex();
    cond->wait_sem = QEL_CreateSemaphore(0);
    cond->wait_done = QEL_CreateSemaphore(0);
    if (!cond->lock || !cond->wait_sem || !cond->wait_done) {
        QEL_DestroyCond(cond);
        return nullptr;
    }
    return cond;
}

extern "C" QEL_EXPORT void QEL_DestroyCond(QEL_Cond *cond)
{
    if (!cond)
        return;
    QEL_DestroySemaphore(cond->wait_sem);
    QEL_DestroySemaphore(cond->wait_done);
    QEL_DestroyMutex(cond->lock);
    delete cond;
}

namespace {

int NullCond()
{
    QEL_SetError("Passed a NULL condition variable");
    return -1;
}

} // namespace

extern "C" QEL_EXPORT int QEL_CondSignal(QEL_Cond *cond)
{
    if (!cond)
        return NullCond();
    QEL_mutexP(cond->lock);
    if (cond->waiting > cond->signals) {
        ++cond->signals;
        QEL_SemPost(cond->wait_sem);
        QEL_mutexV(cond->lock);
        QEL_SemWait(cond->wait_done);
    } else {
        QEL_mutexV(cond->lock);
    }
    return 0;
}

extern "C" QEL_EXPORT int QEL_CondBroadcast(QEL_Cond *cond)
{
    if (!cond)
        return NullCond();
    QEL_mutexP(cond->lock);
    if (cond->waiting > cond->signals) {
        const int n = cond->waiting - cond->signals;
        cond->signals = cond->waiting;
        for (int i = 0; i < n; ++i)
            QEL_SemPost(cond->wait_sem);
        QEL_mutexV(cond->lock);
        for (int i = 0; i < n; ++i)
            QEL_SemWait(cond->wait_done);
    } else {
        QEL_mutexV(cond->lock);
    }
    return 0;
}

extern "C" QEL_EXPORT int QEL_CondWaitTimeout(QEL_Cond *cond, QEL_Mutex *mutex, uint32_t ms)
{
    if (!cond)
        return NullCond();
    QEL_mutexP(cond->lock);
    ++cond->waiting;
    QEL_mutexV(cond->lock);

    QEL_mutexV(mutex);
    const int r = ms == QEL_MUTEX_MAXWAIT ? QEL_SemWait(cond->wait_sem) : QEL_SemWaitTimeout(cond->wait_sem, ms);

    QEL_mutexP(cond->lock);
    if (cond->signals > 0) {
        // Timed out just as a signal came: that signal is ours to consume.
        if (r > 0)
            QEL_SemWait(cond->wait_sem);
        QEL_SemPost(cond->wait_done);
        --cond->signals;
    }
    --cond->waiting;
    QEL_mutexV(cond->lock);

    QEL_mutexP(mutex);
    return r;
}

extern "C" QEL_EXPORT int QEL_CondWait(QEL_Cond *cond, QEL_Mutex *mutex)
{
    return QEL_CondWaitTimeout(cond, mutex, QEL_MUTEX_MAXWAIT);
}

// Threads that can be joined and that carry their own error record.  A thread
// is started through the begin-thread function of the caller's runtime, so
// it belongs to the runtime of the library that asked for it; creation
// returns only once the new thread has stored its own ordinal, so that its
// error texts already go to its own record.
#include <cstdlib>
#include <new>

#include "os2/os2.h"
#include "platform/thread/thread_list.h"
#include "platform/thread/thread_record.h"
#include "qel_error.h"
#include "qel_thread.h"

namespace {

constexpr unsigned kStackSize = 0x80000;

struct StartRecord {
    int (*fn)(void *);
    void *data;
    QEL_Thread *thread;
    QEL_Semaphore *started;
};

struct StartBlock {
    StartRecord *start;
    QEL_EndThreadFunc end;
};

void PrepareOsThread() {}

void ThreadBody(StartRecord *start)
{
    PrepareOsThread();
    qel::SetThreadId(start->thread, QEL_ThreadID());
    // The creator frees the start record as soon as it is posted.
    int (*fn)(void *) = start->fn;
    void *data = start->data;
    int *status = &start->thread->status;
    QEL_SemPost(start->started);
    *status = fn(data);
}

void ThreadStart(void *arg)
{
    auto *block = static_cast<StartBlock *>(arg);
    ThreadBody(block->start);
    const QEL_EndThreadFunc end = block->end;
    delete block;
    if (end)
        end();
}

bool BeginOsThread(StartRecord *start, QEL_BeginThreadFunc begin, QEL_EndThreadFunc end)
{
    auto *block = new (std::nothrow) StartBlock{start, end};
    if (!block) {
        QEL_SetError("Not enough memory to create thread");
        return false;
    }
    const int tid = begin(ThreadStart, nullptr, kStackSize, block);
    if (tid <= 0) {
        delete block;
        QEL_SetError("Not enough resources to create thread");
        return false;
    }
    start->thread->handle = static_cast<uint32_t>(tid);
    qel::SetThreadId(start->thread, static_cast<uint32_t>(tid));
    return true;
}

} // namespace

extern "C" QEL_EXPORT QEL_Thread *QEL_CreateThread(int (*fn)(void *), void *data, QEL_BeginThreadFunc begin,
                                                   QEL_EndThreadFunc end)
{
    auto *thread = static_cast<QEL_Thread *>(std::calloc(1, sizeof(QEL_Thread)));
    if (!thread) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    thread->status = -1;
    auto *start = new (std::nothrow) StartRecord{fn, data, thread, nullptr};
    if (!start) {
        QEL_Error(QEL_ERR_NOMEM);
        std::free(thread);
        return nullptr;
    }
    start->started = QEL_CreateSemaphore(0);
    if (!start->started) {
        delete start;
        std::free(thread);
        return nullptr;
    }
    qel::ListThread(thread); // an unlisted thread still runs, with the shared record
    if (!begin || !BeginOsThread(start, begin, end)) {
        if (!begin)
            QEL_SetError("Not enough resources to create thread");
        qel::UnlistThread(thread);
        std::free(thread);
        QEL_DestroySemaphore(start->started);
        delete start;
        return nullptr;
    }
    QEL_SemWait(start->started);
    QEL_DestroySemaphore(start->started);
    delete start;
    return thread;
}

extern "C" QEL_EXPORT void QEL_WaitThread(QEL_Thread *thread, int *status)
{
    if (!thread)
        return;
    // A thread cannot wait for its own end: that happens when a fatal signal
    // on a library thread shuts the library down from that very thread.  Its
    // record stays; the thread never comes back to use or free it.
    if (qel::ThreadId(thread) == QEL_ThreadID())
        return;
    TID tid = thread->handle;
    DosWaitThread(&tid, DCWW_WAIT);
    if (status)
        *status = thread->status;
    qel::UnlistThread(thread);
    std::free(thread);
}

extern "C" QEL_EXPORT uint32_t QEL_GetThreadID(QEL_Thread *thread)
{
    return thread ? qel::ThreadId(thread) : QEL_ThreadID();
}

extern "C" QEL_EXPORT void QEL_KillThread(QEL_Thread *thread)
{
    if (!thread)
        return;
    // The system may refuse (it does here, always): the wait then lasts
    // until the thread ends by itself.
    DosKillThread(thread->handle);
    QEL_WaitThread(thread, nullptr);
}

extern "C" QEL_EXPORT uint32_t QEL_ThreadID(void)
{
    PTIB tib = nullptr;
    if (DosGetInfoBlocks(&tib, nullptr) != NO_ERROR || !tib)
        return 0;
    return tib->tib_ptib2->tib2_ultid;
}

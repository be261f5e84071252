// Recursive mutexes, each one OS/2 mutex semaphore: the owner may take it
// again and releases it as often (the thread list relies on that).
#include <new>

#include "os2/os2.h"
#include "platform/thread/thread_record.h"
#include "qel_error.h"
#include "qel_thread.h"

// Keeps each system mutex handle in a small heap record, and turns a failed system call on create,
// take or release into an error text and a null or -1 result.
extern "C" QEL_EXPORT QEL_Mutex *QEL_CreateMutex(void)
{
    auto *mutex = new (std::nothrow) QEL_Mutex{0};
    if (!mutex) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    // FALSE leaves the new mutex unowned, so its creator must take it like any other thread.
    if (DosCreateMutexSem(nullptr, &mutex->handle, 0, FALSE) != NO_ERROR) {
        QEL_SetError("Couldn't create mutex");
        delete mutex;
        return nullptr;
    }
    return mutex;
}

extern "C" QEL_EXPORT void QEL_DestroyMutex(QEL_Mutex *mutex)
{
    if (!mutex)
        return;
    if (mutex->handle)
        DosCloseMutexSem(mutex->handle);
    delete mutex;
}

// Waits without a time limit, so -1 never means a timeout: the mutex was null or the request
// failed, and the caller does not hold it.
extern "C" QEL_EXPORT int QEL_mutexP(QEL_Mutex *mutex)
{
    if (!mutex) {
        QEL_SetError("Passed a NULL mutex");
        return -1;
    }
    if (DosRequestMutexSem(mutex->handle, SEM_INDEFINITE_WAIT) != NO_ERROR) {
        QEL_SetError("Couldn't wait on mutex");
        return -1;
    }
    return 0;
}

// The system refuses a release from a thread that is not the owner; that gives -1 and leaves the
// ownership as it was.
extern "C" QEL_EXPORT int QEL_mutexV(QEL_Mutex *mutex)
{
    if (!mutex) {
        QEL_SetError("Passed a NULL mutex");
        return -1;
    }
    if (DosReleaseMutexSem(mutex->handle) != NO_ERROR) {
        QEL_SetError("Couldn't release mutex");
        return -1;
    }
    return 0;
}

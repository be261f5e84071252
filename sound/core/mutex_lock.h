/*
 * mutex_lock.h - holds a qel12 mutex for the life of a scope.  A null mutex
 * (the library not started) is not locked.
 */
#ifndef VANTU_CORE_MUTEX_LOCK_H
#define VANTU_CORE_MUTEX_LOCK_H

#include "qel_thread.h"

namespace vantu {

class MutexLock {
public:
    explicit MutexLock(QEL_Mutex *mutex) : mutex_(mutex)
    {
        if (mutex_)
            QEL_mutexP(mutex_);
    }
    ~MutexLock()
    {
        if (mutex_)
            QEL_mutexV(mutex_);
    }
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;

private:
    QEL_Mutex *mutex_;
};

} // namespace vantu

#endif

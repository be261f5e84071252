/*
 * qel_thread.h - threads, recursive mutexes, counting semaphores and condition
 * variables.
 *
 * A thread is started through the begin-thread function of the runtime library
 * that belongs to the caller (each library passes its own pair), and must be
 * joined by exactly one QEL_WaitThread.  Mutexes are recursive.  Waits with a
 * time-out return 0 when satisfied, 1 on time-out and -1 on error.
 */
#ifndef QEL_THREAD_H
#define QEL_THREAD_H

#include "qel_begin.h"

#define QEL_MUTEX_TIMEDOUT 1
#define QEL_MUTEX_MAXWAIT 0xFFFFFFFFu

typedef struct QEL_Thread QEL_Thread;
typedef struct QEL_Mutex QEL_Mutex;
typedef struct QEL_Semaphore QEL_Semaphore;
typedef struct QEL_Cond QEL_Cond;

/* The runtime library's begin-thread: start routine, stack memory or NULL,
 * stack size, argument; returns the new thread's ordinal, 0 or less on failure. */
typedef int (*QEL_BeginThreadFunc)(void (*start)(void *), void *stack, unsigned stack_size, void *arg);
/* The runtime library's end-thread: ends the calling thread. */
typedef void (*QEL_EndThreadFunc)(void);

QEL_BEGIN_DECLS

QEL_EXPORT QEL_Thread *QEL_CreateThread(int (*fn)(void *), void *data, QEL_BeginThreadFunc begin,
                                        QEL_EndThreadFunc end);
QEL_EXPORT void QEL_WaitThread(QEL_Thread *thread, int *status);
QEL_EXPORT uint32_t QEL_GetThreadID(QEL_Thread *thread);
QEL_EXPORT void QEL_KillThread(QEL_Thread *thread);
QEL_EXPORT uint32_t QEL_ThreadID(void);

QEL_EXPORT QEL_Mutex *QEL_CreateMutex(void);
QEL_EXPORT void QEL_DestroyMutex(QEL_Mutex *mutex);
QEL_EXPORT int QEL_mutexP(QEL_Mutex *mutex);
QEL_EXPORT int QEL_mutexV(QEL_Mutex *mutex);
#define QEL_LockMutex(m) QEL_mutexP(m)
#define QEL_UnlockMutex(m) QEL_mutexV(m)

QEL_EXPORT QEL_Semaphore *QEL_CreateSemaphore(uint32_t initial_value);
QEL_EXPORT void QEL_DestroySemaphore(QEL_Semaphore *sem);
QEL_EXPORT int QEL_SemWait(QEL_Semaphore *sem);
QEL_EXPORT int QEL_SemTryWait(QEL_Semaphore *sem);
QEL_EXPORT int QEL_SemWaitTimeout(QEL_Semaphore *sem, uint32_t ms);
QEL_EXPORT int QEL_SemPost(QEL_Semaphore *sem);
QEL_EXPORT uint32_t QEL_SemValue(QEL_Semaphore *sem);

QEL_EXPORT QEL_Cond *QEL_CreateCond(void);
QEL_EXPORT void QEL_DestroyCond(QEL_Cond *cond);
QEL_EXPORT int QEL_CondSignal(QEL_Cond *cond);
QEL_EXPORT int QEL_CondBroadcast(QEL_Cond *cond);
QEL_EXPORT int QEL_CondWait(QEL_Cond *cond, QEL_Mutex *mutex);
QEL_EXPORT int QEL_CondWaitTimeout(QEL_Cond *cond, QEL_Mutex *mutex, uint32_t ms);

QEL_END_DECLS

#endif

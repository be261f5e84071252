/*
 * thread_runtime.h - the sound library's own begin-thread and end-thread pair,
 * handed to QEL_CreateThread for the threads the library starts (the MPEG
 * player's decode threads), so that those threads belong to this library's
 * runtime and not to the platform layer's.
 */
#ifndef VANTU_CORE_THREAD_RUNTIME_H
#define VANTU_CORE_THREAD_RUNTIME_H

#include "qel_thread.h"

namespace vantu {

int BeginThread(void (*start)(void *), void *stack, unsigned stack_size, void *arg);
void EndThread(void);

// Starts fn(data) on a new thread of this library's runtime; null on failure.
inline QEL_Thread *CreateThread(int (*fn)(void *), void *data)
{
    return QEL_CreateThread(fn, data, BeginThread, EndThread);
}

} // namespace vantu

#endif

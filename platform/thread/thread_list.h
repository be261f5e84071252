/*
 * thread_list.h - the process-wide list of threads made by QEL_CreateThread,
 * through which a thread finds its own error record.
 *
 * The array grows by 32 entries and is freed when its last thread leaves; its
 * lock, a recursive mutex, is made when the first thread is listed and kept.
 */
#ifndef QEL_THREAD_THREAD_LIST_H
#define QEL_THREAD_THREAD_LIST_H

#include <cstddef>

struct QEL_ErrorRecord;
struct QEL_Thread;

namespace qel {

// The calling thread's own error record, or nullptr when it was not made by
// QEL_CreateThread (it then shares the process-wide record).
QEL_ErrorRecord *ThreadErrorRecord();

// Appends the thread; false (with "Out of memory") when the array could not
// grow, and the thread then stays unlisted.
bool ListThread(QEL_Thread *thread);
void UnlistThread(QEL_Thread *thread);

// What the list holds now, for tests.
size_t ListedThreads();
size_t ThreadListCapacity();

} // namespace qel

#endif

/*
 * thread_list.h - the process-wide list of threads made by QEL_CreateThread,
 * through which a thread finds its own error record.
 */
#ifndef QEL_THREAD_THREAD_LIST_H
#define QEL_THREAD_THREAD_LIST_H

struct QEL_ErrorRecord;

namespace qel {

// The calling thread's own error record, or nullptr when it was not made by
// QEL_CreateThread (it then shares the process-wide record).
QEL_ErrorRecord *ThreadErrorRecord();

} // namespace qel

#endif

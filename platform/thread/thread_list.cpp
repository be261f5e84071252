// Until threads are built, no thread has a record of its own.
#include "platform/thread/thread_list.h"

namespace qel {

QEL_ErrorRecord *ThreadErrorRecord() { return nullptr; }

} // namespace qel

// The runtime pair of the sound library's threads: this library's own entry
// into the runtime's thread start and end.
#include "sound/core/thread_runtime.h"

#include "os2/runtime.h"

namespace vantu {

int BeginThread(void (*start)(void *), void *stack, unsigned stack_size, void *arg)
{
    return _beginthread(start, stack, stack_size, arg);
}

void EndThread(void) { _endthread(); }

} // namespace vantu

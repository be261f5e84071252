// The runtime's _beginthread and _endthread over POSIX threads.  The new
// thread's record (and so its ordinal) exists before the thread does, so the
// creator and the thread see the same ordinal from the start.  _endthread
// ends the thread by unwinding it, so the C++ objects on its stack are
// destroyed and the stand-in sees the end like any other.
#include <pthread.h>

#include <climits>
#include <new>

#include "doscalls/threads.h"
#include "os2/runtime.h"

namespace {

struct StartBlock {
    void (*start)(void *);
    void *arg;
    os2emu::ThreadRec *rec;
};

void *ThreadEntry(void *p)
{
    const StartBlock block = *static_cast<StartBlock *>(p);
    delete static_cast<StartBlock *>(p);
    os2emu::AdoptThread(block.rec);
    block.start(block.arg);
    return nullptr;
}

size_t StackSize(unsigned asked)
{
    size_t size = asked;
#if defined(__SANITIZE_ADDRESS__)
    // Instrumented frames are several times larger than the ones the
    // libraries' stack sizes were chosen for.
    size *= 4;
#endif
    const size_t least = static_cast<size_t>(PTHREAD_STACK_MIN);
    if (size < least)
        size = least;
    return (size + 4095) & ~static_cast<size_t>(4095);
}

} // namespace

extern "C" OS2EMU_EXPORT int _beginthread(void (*start)(void *), void *, unsigned stack_size, void *arg)
{
    if (!start)
        return -1;
    auto *block = new (std::nothrow) StartBlock{start, arg, nullptr};
    if (!block)
        return -1;
    block->rec = os2emu::ReserveThread();
    const int tid = static_cast<int>(block->rec->tib2.tib2_ultid);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, StackSize(stack_size));
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, ThreadEntry, block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        os2emu::DropReservedThread(block->rec);
        delete block;
        return -1;
    }
    return tid;
}

extern "C" OS2EMU_EXPORT void _endthread(void)
{
    pthread_exit(nullptr);
}

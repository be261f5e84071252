// The interrupt and termination signals ask the application to quit.  The
// handler only notes the request (nothing else is safe in a signal handler:
// posting takes the queue's mutex, which the interrupted thread may hold);
// the event thread, or the pump where there is none, posts the quit event on
// its next pass.  An application that installed its own handler before
// video started keeps it.
#include <atomic>
#include <csignal>

#include "platform/events/event_core.h"
#include "platform/events/events_internal.h"

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};

std::atomic<int> quit_requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

namespace qel::events {

void PostPendingQuit()
{
    if (quit_requested.load(std::memory_order_relaxed) && quit_requested.exchange(0))
        QEL_QueueQuitEvent();
}

} // namespace qel::events

extern "C" void QEL_QuitSignalHandler(int sig)
{
    std::signal(sig, QEL_QuitSignalHandler);
    quit_requested.store(1);
}

extern "C" int QEL_QuitInit(void)
{
    quit_requested = 0;
    for (const int sig : kQuitSignals) {
        const auto previous = std::signal(sig, QEL_QuitSignalHandler);
        if (previous != SIG_DFL && previous != SIG_ERR)
            std::signal(sig, previous);
    }
    return 0;
}

extern "C" void QEL_QuitRestoreSignals(void)
{
    for (const int sig : kQuitSignals) {
        const auto previous = std::signal(sig, SIG_DFL);
        if (previous != QEL_QuitSignalHandler && previous != SIG_ERR)
            std::signal(sig, previous);
    }
}

// The runtime's fatal signals (segmentation violation, floating-point error):
// while the library runs they shut it down before the process ends, so the
// audio device is closed and threads are stopped.  A handler the application
// installed itself, or an ignored signal, is left as it was.
#include <csignal>

#include "platform/core/startup.h"
#include "qel_main.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGFPE, 0};

} // namespace

extern "C" void QEL_OnFatalSignal(int sig)
{
    std::signal(sig, SIG_DFL);
    QEL_Quit();
    // Now the default action (the end of the process) follows the clean-up.
    std::raise(sig);
}

extern "C" void QEL_HookFatalSignals(void)
{
    for (const int *sig = kFatalSignals; *sig; ++sig) {
        const auto previous = std::signal(*sig, QEL_OnFatalSignal);
        if (previous != SIG_DFL && previous != SIG_ERR)
            std::signal(*sig, previous);
    }
}

extern "C" void QEL_UnhookFatalSignals(void)
{
    for (const int *sig = kFatalSignals; *sig; ++sig) {
        const auto previous = std::signal(*sig, SIG_DFL);
        if (previous != QEL_OnFatalSignal && previous != SIG_ERR)
            std::signal(*sig, previous);
    }
}

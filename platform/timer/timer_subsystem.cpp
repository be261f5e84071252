// The timer subsystem: who runs the timers (a timer thread of its own, or the
// event thread while it runs), starting and stopping, and the timer thread,
// which wakes every 10 ms at the time-critical priority.
#include "os2/os2.h"
#include "platform/core/subsystems.h"
#include "platform/timer/timer_state.h"
#include "platform/timer/timers.h"
#include "qel_error.h"
#include "qel_thread.h"
#include "qel_timer.h"

using qel::Timers;
using qel::TimerState;

namespace {

constexpr int kModeNone = 0;
constexpr int kModeTimerThread = 1;
constexpr int kModeEventThread = 2;

int TimerThreadMain(void *)
{
    DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, 0);
    TimerState &t = Timers();
    while (t.thread_running.load()) {
        if (QEL_TimersActive())
            QEL_RunDueTimers();
        QEL_Delay(10);
    }
    return 0;
}

bool StartTimerThread()
{
    TimerState &t = Timers();
    t.thread_running = true;
    t.thread = QEL_CreateThread(TimerThreadMain, nullptr, _beginthread, _endthread);
    if (!t.thread) {
        t.thread_running = false;
        return false;
    }
    return true;
}

void StopTimerThread()
{
    TimerState &t = Timers();
    t.thread_running = false;
    if (t.thread) {
        QEL_WaitThread(t.thread, nullptr);
        t.thread = nullptr;
    }
}

} // namespace

extern "C" int QEL_StartTimerSubsystem(void)
{
    TimerState &t = Timers();
    if (t.running)
        QEL_StopTimerSubsystem();
    bool ok = true;
    if (t.mode == kModeNone) {
        ok = StartTimerThread();
        if (ok)
            t.mode = kModeTimerThread;
    }
    if (t.mode != kModeNone)
        t.lock_live = true;
    if (!ok)
        return -1;
    t.running = true;
    return 0;
}

extern "C" void QEL_StopTimerSubsystem(void)
{
    TimerState &t = Timers();
    // No new timers from here on, and the timer thread ends before the list is
    // emptied: a callback still running could otherwise add a timer to the
    // list just emptied.
    t.lock_live = false;
    if (t.mode < kModeEventThread)
        StopTimerThread();
    QEL_SetTimer(0, nullptr);
    // While the event thread runs, it keeps walking the timers, so a timer
    // set while only video runs works whichever subsystem started first.
    t.mode = t.event_walks ? kModeEventThread : kModeNone;
    t.running = false;
}

extern "C" int QEL_SetTimerMode(int mode)
{
    TimerState &t = Timers();
    if (mode == kModeEventThread)
        t.event_walks = true;
    else if (mode == kModeNone)
        t.event_walks = false;
    if (t.running) {
        // The event thread is ending while the timer subsystem runs on its
        // walks: the timers get a thread of their own, or they would stop.
        if (mode == kModeNone && t.mode == kModeEventThread) {
            if (!StartTimerThread()) {
                t.mode = kModeNone;
                return -1;
            }
            t.mode = kModeTimerThread;
            return 0;
        }
        QEL_SetError("Timer already initialized");
        return -1;
    }
    t.mode = mode;
    return 0;
}

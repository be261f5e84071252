// The event loop: started by video start-up and stopped by video shut-down,
// with the event thread that gathers input about once a millisecond.  Each
// pass pumps the display driver, repeats the held key, reads the joysticks
// while their events are wanted, turns a quit signal into a quit event and
// runs the due timers; then it sleeps a millisecond.  Between passes the
// thread is idle, and QEL_LockEventThread can hold it there.
#include <atomic>

#include "os2/runtime.h"
#include "platform/events/event_core.h"
#include "platform/events/events_internal.h"
#include "platform/joystick/joystick_internal.h"
#include "platform/timer/timers.h"
#include "platform/video/video_device.h"
#include "qel_main.h"
#include "qel_thread.h"
#include "qel_timer.h"

namespace {

constexpr int kTimersOnEventThread = 2;
constexpr int kTimersOff = 0;

struct EventThread {
    QEL_Thread *thread = nullptr;
    std::atomic<bool> active{false}; // set before the thread starts, cleared after it ended
    std::atomic<uint32_t> id{0};
    QEL_Mutex *lock = nullptr; // held by QEL_LockEventThread between passes
    std::atomic<bool> idle{false};
    std::atomic<bool> ended{false};
};

EventThread &Thread()
{
    static EventThread t;
    return t;
}

// One gathering of input: a pass of the event thread, or the application's
// pump where there is none.
void GatherInput()
{
    if (QEL_VideoDevice *device = QEL_CurrentVideo; device && device->PumpEvents)
        device->PumpEvents(device);
    QEL_CheckKeyRepeat();
    if (QEL_JoysticksFound() > 0 && (qel::events::EnabledMask() & qel::events::kJoystickTypes))
        QEL_JoystickUpdate();
    qel::events::PostPendingQuit();
}

int EventThreadMain(void *)
{
    EventThread &t = Thread();
    t.id = QEL_ThreadID();
    while (qel::events::QueueRunning()) {
        GatherInput();
        t.idle = true;
        if (QEL_TimersActive())
            QEL_RunDueTimers();
        QEL_Delay(1);
        QEL_mutexP(t.lock);
        t.idle = false;
        QEL_mutexV(t.lock);
    }
    QEL_SetTimerMode(kTimersOff);
    t.id = 0;
    t.ended = true;
    return 0;
}

int StartEventThread(uint32_t flags)
{
    EventThread &t = Thread();
    if (!qel::events::QueueStart())
        return -1;
    if (!(flags & QEL_INIT_EVENTTHREAD)) {
        t.id = 0;
        return 0;
    }
    t.lock = QEL_CreateMutex();
    if (!t.lock)
        return -1;
    t.idle = false;
    t.ended = false;
    // Fails while the timer subsystem runs on its own thread; then both
    // threads walk the timers.
    QEL_SetTimerMode(kTimersOnEventThread);
    t.active = true;
    t.thread = QEL_CreateThread(EventThreadMain, nullptr, _beginthread, _endthread);
    if (!t.thread) {
        t.active = false;
        // No event thread will walk the timers after all.
        QEL_SetTimerMode(kTimersOff);
        return -1;
    }
    // Known from here on, not only once the thread has begun its first pass.
    t.id = QEL_GetThreadID(t.thread);
    return 0;
}

void StopEventThread()
{
    EventThread &t = Thread();
    qel::events::QueueStop();
    if (t.thread) {
        QEL_WaitThread(t.thread, nullptr);
        t.thread = nullptr;
        t.active = false;
    }
    if (t.lock) {
        QEL_DestroyMutex(t.lock);
        t.lock = nullptr;
    }
}

bool EventThreadRuns() { return Thread().active.load(); }

// Whether the calling thread may hold the event thread: there is one, and it
// is not the caller.
bool MayHoldEventThread()
{
    EventThread &t = Thread();
    return EventThreadRuns() && t.lock && QEL_ThreadID() != t.id.load();
}

} // namespace

extern "C" int QEL_StartEventLoop(uint32_t flags)
{
    QEL_StopEventLoop();
    qel::events::ResetStates();
    if (QEL_AppStateInit() + QEL_KeyboardInit() + QEL_MouseInit() + QEL_QuitInit() < 0)
        return -1;
    if (StartEventThread(flags) < 0) {
        QEL_StopEventLoop();
        return -1;
    }
    return 0;
}

extern "C" void QEL_StopEventLoop(void)
{
    StopEventThread();
    QEL_AppStateQuit();
    QEL_KeyboardQuit();
    QEL_MouseQuit();
    QEL_QuitRestoreSignals();
}

extern "C" QEL_EXPORT void QEL_PumpEvents(void)
{
    if (!EventThreadRuns())
        GatherInput();
}

extern "C" void QEL_LockEventThread(void)
{
    if (!MayHoldEventThread())
        return;
    EventThread &t = Thread();
    QEL_mutexP(t.lock);
    while (!t.idle && !t.ended)
        QEL_Delay(1);
}

extern "C" void QEL_UnlockEventThread(void)
{
    if (MayHoldEventThread())
        QEL_mutexV(Thread().lock);
}

extern "C" uint32_t QEL_EventThreadID(void) { return Thread().id.load(); }

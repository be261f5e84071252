// Library start-up and shut-down by subsystem flags.  Starts are not counted:
// a running subsystem is not started again, and one stop ends it.  The tick
// base starts with the very first start, whatever it asks for, and stays.
#include <cstdio>
#include <cstdlib>

#include "platform/core/startup.h"
#include "platform/core/subsystems.h"
#include "qel_error.h"
#include "qel_main.h"

// Starts and stops the subsystems named by flag bits and remembers in running_mask which ones run.
// QEL_Init adds error clearing and the fatal signal hooks to QEL_InitSubSystem; QEL_Quit stops
// what still runs, reports surfaces left in this counter and removes the hooks.
std::atomic<int> QEL_LiveSurfaceCount{0};

namespace {

uint32_t running_mask = 0;
bool tick_base_started = false;
constexpr QEL_Version linked_version = {1, 2, 15};

} // namespace

extern "C" QEL_EXPORT int QEL_InitSubSystem(uint32_t flags)
{
    if (!tick_base_started) {
        QEL_InitTickBase();
        tick_base_started = true;
    }
    // The table order is the start order, whatever the flags look like; QEL_QuitSubSystem goes
    // through the reverse. The lambdas give the different start functions one signature.
    const struct {
        uint32_t bit;
        int (*start)(uint32_t flags);
    } starts[] = {
        {QEL_INIT_TIMER, [](uint32_t) { return QEL_StartTimerSubsystem(); }},
        {QEL_INIT_VIDEO, [](uint32_t f) { return QEL_VideoInit(std::getenv("QEL_VIDEODRIVER"), f & QEL_INIT_EVENTTHREAD); }},
        {QEL_INIT_AUDIO, [](uint32_t) { return QEL_AudioInit(std::getenv("QEL_AUDIODRIVER")); }},
        {QEL_INIT_JOYSTICK, [](uint32_t) { return QEL_JoystickInit(); }},
        {QEL_INIT_CDROM, [](uint32_t) { return QEL_StartCDSubsystem(); }},
    };
    for (const auto &s : starts) {
        if ((flags & s.bit) && !(running_mask & s.bit)) {
            // Earlier starts are not undone: if timer succeeds and audio fails, the timer bit
            // stays set and the caller can still stop it.
            if (s.start(flags) < 0)
                return -1;
            running_mask |= s.bit;
        }
    }
    return 0;
}

extern "C" QEL_EXPORT void QEL_QuitSubSystem(uint32_t flags)
{
    const struct {
        uint32_t bit;
        void (*stop)();
    } stops[] = {
        {QEL_INIT_CDROM, QEL_StopCDSubsystem},
        {QEL_INIT_JOYSTICK, QEL_JoystickQuit},
        {QEL_INIT_AUDIO, QEL_AudioQuit},
        {QEL_INIT_VIDEO, QEL_VideoQuit},
        {QEL_INIT_TIMER, QEL_StopTimerSubsystem},
    };
    for (const auto &s : stops) {
        // Bits that are not running are skipped, so QEL_Quit can pass them all.
        if ((flags & s.bit) && (running_mask & s.bit)) {
            s.stop();
            running_mask &= ~s.bit;
        }
    }
}

extern "C" QEL_EXPORT int QEL_Init(uint32_t flags)
{
    QEL_ClearError();
    if (QEL_InitSubSystem(flags) < 0)
        return -1;
    // Reached only after a full success, so a failed QEL_Init leaves the signals alone.
    if (!(flags & QEL_INIT_NOSIGNALS))
        QEL_HookFatalSignals();
    return 0;
}

extern "C" QEL_EXPORT uint32_t QEL_WasInit(uint32_t flags)
{
    if (flags == 0)
        flags = QEL_INIT_EVERYTHING;
    return running_mask & flags;
}

extern "C" QEL_EXPORT void QEL_Quit(void)
{
    QEL_QuitSubSystem(QEL_INIT_EVERYTHING);
    // Read after the video stop, so only surfaces that outlive it are reported.
    if (const int live = QEL_LiveSurfaceCount.load(); live != 0)
        std::fprintf(stderr, "QEL Warning: %d QEL surfaces extant\n", live);
    // QEL_OnFatalSignal also comes through here; its signal is already at the default action and
    // stays there.
    QEL_UnhookFatalSignals();
}

extern "C" QEL_EXPORT const QEL_Version *QEL_Linked_Version(void)
{
    return &linked_version;
}

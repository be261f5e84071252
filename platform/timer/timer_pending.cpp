// Placeholder until timers land: the tick base does nothing and the timer
// subsystem does not start.
#include "platform/core/subsystems.h"
#include "qel_error.h"

extern "C" void QEL_InitTickBase(void) {}

extern "C" int QEL_StartTimerSubsystem(void)
{
    QEL_SetError("Timers are not available");
    return -1;
}

extern "C" void QEL_StopTimerSubsystem(void) {}

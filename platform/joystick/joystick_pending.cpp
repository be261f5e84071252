// Joysticks are not built on this system yet: starting the joystick subsystem
// fails with a clear text.
#include "platform/core/subsystems.h"
#include "qel_error.h"

extern "C" int QEL_JoystickInit(void)
{
    QEL_SetError("Joystick support is not available");
    return -1;
}

extern "C" void QEL_JoystickQuit(void) {}

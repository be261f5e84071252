// Joysticks are not built on this system yet: starting the joystick subsystem
// fails with a clear text, and the event thread finds none to read.
#include "platform/core/subsystems.h"
#include "platform/joystick/joystick_internal.h"
#include "qel_error.h"

extern "C" int QEL_JoystickInit(void)
{
    QEL_SetError("Joystick support is not available");
    return -1;
}

extern "C" void QEL_JoystickQuit(void) {}

extern "C" int QEL_JoysticksFound(void) { return 0; }

extern "C" void QEL_JoystickUpdate(void) {}

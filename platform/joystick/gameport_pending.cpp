// The game-port driver is not built on this system yet: starting the
// joystick subsystem fails with a clear text.
#include "platform/joystick/joystick_internal.h"
#include "qel_error.h"

extern "C" int QEL_Os2JoystickInit(void)
{
    QEL_SetError("Joystick support is not available");
    return -1;
}

extern "C" const char *QEL_Os2JoystickName(int) { return nullptr; }
extern "C" int QEL_Os2JoystickOpen(QEL_Joystick *) { return -1; }
extern "C" void QEL_Os2JoystickUpdate(QEL_Joystick *) {}
extern "C" void QEL_Os2JoystickClose(QEL_Joystick *) {}
extern "C" void QEL_Os2JoystickQuit(void) {}

// Video and its event thread are not built on this system yet: starting the
// video subsystem fails the way a machine without a display driver does.
#include "platform/core/subsystems.h"
#include "qel_error.h"

extern "C" int QEL_VideoInit(const char *, uint32_t)
{
    QEL_SetError("No available video device");
    return -1;
}

extern "C" void QEL_VideoQuit(void) {}

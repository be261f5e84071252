// Video and its event thread are not built on this system yet: starting the
// video subsystem fails the way a machine without a display driver does, and
// with no video running there is no cursor to move.
#include "platform/core/subsystems.h"
#include "platform/video/video_internal.h"
#include "qel_error.h"

extern "C" int QEL_VideoInit(const char *, uint32_t)
{
    QEL_SetError("No available video device");
    return -1;
}

extern "C" void QEL_VideoQuit(void) {}

void QEL_MoveCursor(int, int) {}

void QEL_SetVideoBootstrapList(const QEL_VideoBootstrap *const *) {}

// Placeholder until the CD-ROM subsystem lands: starting it fails with a clear
// text.
#include "platform/core/subsystems.h"
#include "qel_error.h"

extern "C" int QEL_StartCDSubsystem(void)
{
    QEL_SetError("CD-ROM support is not available");
    return -1;
}

extern "C" void QEL_StopCDSubsystem(void) {}

// Placeholder until the audio subsystem lands: starting it fails with a clear
// text, and closing a device that was never opened does nothing.
#include "platform/core/subsystems.h"
#include "qel_error.h"

extern "C" int QEL_AudioInit(const char *)
{
    QEL_SetError("Audio support is not available");
    return -1;
}

extern "C" void QEL_AudioQuit(void) {}

extern "C" __attribute__((visibility("default"))) void QEL_CloseAudio(void) {}

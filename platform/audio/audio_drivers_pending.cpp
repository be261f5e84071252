// Placeholder until the output drivers land with the audio thread: both
// bootstrap entries report themselves unavailable, so the audio subsystem
// starts without a device and QEL_OpenAudio says "No available audio device".
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_internal.h"
#include "qel_error.h"

namespace {

int Unavailable() { return 0; }
QEL_AudioDevice *NoDevice(int) { return nullptr; }

} // namespace

const QEL_AudioBootstrap QEL_DiskBootstrap = {"disk", "direct-to-disk audio", Unavailable, NoDevice};
const QEL_AudioBootstrap QEL_DartBootstrap = {"DART", "OS/2 DART", Unavailable, NoDevice};

void QEL_LockMixer(QEL_AudioDevice *) {}
void QEL_UnlockMixer(QEL_AudioDevice *) {}

void qel::audio::ShutDownDevice(QEL_AudioDevice *) {}

extern "C" QEL_EXPORT int QEL_OpenAudio(QEL_AudioSpec *, QEL_AudioSpec *)
{
    QEL_SetError("No available audio device");
    return -1;
}

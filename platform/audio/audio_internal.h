/*
 * audio_internal.h - what the parts of the audio core share among
 * themselves: stopping an opened device, and the audio thread's body.
 */
#ifndef QEL_AUDIO_AUDIO_INTERNAL_H
#define QEL_AUDIO_AUDIO_INTERNAL_H

#include "platform/audio/audio_device.h"

namespace qel::audio {

// Stops the audio thread (which plays out its last buffer and drains), frees
// the mixer lock, the fake stream and the converter buffer, and closes the
// output; the device record itself stays.
void ShutDownDevice(QEL_AudioDevice *device);

// Case-insensitive equality of two driver names.
bool SameDriverName(const char *a, const char *b);

} // namespace qel::audio

int QEL_AudioThreadMain(void *device);

#endif

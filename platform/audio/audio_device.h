/*
 * audio_device.h - the record through which the audio core drives an output
 * driver, the drivers' bootstrap entries, and the core's helpers that drivers
 * call (spec sizes, the format preference walk, the mixer lock).
 *
 * Depends on qel_audio.h and qel_thread.h.  The drivers are dart/ and disk/;
 * the core is audio_core.cpp.
 */
#ifndef QEL_AUDIO_AUDIO_DEVICE_H
#define QEL_AUDIO_AUDIO_DEVICE_H

#include <atomic>
#include <cstdint>

#include "qel_audio.h"
#include "qel_thread.h"

// Drivers make it with new QEL_AudioDevice{} and delete it in Free.
struct QEL_AudioDevice {
    const char *name;
    const char *description;

    // 0 when the core is to run the audio thread, -1 on failure (with a text).
    int (*Open)(QEL_AudioDevice *device, QEL_AudioSpec *spec);
    void (*ThreadInit)(QEL_AudioDevice *device);
    void (*WaitBuffer)(QEL_AudioDevice *device);
    void (*PlayBuffer)(QEL_AudioDevice *device);
    uint8_t *(*GetBuffer)(QEL_AudioDevice *device);
    void (*Drain)(QEL_AudioDevice *device);
    void (*Close)(QEL_AudioDevice *device);
    void (*Lock)(QEL_AudioDevice *device);
    void (*Unlock)(QEL_AudioDevice *device);
    void (*SetCaption)(QEL_AudioDevice *device, const char *caption);

    QEL_AudioSpec spec;          // what the output really takes
    QEL_AudioCVT converter;      // application format to device format
    // Flags read once per buffer by the audio thread.
    std::atomic<int> enabled;    // the audio thread runs while non-zero
    std::atomic<int> paused;     // silence instead of the callback
    int opened;                  // Open's result + 1; 0 while not open
    uint8_t *fake_stream;        // stands in when the driver gives no buffer
    QEL_Mutex *mixer_lock;
    QEL_Thread *thread;
    std::atomic<uint32_t> threadid;
    void *hidden;                // the driver's own record

    void (*Free)(QEL_AudioDevice *device);
};

struct QEL_AudioBootstrap {
    const char *name;
    const char *description;
    int (*available)(void);
    QEL_AudioDevice *(*create)(int devindex);
};

// The drivers, in the order the core tries them.
extern const QEL_AudioBootstrap QEL_DiskBootstrap;
extern const QEL_AudioBootstrap QEL_DartBootstrap;

// silence and size from format, channels and samples.
void QEL_FillSpecSizes(QEL_AudioSpec *spec);
// Walks the preference row of format: the first choice, then the next ones;
// 0 when the row is used up or there is none.
uint16_t QEL_BeginFormatSearch(uint16_t format);
uint16_t QEL_NextFormatChoice(void);
// The value of QEL_AUDIO_FORMAT: "U8", "S8", "U16...", "S16..." ("...MSB" for
// big-endian); 0 for anything else.
uint16_t QEL_AudioFormatFromText(const char *text);

void QEL_LockMixer(QEL_AudioDevice *device);
void QEL_UnlockMixer(QEL_AudioDevice *device);
// Tells the device the window's caption (when its driver wants it).
extern "C" void QEL_AudioCaptionChanged(const char *caption);

namespace qel::audio {

// The current device, or nullptr when the audio subsystem holds none.
QEL_AudioDevice *CurrentDevice();
// Makes device the current one without a driver (tests of the mixer do).
void SetCurrentDeviceForTest(QEL_AudioDevice *device);

} // namespace qel::audio

#endif

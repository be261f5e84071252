/*
 * audio_open.cpp - QEL_OpenAudio: completing the application's spec from the
 * environment and the defaults, opening the driver, building the converter
 * to the device's format and starting the audio thread; and the shut-down of
 * an opened device that the subsystem's stop runs.
 *
 * Depends on audio_device.h, the threads and mutexes of qel_thread.h and the
 * library start-up.  Every failure from the mixer lock on stops the whole
 * audio subsystem, so that the next open chooses the driver again.
 */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "os2/runtime.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_internal.h"
#include "qel_audio.h"
#include "qel_error.h"
#include "qel_main.h"
#include "qel_thread.h"

namespace {

// A decimal environment value that must fit a field of max; 0 when unset or
// when it does not convert (the default then applies), -1 when it does not fit.
long EnvironmentNumber(const char *name, long max)
{
    const char *text = std::getenv(name);
    if (text == nullptr)
        return 0;
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    if (errno == ERANGE || value < 0 || value > max) {
        QEL_SetError("%s=%s is out of range (0 to %d)", name, text, static_cast<int>(max));
        return -1;
    }
    return value;
}

uint16_t SamplesForRate(int freq)
{
    const long n = static_cast<long>(freq / 1000) * 46;
    long samples = 1;
    while (samples < n && samples < 0x8000)
        samples <<= 1;
    return static_cast<uint16_t>(samples);
}

int FailAndStop()
{
    QEL_CloseAudio();
    return -1;
}

} // namespace

extern "C" QEL_EXPORT int QEL_OpenAudio(QEL_AudioSpec *desired, QEL_AudioSpec *obtained)
{
    if (qel::audio::CurrentDevice() == nullptr) {
        if (QEL_InitSubSystem(QEL_INIT_AUDIO) < 0)
            return -1;
        if (qel::audio::CurrentDevice() == nullptr) {
            // Also when the subsystem was already running without a device.
            QEL_SetError("No available audio device");
            return -1;
        }
    }
    QEL_AudioDevice *device = qel::audio::CurrentDevice();
    if (device->opened) {
        QEL_SetError("Audio device is already opened");
        return -1;
    }

    if (desired->freq == 0) {
        const long freq = EnvironmentNumber("QEL_AUDIO_FREQUENCY", INT32_MAX);
        if (freq < 0)
            return -1;
        desired->freq = freq ? static_cast<int>(freq) : 22050;
    }
    if (desired->format == 0) {
        const uint16_t format = QEL_AudioFormatFromText(std::getenv("QEL_AUDIO_FORMAT"));
        desired->format = format ? format : QEL_AUDIO_S16LSB;
    }
    if (desired->channels == 0) {
        const long channels = EnvironmentNumber("QEL_AUDIO_CHANNELS", UINT8_MAX);
        if (channels < 0)
            return -1;
        desired->channels = channels ? static_cast<uint8_t>(channels) : 2;
    }
    switch (desired->channels) {
    case 1:
    case 2:
    case 4:
    case 6:
        break;
    default:
        QEL_SetError("1 (mono) and 2 (stereo) channels supported");
        return -1;
    }
    if (desired->samples == 0) {
        const long samples = EnvironmentNumber("QEL_AUDIO_SAMPLES", UINT16_MAX);
        if (samples < 0)
            return -1;
        desired->samples = static_cast<uint16_t>(samples);
    }
    if (desired->samples == 0)
        desired->samples = SamplesForRate(desired->freq);
    if (desired->callback == nullptr) {
        QEL_SetError("QEL_OpenAudio() passed a NULL callback");
        return -1;
    }

    device->mixer_lock = QEL_CreateMutex();
    if (device->mixer_lock == nullptr) {
        FailAndStop();
        QEL_SetError("Couldn't create mixer lock");
        return -1;
    }

    QEL_FillSpecSizes(desired);
    device->spec = *desired;
    device->converter.needed = 0;
    device->enabled = 1;
    device->paused = 1;

    device->opened = device->Open(device, &device->spec) + 1;
    if (device->opened == 0)
        return FailAndStop();

    if (device->spec.samples != desired->samples) {
        desired->samples = device->spec.samples;
        QEL_FillSpecSizes(desired);
    }

    device->fake_stream = static_cast<uint8_t *>(std::malloc(device->spec.size ? device->spec.size : 1));
    if (device->fake_stream == nullptr) {
        FailAndStop();
        QEL_Error(QEL_ERR_NOMEM);
        return -1;
    }

    if (obtained != nullptr) {
        *obtained = device->spec;
    } else if (desired->freq != device->spec.freq || desired->format != device->spec.format ||
               desired->channels != device->spec.channels) {
        QEL_AudioCVT &cvt = device->converter;
        if (QEL_BuildAudioCVT(&cvt, desired->format, desired->channels, desired->freq, device->spec.format,
                              device->spec.channels, device->spec.freq) < 0)
            return FailAndStop();
        if (cvt.needed) {
            // The small bias keeps a ratio such as 1/3 from cutting a whole
            // number of bytes one short.
            cvt.len = static_cast<int>(device->spec.size / cvt.len_ratio + 1e-6);
            cvt.buf = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(cvt.len) * cvt.len_mult + 1));
            if (cvt.buf == nullptr) {
                FailAndStop();
                QEL_Error(QEL_ERR_NOMEM);
                return -1;
            }
        }
    }

    if (device->opened == 1) {
        device->thread = QEL_CreateThread(QEL_AudioThreadMain, device, _beginthread, _endthread);
        if (device->thread == nullptr) {
            FailAndStop();
            QEL_SetError("Couldn't create audio thread");
            return -1;
        }
    }
    return 0;
}

namespace qel::audio {

void ShutDownDevice(QEL_AudioDevice *device)
{
    device->enabled = 0;
    if (device->thread != nullptr) {
        QEL_WaitThread(device->thread, nullptr);
        device->thread = nullptr;
    }
    if (device->mixer_lock != nullptr) {
        QEL_DestroyMutex(device->mixer_lock);
        device->mixer_lock = nullptr;
    }
    std::free(device->fake_stream);
    device->fake_stream = nullptr;
    if (device->converter.needed) {
        std::free(device->converter.buf);
        device->converter.buf = nullptr;
        device->converter.needed = 0;
    }
    if (device->opened) {
        device->Close(device);
        device->opened = 0;
    }
}

} // namespace qel::audio

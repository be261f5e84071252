/*
 * audio_thread.cpp - the audio thread: buffer after buffer it fills silence,
 * lets the application's callback mix into it under the mixer lock (unless
 * paused), converts to the device's format and hands the result to the
 * driver; and the mixer lock that QEL_LockAudio takes.
 *
 * Depends on audio_device.h, the converter and qel12's threads and delay.
 */
#include <cstring>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_internal.h"
#include "qel_audio.h"
#include "qel_timer.h"
#include "qel_thread.h"

namespace {

// The buffer to fill: the driver's, or the fake stream when it has none.
uint8_t *DeviceBuffer(QEL_AudioDevice *device)
{
    uint8_t *stream = device->GetBuffer ? device->GetBuffer(device) : nullptr;
    return stream != nullptr ? stream : device->fake_stream;
}

} // namespace

int QEL_AudioThreadMain(void *arg)
{
    auto *device = static_cast<QEL_AudioDevice *>(arg);
    if (device->ThreadInit)
        device->ThreadInit(device);
    device->threadid = QEL_ThreadID();

    const auto callback = device->spec.callback;
    void *const userdata = device->spec.userdata;
    QEL_AudioCVT &cvt = device->converter;
    const bool converting = cvt.needed != 0;
    const uint8_t silence = converting ? (cvt.src_format == QEL_AUDIO_U8 ? 0x80 : 0x00) : device->spec.silence;
    const int length = converting ? cvt.len : static_cast<int>(device->spec.size);
    const uint32_t device_size = device->spec.size;

    while (device->enabled) {
        uint8_t *stream = converting ? cvt.buf : DeviceBuffer(device);
        std::memset(stream, silence, static_cast<size_t>(length));
        if (!device->paused) {
            QEL_mutexP(device->mixer_lock);
            callback(userdata, stream, length);
            QEL_mutexV(device->mixer_lock);
        }
        if (converting) {
            QEL_ConvertAudio(&cvt);
            stream = DeviceBuffer(device);
            // Exactly the device's buffer: what the conversion left short is
            // the device's silence.
            const uint32_t converted = cvt.len_cvt > 0 ? static_cast<uint32_t>(cvt.len_cvt) : 0;
            const uint32_t n = converted < device_size ? converted : device_size;
            std::memcpy(stream, cvt.buf, n);
            std::memset(stream + n, device->spec.silence, device_size - n);
        }
        if (stream != device->fake_stream) {
            device->PlayBuffer(device);
            device->WaitBuffer(device);
        } else {
            QEL_Delay(static_cast<uint32_t>(static_cast<uint64_t>(device->spec.samples) * 1000 /
                                            static_cast<uint32_t>(device->spec.freq > 0 ? device->spec.freq : 1)));
        }
    }
    if (device->Drain)
        device->Drain(device);
    return 0;
}

void QEL_LockMixer(QEL_AudioDevice *device)
{
    if (device->thread != nullptr && QEL_ThreadID() == device->threadid)
        return;
    if (device->mixer_lock != nullptr)
        QEL_mutexP(device->mixer_lock);
}

void QEL_UnlockMixer(QEL_AudioDevice *device)
{
    if (device->thread != nullptr && QEL_ThreadID() == device->threadid)
        return;
    if (device->mixer_lock != nullptr)
        QEL_mutexV(device->mixer_lock);
}

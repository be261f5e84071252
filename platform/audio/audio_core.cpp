/*
 * audio_core.cpp - the audio subsystem's current device: choosing a driver
 * at start, freeing it at stop, and the small exported queries and switches
 * (driver name, status, pause, lock, close).
 *
 * Depends on audio_device.h and the library start-up.  Opening the device and
 * the audio thread are in audio_open.cpp and audio_thread.cpp.
 */
#include <cctype>
#include <cstring>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_internal.h"
#include "platform/core/subsystems.h"
#include "qel_error.h"
#include "qel_main.h"

namespace {

QEL_AudioDevice *current_device = nullptr;

const QEL_AudioBootstrap *const kBootstrap[] = {
    &QEL_DiskBootstrap,
    &QEL_DartBootstrap,
};

} // namespace

namespace qel::audio {

QEL_AudioDevice *CurrentDevice() { return current_device; }

void SetCurrentDeviceForTest(QEL_AudioDevice *device) { current_device = device; }

bool SameDriverName(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

} // namespace qel::audio

extern "C" QEL_EXPORT int QEL_AudioInit(const char *driver_name)
{
    if (current_device != nullptr)
        QEL_AudioQuit();

    QEL_AudioDevice *device = nullptr;
    const QEL_AudioBootstrap *chosen = nullptr;
    if (driver_name != nullptr) {
        // The first entry whose name matches decides, even when it cannot
        // make a device.
        for (const QEL_AudioBootstrap *entry : kBootstrap) {
            if (qel::audio::SameDriverName(entry->name, driver_name) && entry->available()) {
                chosen = entry;
                device = entry->create(0);
                break;
            }
        }
    } else {
        for (const QEL_AudioBootstrap *entry : kBootstrap) {
            if (entry->available()) {
                device = entry->create(0);
                if (device != nullptr) {
                    chosen = entry;
                    break;
                }
            }
        }
    }
    if (device == nullptr) {
        QEL_SetError("No available audio device");
        return 0;
    }
    device->name = chosen->name;
    if (device->Lock == nullptr && device->Unlock == nullptr) {
        device->Lock = QEL_LockMixer;
        device->Unlock = QEL_UnlockMixer;
    }
    current_device = device;
    return 0;
}

extern "C" QEL_EXPORT void QEL_AudioQuit(void)
{
    QEL_AudioDevice *device = current_device;
    if (device == nullptr)
        return;
    qel::audio::ShutDownDevice(device);
    current_device = nullptr;
    device->Free(device);
}

extern "C" QEL_EXPORT char *QEL_AudioDriverName(char *buf, int maxlen)
{
    if (current_device == nullptr || buf == nullptr || maxlen <= 0)
        return nullptr;
    std::strncpy(buf, current_device->name, static_cast<size_t>(maxlen - 1));
    buf[maxlen - 1] = '\0';
    return buf;
}

extern "C" QEL_EXPORT int QEL_GetAudioStatus(void)
{
    QEL_AudioDevice *device = current_device;
    if (device == nullptr || !device->enabled)
        return QEL_AUDIO_STOPPED;
    return device->paused ? QEL_AUDIO_PAUSED : QEL_AUDIO_PLAYING;
}

extern "C" QEL_EXPORT void QEL_PauseAudio(int pause_on)
{
    if (current_device != nullptr)
        current_device->paused = pause_on;
}

extern "C" QEL_EXPORT void QEL_LockAudio(void)
{
    if (current_device != nullptr && current_device->Lock != nullptr)
        current_device->Lock(current_device);
}

extern "C" QEL_EXPORT void QEL_UnlockAudio(void)
{
    if (current_device != nullptr && current_device->Unlock != nullptr)
        current_device->Unlock(current_device);
}

extern "C" QEL_EXPORT void QEL_CloseAudio(void)
{
    QEL_QuitSubSystem(QEL_INIT_AUDIO);
    // A device made by a direct QEL_AudioInit is not known to the start-up's
    // bookkeeping; it is closed all the same.
    if (current_device != nullptr)
        QEL_AudioQuit();
}

extern "C" void QEL_AudioCaptionChanged(const char *caption)
{
    if (current_device != nullptr && current_device->SetCaption != nullptr)
        current_device->SetCaption(current_device, caption);
}

/*
 * disk_audio.cpp - the disk writer: an audio driver that appends every
 * buffer the audio thread fills to a raw file (QEL_DISKAUDIOFILE, default
 * "qelaudio.raw"), waiting QEL_DISKAUDIODELAY milliseconds (default 150)
 * between buffers in place of the time the sound would take to play.
 *
 * Depends on audio_device.h, the byte streams and QEL_Delay.  Takes every
 * spec as it is, so the file holds the application's own format, with no
 * header.  Chosen only when QEL_AUDIODRIVER is exactly "disk".
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/audio/audio_device.h"
#include "qel_error.h"
#include "qel_rwops.h"
#include "qel_timer.h"

namespace {

constexpr const char *kDefaultFile = "qelaudio.raw";
constexpr int kDefaultDelay = 150;

struct QEL_DiskData {
    QEL_RWops *output = nullptr;
    uint8_t *mixbuf = nullptr;
    uint32_t mixlen = 0;
    int write_delay = 0;
};

QEL_DiskData *Data(QEL_AudioDevice *device) { return static_cast<QEL_DiskData *>(device->hidden); }

const char *QEL_DiskOutputName()
{
    const char *name = std::getenv("QEL_DISKAUDIOFILE");
    return name != nullptr ? name : kDefaultFile;
}

int QEL_DiskDelay()
{
    const char *text = std::getenv("QEL_DISKAUDIODELAY");
    if (text == nullptr)
        return kDefaultDelay;
    const int delay = std::atoi(text);
    return delay > 0 ? delay : 0;
}

int QEL_DiskAvailable()
{
    const char *driver = std::getenv("QEL_AUDIODRIVER");
    return driver != nullptr && std::strcmp(driver, "disk") == 0;
}

void QEL_DiskClose(QEL_AudioDevice *device)
{
    QEL_DiskData *data = Data(device);
    std::free(data->mixbuf);
    data->mixbuf = nullptr;
    if (data->output != nullptr) {
        data->output->close(data->output);
        data->output = nullptr;
    }
}

int QEL_DiskOpen(QEL_AudioDevice *device, QEL_AudioSpec *spec)
{
    QEL_DiskData *data = Data(device);
    const char *name = QEL_DiskOutputName();
    data->output = QEL_RWFromFile(name, "wb");
    if (data->output == nullptr)
        return -1;
    std::fprintf(stderr, "WARNING: You are using the QEL disk writer audio driver!\n Writing to file [%s].\n", name);
    data->mixlen = spec->size;
    data->mixbuf = static_cast<uint8_t *>(std::malloc(spec->size ? spec->size : 1));
    if (data->mixbuf == nullptr) {
        // Nothing else will close the file: the core calls Close only for
        // a device that opened.
        QEL_DiskClose(device);
        return -1;
    }
    std::memset(data->mixbuf, spec->silence, spec->size);
    return 0;
}

uint8_t *QEL_DiskBuffer(QEL_AudioDevice *device) { return Data(device)->mixbuf; }

void QEL_DiskWrite(QEL_AudioDevice *device)
{
    QEL_DiskData *data = Data(device);
    const int written = data->output->write(data->output, data->mixbuf, 1, static_cast<int>(data->mixlen));
    if (written != static_cast<int>(data->mixlen))
        device->enabled = 0;
}

void QEL_DiskWait(QEL_AudioDevice *device) { QEL_Delay(static_cast<uint32_t>(Data(device)->write_delay)); }

void QEL_DiskFree(QEL_AudioDevice *device)
{
    delete Data(device);
    delete device;
}

QEL_AudioDevice *QEL_DiskCreate(int)
{
    auto *device = new (std::nothrow) QEL_AudioDevice{};
    auto *data = new (std::nothrow) QEL_DiskData{};
    if (device == nullptr || data == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        delete device;
        delete data;
        return nullptr;
    }
    data->write_delay = QEL_DiskDelay();
    device->hidden = data;
    device->Open = QEL_DiskOpen;
    device->WaitBuffer = QEL_DiskWait;
    device->PlayBuffer = QEL_DiskWrite;
    device->GetBuffer = QEL_DiskBuffer;
    device->Close = QEL_DiskClose;
    device->Free = QEL_DiskFree;
    return device;
}

} // namespace

const QEL_AudioBootstrap QEL_DiskBootstrap = {"disk", "direct-to-disk audio", QEL_DiskAvailable, QEL_DiskCreate};

/*
 * dart_audio.cpp - the DART driver: the multimedia system's amplifier-mixer
 * opened through MCI in unsigned 8-bit or signed 16-bit PCM, four device
 * buffers that the audio thread fills in turn, and the mixer's completion
 * routine (on the mixer's own thread) that gives them back.
 *
 * Depends on audio_device.h, os2/mci.h and the Control Program's semaphores.
 * The number and size of buffers are what the mixer returns (at most four
 * are used), and the device's QEL_AudioSpec is told the size, so that the
 * audio thread fills exactly the buffer it is handed.
 */
#include <cstring>
#include <new>

#include "os2/dos_semaphores.h"
#include "os2/dos_timers.h"
#include "os2/mci.h"
#include "os2/os2_errors.h"
#include "platform/audio/audio_device.h"
#include "qel_error.h"

namespace {

// Runs sound output as a ring of mixer buffers shared by two threads under one mutex. The audio
// thread takes the buffer at `next`, fills it, queues it and waits until fewer than all are
// queued; the completion routine lowers `queued` and posts the event that ends the wait. Opening
// acquires semaphores, device, mixer setup and buffer memory in that order. Closing tests a marker
// for each of them and undoes what was reached, so it also serves as the failure path of an open.
constexpr ULONG kBuffers = 4;
// How long the audio thread sleeps at most before it looks again whether the
// device is still enabled, so that a stalled mixer cannot hold up a close.
constexpr ULONG kFreeBufferWaitMs = 250;
// Bounds one wait, not the whole drain: with four buffers queued, each finishing just in time, the
// drain can last nearly four seconds.
constexpr ULONG kDrainWaitMs = 1000;

// The initial values double as "not held" markers for the close: device_id -1, lock 0, buffers
// null and mix_setup.ulBitsPerSample 0. The mixer's buffer records carry this struct's address, so
// it must outlive them.
struct QEL_DartData {
    MCI_MIXSETUP_PARMS mix_setup{};
    MCI_BUFFER_PARMS buffer_parms{};
    MCI_MIX_BUFFER *buffers = nullptr;
    ULONG num_buffers = 0;   // what the mixer gave, at most kBuffers
    HMTX lock = 0;
    int device_id = -1;
    int next = 0;
    // Buffers the mixer holds, from 0 to num_buffers. Both threads change it, so it is touched
    // under the lock once playback runs.
    int queued = 0;
    bool last_write_failed = false;
    ULONG buffer_ms = 0;     // how long one buffer plays
    HEV event = 0;
};

QEL_DartData *Data(QEL_AudioDevice *device) { return static_cast<QEL_DartData *>(device->hidden); }

USHORT DeviceId(const QEL_DartData *data) { return static_cast<USHORT>(data->device_id); }

bool Failed(ULONG rc) { return rc != 0; }

// Forcing the last byte to zero keeps the %s below within the 128 bytes, even if the message fills
// them.
void QEL_DartReportMciError(const char *what, ULONG rc)
{
    char text[128];
    mciGetErrorString(rc, text, sizeof text);
    text[sizeof text - 1] = '\0';
    QEL_SetError("[%s] %s", what, text);
}

LONG APIENTRY QEL_DartBufferEvent(ULONG, PMCI_MIX_BUFFER buffer, ULONG flags)
{
    if (flags != MIX_WRITE_COMPLETE || buffer == nullptr)
        return 0;
    auto *data = reinterpret_cast<QEL_DartData *>(buffer->ulUserParm);
    if (DosRequestMutexSem(data->lock, SEM_INDEFINITE_WAIT) != 0)
        return 1;
    // Count and post happen under the lock, so a waiter that has just seen a full ring and reset
    // the event cannot miss this completion.
    if (data->queued > 0)
        --data->queued;
    DosPostEventSem(data->event);
    DosReleaseMutexSem(data->lock);
    return 1;
}

// Each attempt starts from a cleared record, so a retry inherits nothing from a refused one. On
// success the record holds the write entry point and handle used for queueing.
ULONG QEL_DartSetupMixer(QEL_DartData *data, ULONG bits, ULONG rate, ULONG channels)
{
    MCI_MIXSETUP_PARMS &setup = data->mix_setup;
    setup = MCI_MIXSETUP_PARMS{};
    setup.ulBitsPerSample = bits;
    setup.ulFormatTag = MCI_WAVE_FORMAT_PCM;
    setup.ulSamplesPerSec = rate;
    setup.ulChannels = channels;
    setup.ulFormatMode = MCI_PLAY_MODE;
    setup.ulDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
    setup.pmixEvent = QEL_DartBufferEvent;
    const ULONG rc = mciSendCommand(DeviceId(data), MCI_MIXSETUP, MCI_WAIT | MCI_MIXSETUP_INIT, &setup, 0);
    // Zero bits tells the close that there is no mixer setup to undo.
    if (Failed(rc))
        setup.ulBitsPerSample = 0;
    return rc;
}

// Playback stops before the buffers go, and the device id is closed after the commands that need
// it. Each step resets its marker, so a second call, as from QEL_DartFree, finds nothing left to
// release.
void QEL_DartClose(QEL_AudioDevice *device)
{
    QEL_DartData *data = Data(device);
    MCI_GENERIC_PARMS generic{};
    if (data->device_id != -1) {
        mciSendCommand(DeviceId(data), MCI_STOP, MCI_WAIT, &generic, 0);
        mciSendCommand(DeviceId(data), MCI_RELEASEDEVICE, MCI_RETURN_RESOURCE, &generic, 0);
    }
    if (data->buffers != nullptr) {
        mciSendCommand(DeviceId(data), MCI_BUFFER, MCI_WAIT | MCI_DEALLOCATE_MEMORY, &data->buffer_parms, 0);
        delete[] data->buffers;
        data->buffers = nullptr;
    }
    if (data->mix_setup.ulBitsPerSample != 0) {
        mciSendCommand(DeviceId(data), MCI_MIXSETUP, MCI_WAIT | MCI_MIXSETUP_DEINIT, &data->mix_setup, 0);
        data->mix_setup.ulBitsPerSample = 0;
    }
    if (data->device_id != -1) {
        mciSendCommand(DeviceId(data), MCI_CLOSE, MCI_WAIT, &generic, 0);
        data->device_id = -1;
    }
    // The lock stands for both semaphores: a failed open step leaves either both or neither.
    if (data->lock != 0) {
        DosCloseEventSem(data->event);
        DosCloseMutexSem(data->lock);
        data->event = 0;
        data->lock = 0;
    }
    data->next = 0;
    data->queued = 0;
}

int Fail(QEL_AudioDevice *device)
{
    QEL_DartClose(device);
    return -1;
}

int QEL_DartOpen(QEL_AudioDevice *device, QEL_AudioSpec *spec)
{
    QEL_DartData *data = Data(device);
    uint16_t format = QEL_BeginFormatSearch(spec->format);
    // Walks the format choices until one the mixer setup takes turns up; 0 means the choices ran
    // out.
    while (format != 0 && format != QEL_AUDIO_U8 && format != QEL_AUDIO_S16LSB)
        format = QEL_NextFormatChoice();
    if (format == 0) {
        QEL_SetError("Unsupported audio format");
        return -1;
    }
    spec->format = format;

    APIRET rc = DosCreateMutexSem(nullptr, &data->lock, 0, FALSE);
    if (rc != 0) {
        data->lock = 0;
        QEL_SetError("DosCreateMutexSem(), rc = %u", rc);
        return -1;
    }
    rc = DosCreateEventSem(nullptr, &data->event, 0, FALSE);
    if (rc != 0) {
        QEL_SetError("DosCreateEventSem(), rc = %u", rc);
        // The mutex is closed here because a zero lock makes the close skip both semaphores.
        DosCloseMutexSem(data->lock);
        data->lock = 0;
        data->event = 0;
        return Fail(device);
    }

    MCI_AMP_OPEN_PARMS open{};
    // With MCI_OPEN_TYPE_ID this field carries a numeric device type, not a pointer to a name.
    open.pszDeviceType = reinterpret_cast<PSZ>(static_cast<uintptr_t>(MCI_DEVTYPE_AUDIO_AMPMIX));
    open.usDeviceID = 0;
    ULONG mci = mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE_ID, &open, 0);
    if (Failed(mci)) {
        QEL_DartReportMciError("MCI_OPEN", mci);
        return Fail(device);
    }
    data->device_id = open.usDeviceID;

    const ULONG bits = spec->format & 0xFF;
    mci = QEL_DartSetupMixer(data, bits, static_cast<ULONG>(spec->freq), spec->channels);
    // A request for 96000 Hz and 6 channels is tried as 96000/6, 44100/6, 96000/2 and 44100/2,
    // stopping at the first the mixer accepts.
    if (Failed(mci) && spec->freq > 44100) {
        mci = QEL_DartSetupMixer(data, bits, 44100, spec->channels);
        if (Failed(mci) && spec->channels > 2) {
            mci = QEL_DartSetupMixer(data, bits, static_cast<ULONG>(spec->freq), 2);
            if (Failed(mci))
                mci = QEL_DartSetupMixer(data, bits, 44100, 2);
        }
    }
    if (Failed(mci)) {
        QEL_DartReportMciError("MCI_MIXSETUP, MCI_MIXSETUP_INIT", mci);
        data->mix_setup.ulBitsPerSample = 0;
        return Fail(device);
    }
    // The sizes must be recomputed from the accepted rate and channels before spec->size is used
    // to ask for buffers.
    spec->freq = static_cast<int>(data->mix_setup.ulSamplesPerSec);
    spec->channels = static_cast<uint8_t>(data->mix_setup.ulChannels);
    QEL_FillSpecSizes(spec);

    data->buffers = new (std::nothrow) MCI_MIX_BUFFER[kBuffers]();
    if (data->buffers == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        return Fail(device);
    }
    MCI_BUFFER_PARMS &parms = data->buffer_parms;
    parms = MCI_BUFFER_PARMS{};
    parms.ulStructLength = sizeof parms;
    parms.ulNumBuffers = kBuffers;
    parms.ulBufferSize = spec->size;
    parms.pBufList = data->buffers;
    mci = mciSendCommand(DeviceId(data), MCI_BUFFER, MCI_WAIT | MCI_ALLOCATE_MEMORY, &parms, 0);
    // Zero buffers would later make the ring's modulo divide by zero, so an empty grant counts as
    // a failure.
    if (Failed(mci) || parms.ulNumBuffers == 0 || parms.ulBufferSize == 0) {
        if (Failed(mci))
            QEL_DartReportMciError("MCI_BUFFER", mci);
        else
            QEL_SetError("[%s] %s", "MCI_BUFFER", "no buffer memory was returned");
        delete[] data->buffers;
        data->buffers = nullptr;
        return Fail(device);
    }
    // The mixer fills at most the records we asked for.
    data->num_buffers = parms.ulNumBuffers < kBuffers ? parms.ulNumBuffers : kBuffers;
    // For 16-bit stereo a frame is 2 * 2 = 4 bytes, so a 4096-byte buffer holds 1024 samples and
    // at 44100 Hz plays for 23 ms, rounded down.
    const uint32_t frame = static_cast<uint32_t>((spec->format & 0xFF) / 8) * spec->channels;
    spec->size = parms.ulBufferSize;
    spec->samples = static_cast<uint16_t>(spec->size / frame);
    data->buffer_ms = static_cast<ULONG>(static_cast<uint64_t>(spec->samples) * 1000 / static_cast<uint32_t>(spec->freq));

    for (ULONG i = 0; i < data->num_buffers; ++i) {
        MCI_MIX_BUFFER &b = data->buffers[i];
        b.ulFlags = 0;
        b.ulBufferLength = parms.ulBufferSize;
        // The completion routine is handed just the buffer record; this is how it finds the lock
        // and the count.
        b.ulUserParm = reinterpret_cast<uintptr_t>(data);
        std::memset(b.pBuffer, spec->silence, parms.ulBufferSize);
    }

    MCI_GENERIC_PARMS generic{};
    mci = mciSendCommand(DeviceId(data), MCI_ACQUIREDEVICE, MCI_EXCLUSIVE_INSTANCE, &generic, 0);
    if (Failed(mci))
        QEL_DartReportMciError("MCI_ACQUIREDEVICE", mci);
    data->next = 0;
    data->queued = 0;
    return 0;
}

// Null means that the mixer holds every buffer; the audio thread then fills its fake stream and
// sleeps instead. `next` does not move here, so the buffer stays the audio thread's after the lock
// is released, until it is queued.
uint8_t *QEL_DartNextBuffer(QEL_AudioDevice *device)
{
    QEL_DartData *data = Data(device);
    if (DosRequestMutexSem(data->lock, SEM_INDEFINITE_WAIT) != 0)
        return nullptr;
    uint8_t *buffer = nullptr;
    if (static_cast<ULONG>(data->queued) < data->num_buffers)
        buffer = static_cast<uint8_t *>(data->buffers[data->next].pBuffer);
    DosReleaseMutexSem(data->lock);
    return buffer;
}

void QEL_DartQueueBuffer(QEL_AudioDevice *device)
{
    QEL_DartData *data = Data(device);
    if (DosRequestMutexSem(data->lock, SEM_INDEFINITE_WAIT) != 0)
        return;
    // The lock spans the write and the count. Otherwise a quick completion could find `queued`
    // still 0, lower nothing, and leave the count one too high.
    const ULONG rc = data->mix_setup.pmixWrite(data->mix_setup.ulMixHandle, &data->buffers[data->next], 1);
    data->last_write_failed = Failed(rc);
    if (Failed(rc)) {
        // The buffer stays ours: it is filled again on the next pass.
        QEL_DartReportMciError("pmixWrite()", rc);
    } else {
        // With four buffers, index 3 is followed by (3 + 1) % 4 = 0.
        data->next = static_cast<int>((static_cast<ULONG>(data->next) + 1) % data->num_buffers);
        ++data->queued;
    }
    DosReleaseMutexSem(data->lock);
}

void QEL_DartWaitFreeBuffer(QEL_AudioDevice *device)
{
    QEL_DartData *data = Data(device);
    if (DosRequestMutexSem(data->lock, SEM_INDEFINITE_WAIT) != 0)
        return;
    if (data->last_write_failed) {
        // A mixer that refuses buffers must not make the audio thread spin.
        DosReleaseMutexSem(data->lock);
        // buffer_ms is 0 for a buffer shorter than a millisecond; the sleep is then 1 ms.
        DosSleep(data->buffer_ms ? data->buffer_ms : 1);
        return;
    }
    // A timeout is no error: the loop takes the lock again and rechecks both conditions, which is
    // how a cleared `enabled` gets noticed.
    while (static_cast<ULONG>(data->queued) == data->num_buffers && device->enabled) {
        ULONG count = 0;
        // The reset comes before the lock is released; done later, it could wipe out a completion
        // posted in between.
        DosResetEventSem(data->event, &count);
        DosReleaseMutexSem(data->lock);
        const APIRET rc = DosWaitEventSem(data->event, kFreeBufferWaitMs);
        if (rc != 0 && rc != ERROR_TIMEOUT)
            return;
        if (DosRequestMutexSem(data->lock, SEM_INDEFINITE_WAIT) != 0)
            return;
    }
    DosReleaseMutexSem(data->lock);
}

// Called by the audio thread after its loop ends, to let queued sound play out. One pass waits for
// at least one completion, so num_buffers passes suffice; a wait that times out or fails ends the
// drain, with the lock already released.
void QEL_DartDrain(QEL_AudioDevice *device)
{
    QEL_DartData *data = Data(device);
    if (DosRequestMutexSem(data->lock, SEM_INDEFINITE_WAIT) != 0)
        return;
    for (ULONG i = 0; i < data->num_buffers && data->queued > 0; ++i) {
        ULONG count = 0;
        DosResetEventSem(data->event, &count);
        DosReleaseMutexSem(data->lock);
        if (DosWaitEventSem(data->event, kDrainWaitMs) != 0)
            return;
        if (DosRequestMutexSem(data->lock, SEM_INDEFINITE_WAIT) != 0)
            return;
    }
    DosReleaseMutexSem(data->lock);
}

// The close comes first because it reads the data and ends the mixer's use of it.
void QEL_DartFree(QEL_AudioDevice *device)
{
    QEL_DartClose(device);
    delete Data(device);
    delete device;
}

// Nothing is probed here; a missing amplifier-mixer shows up when the open fails.
int QEL_DartAvailable() { return 1; }

// Allocates and wires up the entry points without touching MCI; the device itself is acquired in
// QEL_DartOpen. The device number is ignored.
QEL_AudioDevice *QEL_DartCreate(int)
{
    auto *data = new (std::nothrow) QEL_DartData{};
    if (data == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    data->device_id = -1;
    auto *device = new (std::nothrow) QEL_AudioDevice{};
    if (device == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        delete data;
        return nullptr;
    }
    device->hidden = data;
    device->Open = QEL_DartOpen;
    device->WaitBuffer = QEL_DartWaitFreeBuffer;
    device->PlayBuffer = QEL_DartQueueBuffer;
    device->GetBuffer = QEL_DartNextBuffer;
    device->Drain = QEL_DartDrain;
    device->Close = QEL_DartClose;
    device->Free = QEL_DartFree;
    return device;
}

} // namespace

const QEL_AudioBootstrap QEL_DartBootstrap = {"DART", "OS/2 DART", QEL_DartAvailable, QEL_DartCreate};

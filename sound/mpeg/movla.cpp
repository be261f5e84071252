// The flat player interface: handles over player objects, each function a
// thin forwarder to the player.
#include "sound/mpeg/movla.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sound/mpeg/mpeg_player.h"

namespace {

// Copies out the byte at the lowest address of a 32-bit 1. A little-endian machine stores 01 00 00
// 00, so the result is true; a big-endian one stores 00 00 00 01, giving false. Going through
// memcpy keeps the access free of alignment and aliasing trouble.
bool LeastSignificantByteFirst()
{
    const uint32_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

const char kByteOrderBanner[] =
    "\n\n*************************************************************\n"
    " MOVLA ERROR: QEL is wrong about this platform's byte order!\n"
    "   You need to fix your QEL install before MOVLA can work!\n"
    "*************************************************************\n\n\n";

// Shared by the four open functions. Args are deduced from what each one passes, so the argument
// types alone select the MPEG constructor; changing a type in a caller can select a different one.
template <typename... Args>
MOVLA_Handle *Open(MOVLA_StreamInfo *info, Args... args)
{
    // Tested before anything is allocated, so this return has nothing to free. It also leaves info
    // untouched, unlike the later path, which clears it.
    if (!LeastSignificantByteFirst()) {
        std::fputs(kByteOrderBanner, stderr);
        return nullptr;
    }
    auto *handle = new (std::nothrow) MOVLA_Handle{nullptr};
    if (!handle)
        return nullptr;
    // When this allocation yields null the handle is still returned, with mpeg null. The other
    // functions accept such a handle, and the caller must still pass it to MOVLA_Close.
    handle->mpeg = new (std::nothrow) MPEG(args...);
    MOVLA_QueryInfo(handle, info);
    return handle;
}

// Folds a null handle and a handle without a player into one null result, so callers need a single
// test before forwarding.
MPEG *PlayerOf(MOVLA_Handle *handle) { return handle ? handle->mpeg : nullptr; }

} // namespace

MOVLA_Handle *MOVLA_OpenFile(const char *file, MOVLA_StreamInfo *info, int use_audio_device)
{
    return Open(info, file, use_audio_device != 0);
}

MOVLA_Handle *MOVLA_OpenDescriptor(int descriptor, MOVLA_StreamInfo *info, int use_audio_device)
{
    return Open(info, descriptor, use_audio_device != 0);
}

MOVLA_Handle *MOVLA_OpenMemory(const void *data, int size, MOVLA_StreamInfo *info, int use_audio_device)
{
    return Open(info, data, size, use_audio_device != 0);
}

MOVLA_Handle *MOVLA_OpenRW(QEL_RWops *source, MOVLA_StreamInfo *info, int use_audio_device)
{
    return Open(info, source, use_audio_device != 0);
}

void MOVLA_QueryInfo(MOVLA_Handle *handle, MOVLA_StreamInfo *info)
{
    if (!info)
        return;
    // Cleared before the player is looked up, so whatever is not filled in below reads as 0 and
    // the description as an empty string, even for a null handle.
    std::memset(info, 0, sizeof *info);
    MPEG *mpeg = PlayerOf(handle);
    if (!mpeg)
        return;
    info->audioPresent = mpeg->HasAudioQueue();
    if (info->audioPresent) {
        MPEGaudioDetails audio{};
        // If the details cannot be had, audioPresent stays set while the frame number remains 0
        // and the description empty.
        if (mpeg->DescribeAudio(&audio)) {
            info->audioFrameNumber = audio.current_frame;
            // mpegversion counts from 0, hence the + 1: values 0, layer 3, 128, 44100 and mode 1
            // print "MPEG-1 Layer 3 128kbit/s 44100Hz stereo". Only mode 3 is mono; the other
            // modes all print as stereo. The text is cut to fit the array, terminator included.
            std::snprintf(info->audioDescription, sizeof info->audioDescription,
                          "MPEG-%d Layer %d %dkbit/s %dHz %s", audio.mpegversion + 1, audio.layer, audio.bitrate,
                          audio.frequency, audio.mode == 3 ? "mono" : "stereo");
        }
    }
    info->videoPresent = mpeg->HasVideoQueue();
    if (info->videoPresent) {
        MPEGvideoDetails video{};
        if (mpeg->DescribeVideo(&video)) {
            info->frameWidth = video.width;
            info->frameHeight = video.height;
            info->frameNumber = video.current_frame;
            info->frameRate = video.current_fps;
        }
    }
    // Byte and time positions come from the system part alone; without one these four fields stay
    // 0.
    if (mpeg->System()) {
        MPEGsystemDetails system{};
        mpeg->DescribeSystem(&system);
        info->byteLength = system.byteLength;
        info->bytePosition = system.bytePosition;
        info->timeLength = system.timeLength;
        info->timePosition = system.timePosition;
    }
}

void MOVLA_SetAudioOn(MOVLA_Handle *handle, int flag)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->SetAudioOn(flag != 0);
}

void MOVLA_SetVideoOn(MOVLA_Handle *handle, int flag)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->SetVideoOn(flag != 0);
}

void MOVLA_Close(MOVLA_Handle *handle)
{
    // Tests the handle itself instead of using PlayerOf, because a handle whose player is null
    // must still be freed; deleting the null player does nothing.
    if (!handle)
        return;
    delete handle->mpeg;
    delete handle;
}

int MOVLA_GetState(MOVLA_Handle *handle)
{
    MPEG *mpeg = PlayerOf(handle);
    if (!mpeg)
        return 0;
    // Playing takes precedence: an error text held while the state is 1 is not reported here, and
    // turns the answer into -1 only once the state differs.
    if (mpeg->GetState() == 1)
        return 1;
    return mpeg->ErrorText() ? -1 : 0;
}

void MOVLA_SetAudioVolume(MOVLA_Handle *handle, int volume)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->SetVolume(volume);
}

bool MOVLA_AttachDisplay(MOVLA_Handle *handle, QEL_Surface *surface, QEL_Mutex *mutex,
                         MOVLA_DisplayCallback callback)
{
    MPEG *mpeg = PlayerOf(handle);
    return mpeg && mpeg->AttachDisplay(surface, mutex, callback);
}

void MOVLA_SetLooping(MOVLA_Handle *handle, int flag)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->SetLooping(flag != 0);
}

// The factor multiplies the frame size that MOVLA_QueryInfo reports: 352 x 240 with factor 2
// requests 704 x 480.
void MOVLA_ScaleBy(MOVLA_Handle *handle, int factor)
{
    MPEG *mpeg = PlayerOf(handle);
    if (!mpeg || !mpeg->HasVideoQueue())
        return;
    MPEGvideoDetails video{};
    mpeg->DescribeVideo(&video);
    mpeg->ScaleDisplay(factor * video.width, factor * video.height);
}

void MOVLA_ScaleTo(MOVLA_Handle *handle, int width, int height)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->ScaleDisplay(width, height);
}

void MOVLA_PlaceDisplay(MOVLA_Handle *handle, int x, int y)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->PlaceDisplay(x, y);
}

void MOVLA_SetVisibleRegion(MOVLA_Handle *handle, int x, int y, int width, int height)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->SetVisibleRegion(x, y, width, height);
}

void MOVLA_Start(MOVLA_Handle *handle)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->Start();
}

void MOVLA_TogglePause(MOVLA_Handle *handle)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->TogglePause();
}

void MOVLA_Halt(MOVLA_Handle *handle)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->Halt();
}

void MOVLA_ReturnToStart(MOVLA_Handle *handle)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->ReturnToStart();
}

void MOVLA_SeekToByte(MOVLA_Handle *handle, int offset)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->SeekToByte(offset);
}

void MOVLA_SkipSeconds(MOVLA_Handle *handle, float seconds)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->SkipSeconds(seconds);
}

void MOVLA_RenderFrameNumber(MOVLA_Handle *handle, int frame)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->RenderFrameNumber(frame);
}

void MOVLA_RenderLastFrame(MOVLA_Handle *handle, QEL_Surface *surface, int x, int y)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->RenderLastFrame(surface, x, y);
}

MOVLA_Filter *MOVLA_SetVideoFilter(MOVLA_Handle *handle, MOVLA_Filter *filter)
{
    MPEG *mpeg = PlayerOf(handle);
    return mpeg ? mpeg->SetVideoFilter(filter) : nullptr;
}

int MOVLA_DecodeAudio(MOVLA_Handle *handle, uint8_t *buffer, int length)
{
    MPEG *mpeg = PlayerOf(handle);
    if (!mpeg || !mpeg->AudioPart() || length <= 0)
        return 0;
    // Whole sample frames only: a partial frame would shift every later
    // sample by a byte, or swap left and right.
    const int frame = mpeg->AudioFrameBytes();
    // Rounds down to a multiple of the frame size, which must not be 0. With 4-byte frames, 1023
    // becomes 1020, while 3 becomes 0 and returns below without touching the buffer.
    length -= length % frame;
    if (length == 0)
        return 0;
    return Play_MPEGaudio(mpeg->AudioPart(), buffer, length);
}

// The untyped pointer must be a MOVLA_Handle, not the player inside it, since the cast is
// unchecked.
int MOVLA_AudioDeviceCallback(void *handle, uint8_t *buffer, int length)
{
    return MOVLA_DecodeAudio(static_cast<MOVLA_Handle *>(handle), buffer, length);
}

bool MOVLA_GetWantedAudioSpec(MOVLA_Handle *handle, QEL_AudioSpec *spec)
{
    MPEG *mpeg = PlayerOf(handle);
    return mpeg && mpeg->GetWantedAudioSpec(spec);
}

void MOVLA_UseActualAudioSpec(MOVLA_Handle *handle, QEL_AudioSpec *spec)
{
    if (MPEG *mpeg = PlayerOf(handle))
        mpeg->UseActualAudioSpec(spec);
}

const char *MOVLA_GetErrorText(MOVLA_Handle *handle)
{
    MPEG *mpeg = PlayerOf(handle);
    // Without a player there is no object to hold a text, so a fixed string is returned. A null
    // result therefore means that a player exists and reports no error.
    if (!mpeg)
        return "NULL mpeg (unknown error)";
    return mpeg->ErrorText();
}

/*
 * movla.h - the MPEG player behind a handle and plain functions, for the
 * sound library's MPEG adapter.  Each function forwards to one operation of
 * the player object (mpeg_player.h); an operation addressed to a part that is
 * off or absent does nothing and answers 0, false or null.  Internal to the
 * sound library: nothing here is exported.
 *
 * Opening: every open function returns a handle, also when the player could
 * not be built (then MOVLA_GetErrorText tells why); null only on a machine
 * whose byte order the player's readers are not written for.  With
 * use_audio_device the audio part plays through the platform layer's audio
 * device by itself; otherwise the caller pulls PCM with MOVLA_DecodeAudio.
 * A handle is used by one thread at a time.
 */
#ifndef VANTU_MPEG_MOVLA_H
#define VANTU_MPEG_MOVLA_H

#include <cstdint>

#include "qel_audio.h"
#include "qel_rwops.h"
#include "qel_thread.h"
#include "qel_video.h"
#include "sound/mpeg/movla_types.h"

class MPEG;

struct MOVLA_Handle {
    MPEG *mpeg;
};

struct MOVLA_StreamInfo {
    int32_t audioPresent;
    int32_t videoPresent;
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t frameNumber;
    double frameRate;
    char audioDescription[80];
    int32_t audioFrameNumber;
    int32_t bytePosition;
    int32_t byteLength;
    double timePosition;
    double timeLength;
};

MOVLA_Handle *MOVLA_OpenFile(const char *file, MOVLA_StreamInfo *info, int use_audio_device);
// The descriptor stays the caller's.
MOVLA_Handle *MOVLA_OpenDescriptor(int descriptor, MOVLA_StreamInfo *info, int use_audio_device);
// The player plays a copy of the bytes.
MOVLA_Handle *MOVLA_OpenMemory(const void *data, int size, MOVLA_StreamInfo *info, int use_audio_device);
// The player closes the stream when it is closed.
MOVLA_Handle *MOVLA_OpenRW(QEL_RWops *source, MOVLA_StreamInfo *info, int use_audio_device);

void MOVLA_QueryInfo(MOVLA_Handle *handle, MOVLA_StreamInfo *info);
void MOVLA_SetAudioOn(MOVLA_Handle *handle, int flag);
void MOVLA_SetVideoOn(MOVLA_Handle *handle, int flag);
void MOVLA_Close(MOVLA_Handle *handle);
// 1 playing, 0 stopped, -1 stopped with an error text.
int MOVLA_GetState(MOVLA_Handle *handle);
void MOVLA_SetAudioVolume(MOVLA_Handle *handle, int volume);
bool MOVLA_AttachDisplay(MOVLA_Handle *handle, QEL_Surface *surface, QEL_Mutex *mutex,
                         MOVLA_DisplayCallback callback);
void MOVLA_SetLooping(MOVLA_Handle *handle, int flag);
void MOVLA_ScaleBy(MOVLA_Handle *handle, int factor);
void MOVLA_ScaleTo(MOVLA_Handle *handle, int width, int height);
void MOVLA_PlaceDisplay(MOVLA_Handle *handle, int x, int y);
void MOVLA_SetVisibleRegion(MOVLA_Handle *handle, int x, int y, int width, int height);
void MOVLA_Start(MOVLA_Handle *handle);
void MOVLA_TogglePause(MOVLA_Handle *handle);
void MOVLA_Halt(MOVLA_Handle *handle);
void MOVLA_ReturnToStart(MOVLA_Handle *handle);
void MOVLA_SeekToByte(MOVLA_Handle *handle, int offset);
void MOVLA_SkipSeconds(MOVLA_Handle *handle, float seconds);
void MOVLA_RenderFrameNumber(MOVLA_Handle *handle, int frame);
void MOVLA_RenderLastFrame(MOVLA_Handle *handle, QEL_Surface *surface, int x, int y);
MOVLA_Filter *MOVLA_SetVideoFilter(MOVLA_Handle *handle, MOVLA_Filter *filter);
// Mixes up to length bytes of PCM into the buffer, in whole sample frames;
// the bytes mixed.
int MOVLA_DecodeAudio(MOVLA_Handle *handle, uint8_t *buffer, int length);
// The same, in the shape of an audio device callback.
int MOVLA_AudioDeviceCallback(void *handle, uint8_t *buffer, int length);
bool MOVLA_GetWantedAudioSpec(MOVLA_Handle *handle, QEL_AudioSpec *spec);
void MOVLA_UseActualAudioSpec(MOVLA_Handle *handle, QEL_AudioSpec *spec);
// The player's error text, null when it holds none.
const char *MOVLA_GetErrorText(MOVLA_Handle *handle);

#endif

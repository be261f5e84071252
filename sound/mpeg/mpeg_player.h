/*
 * mpeg_player.h - MPEG, the player object: one MPEG-1 player over one byte
 * stream.  It owns the stream, the demultiplexer and one playback part per
 * stream it plays (the audio part for stream 0xC0, the video part for 0xE0),
 * switches them on and off, starts, halts, pauses, rewinds and seeks them
 * together, and keeps the player's error text.
 *
 * The player runs on the caller's thread and takes no lock of its own; each
 * part has its decode thread.  Before the demultiplexer seeks or its queues
 * are reset, the parts' decode threads are stopped and joined, so no reader
 * is ever left inside a packet that a reset frees.
 */
#ifndef VANTU_MPEG_PLAYER_H
#define VANTU_MPEG_PLAYER_H

#include <cstdint>

#include "qel_audio.h"
#include "qel_rwops.h"
#include "qel_video.h"
#include "sound/mpeg/audio/mpeg_audio.h"
#include "sound/mpeg/movla_types.h"
#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/mpeg_playback.h"
#include "sound/mpeg/mpeg_system.h"
#include "sound/mpeg/video/mpeg_video.h"

struct MPEGsystemDetails {
    int32_t byteLength;
    int32_t bytePosition;
    double timeLength;
    double timePosition;
};

class MPEG {
public:
    MPEG();
    MPEG(const char *file, bool use_audio_device);
    MPEG(int descriptor, bool use_audio_device);
    // Plays a copy of the bytes, freed with the player.
    MPEG(const void *data, int size, bool use_audio_device);
    // Plays the stream and closes it when deleted.
    MPEG(QEL_RWops *source, bool use_audio_device);
    MPEG(const MPEG &) = delete;
    MPEG &operator=(const MPEG &) = delete;
    virtual ~MPEG();

    virtual void Start();
    virtual void TogglePause();
    virtual void SeekToByte(int offset);

    // The player's error; a demultiplexer error that came after construction
    // (a failed seek, no MPEG data after a rewind) becomes the player's.
    const char *ErrorText();
    MPEGerrortext &Error() { return error_; }

    void SetAudioOn(bool flag);
    void SetVideoOn(bool flag);
    bool IsAudioOn() const { return audio_on_; }
    bool IsVideoOn() const { return video_on_; }
    void SetLooping(bool flag) { loop_ = flag; }
    void Halt();
    void ReturnToStart() { SeekStreams(0); }
    int GetState();
    void SkipSeconds(float seconds);
    bool DescribeAudio(MPEGaudioDetails *details);
    void SetVolume(int volume);
    bool GetWantedAudioSpec(QEL_AudioSpec *spec);
    void UseActualAudioSpec(QEL_AudioSpec *spec);
    MPEGaudio *AudioPart() { return audio_; }
    // Bytes of one sample frame of the PCM the audio part delivers.
    int AudioFrameBytes();
    bool DescribeVideo(MPEGvideoDetails *details);
    bool AttachDisplay(QEL_Surface *surface, QEL_Mutex *mutex, MOVLA_DisplayCallback callback);
    void PlaceDisplay(int x, int y);
    void ScaleDisplay(int width, int height);
    void SetVisibleRegion(int x, int y, int width, int height);
    void RenderFrameNumber(int frame);
    void RenderLastFrame(QEL_Surface *surface, int x, int y);
    MOVLA_Filter *SetVideoFilter(MOVLA_Filter *filter);
    void DescribeSystem(MPEGsystemDetails *details);
    bool SeekStreams(int offset);
    void ClearMembers();

    bool HasAudioQueue() const { return audio_queue_ != nullptr; }
    bool HasVideoQueue() const { return video_queue_ != nullptr; }
    MPEGsystem *System() { return system_; }
    MPEGvideo *VideoPart() { return video_; }

private:
    void Setup(QEL_RWops *source, bool use_audio_device);
    void FindStreams();
    int PartsState();
    void StopAudioThread();

    MPEGerrortext error_;
    MPEGqueue *audio_queue_ = nullptr;
    MPEGqueue *video_queue_ = nullptr;
    MPEGsystem *system_ = nullptr;
    uint8_t *memory_copy_ = nullptr;
    QEL_RWops *source_ = nullptr;
    MPEGplayback *audio_playback_ = nullptr;
    MPEGplayback *video_playback_ = nullptr;
    MPEGaudio *audio_ = nullptr;
    MPEGvideo *video_ = nullptr;
    bool audio_on_ = false;
    bool video_on_ = false;
    bool use_audio_device_ = false;
    bool loop_ = false;
    bool pause_ = false;
    int audio_frame_bytes_ = 0;   // from the spec in use; 0 until one is known
};

#endif

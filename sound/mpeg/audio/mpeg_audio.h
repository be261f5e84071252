/*
 * mpeg_audio.h - MPEGaudio, the MPEG player's audio part: it reads MPEG audio
 * frames (layers I, II and III; MPEG-1 and the lower sampling rates) from its
 * stream's packet queue, decodes them on a decode thread of its own into
 * signed 16-bit PCM, one frame per slot of a 16-slot MPEG_ring, and mixes that
 * PCM into the caller's buffers (Play_MPEGaudio) or, in the device mode, into
 * the audio device's from its callback.  It keeps the play time, which is the
 * player's clock.
 *
 * Threads: the controlling thread constructs, starts, halts, rewinds, skips
 * and deletes the part, and always stops and joins the decode thread before
 * the queue may be reset.  The output runs on the caller's thread (or the
 * audio thread); the counters and flags both sides read are atomics.
 */
#ifndef SOUND_MPEG_AUDIO_MPEG_AUDIO_H
#define SOUND_MPEG_AUDIO_MPEG_AUDIO_H

#include <atomic>
#include <cstdint>

#include "qel_audio.h"
#include "qel_thread.h"
#include "sound/mpeg/audio/mpeg_audio_decoder.h"
#include "sound/mpeg/audio/mpeg_ring.h"
#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/mpeg_playback.h"
#include "sound/mpeg/mpeg_queue.h"

// What DescribeAudio reports.
struct MPEGaudioDetails {
    int32_t mpegversion;   // 0 MPEG-1, 1 the lower sampling rates
    int32_t mode;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t frequency;     // Hz
    int32_t layer;
    int32_t bitrate;       // kbit/s
    int32_t current_frame; // frames played
};

class MPEGaudio : public MPEGplayback, public MPEGaudioDecoder {
public:
    MPEGaudio(MPEGqueue *queue, bool use_audio_device);

    // Slots 1 to 10 of the part (slot 0 and 7 are MPEGplayback's).
    double PlayTime() override;
    void Start() override;
    void Halt() override;
    void ReturnToStart() override;
    void ResetClock(double seconds) override;
    void SkipSeconds(float seconds) override;
    int GetState() override;
    // Fills details from the last frame header; false (details untouched)
    // when the part never found a frame.
    virtual bool DescribeAudio(MPEGaudioDetails *details);
    // 0 to 100; other values are ignored.
    virtual void SetVolume(int volume);
    virtual ~MPEGaudio();

    void Initialize();
    // The audio spec the stream wants (rate, signed 16-bit, its channels,
    // 4096 samples, the device callback); always true.
    bool GetWantedSpec(QEL_AudioSpec *spec);
    // Adapts the output to the spec actually obtained.
    void UseActualSpec(const QEL_AudioSpec *spec);
    // The next frame from the queue (see MPEGaudioDecoder::LoadHeader).
    bool LoadHeader();
    static int DecodeThread(void *part);
    void StartDecoding();
    void StopDecoding();
    // Decodes up to n frames into the current output slot; the time stamp of
    // the first one into *timestamp.  False when a header was refused.
    bool DecodeFrames(int n, double *timestamp);

    MPEGerrortext &Error() { return error_; }
    const MPEGerrortext &Error() const { return error_; }
    bool Valid() const { return valid_; }
    int Volume() const { return volume_.load(); }
    int SlotSamples() const { return samples_per_frame_; }
    double BytesPerSecond() const { return bytes_per_second_; }
    int DecodedFrames() const { return decoded_frames_.load(); }
    int PlayedFrames() const { return played_frames_.load(); }
    bool Decoding() const { return decoding_.load(); }
    MPEGqueue *Queue() const { return queue_; }

private:
    friend int Play_MPEGaudio(MPEGaudio *part, uint8_t *buffer, int length);
    void StopThread();
    void MakeRingAndThread();
    void SetPlaying(bool on);
    void DecodeSlot(uint8_t *slot);

    MPEGerrortext error_;
    bool use_audio_device_;
    MPEGqueue *queue_;
    bool valid_ = false;
    bool found_frame_ = false;
    double bytes_per_second_ = 0.0;
    std::atomic<int> output_calls_{0};
    std::atomic<uint32_t> last_tick_{0};
    std::atomic<bool> decoding_{false};
    QEL_Thread *thread_ = nullptr;
    std::atomic<int> played_frames_{0};
    int samples_per_frame_ = 0;   // 16-bit samples of one frame, all channels
    MPEG_ring *ring_ = nullptr;
    std::atomic<int> volume_{128};
};

// Mixes up to length bytes of decoded PCM into buffer at the part's volume;
// returns the bytes mixed (short when the stream ends or a frame is refused).
int Play_MPEGaudio(MPEGaudio *part, uint8_t *buffer, int length);
// The same as the audio device's callback.
void Play_MPEGaudioDevice(void *part, uint8_t *stream, int length);

#endif

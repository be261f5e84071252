/*
 * mpeg_audio.cpp - the audio part: construction (first header, output set-up,
 * the device in the device mode), the control operations, the decode thread
 * that fills the PCM ring frame by frame, and the output that mixes the ring's
 * slots into the caller's buffer.
 */
#include "sound/mpeg/audio/mpeg_audio.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstring>

#include "qel_error.h"
#include "qel_timer.h"
#include "sound/core/thread_runtime.h"

namespace {

// The adder of the signed 16-bit mixing path: the sample scaled by volume/128
// (truncated), added to what the buffer holds, clipped.
void MixS16(uint8_t *dst, const uint8_t *src, uint32_t bytes, int volume, bool big_endian)
{
    // Mixing adds to the buffer, so silence means leaving it as it is.
    if (volume == 0)
        return;
    const uint32_t n = bytes / 2;
    uint32_t i = 0;
    if (volume == 128 && !big_endian) {
        // At full volume the sample is added unscaled: a saturating add.
        for (; i + 8 <= n; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + 2 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i), _mm_adds_epi16(a, b));
        }
    }
    // Also takes the up to seven samples left by the vector loop; at volume 128 the scaling gives
    // the sample back unchanged, so both paths agree.
    for (; i < n; ++i) {
        const uint8_t *s = src + 2 * i;
        uint8_t *d = dst + 2 * i;
        const int16_t in = static_cast<int16_t>(big_endian ? (s[0] << 8 | s[1]) : (s[1] << 8 | s[0]));
        const int16_t have = static_cast<int16_t>(big_endian ? (d[0] << 8 | d[1]) : (d[1] << 8 | d[0]));
        // Division truncates toward zero: -3 at volume 64 gives -192 / 128 = -1. With volume at
        // most 128 the result fits 16 bits.
        const int scaled = static_cast<int16_t>(static_cast<int64_t>(in) * volume / 128);
        int v = have + scaled;
        v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
        const uint16_t u = static_cast<uint16_t>(v);
        if (big_endian) {
            d[0] = static_cast<uint8_t>(u >> 8);
            d[1] = static_cast<uint8_t>(u);
        } else {
            d[0] = static_cast<uint8_t>(u);
            d[1] = static_cast<uint8_t>(u >> 8);
        }
    }
}

constexpr uint32_t kSlotBytes = MPEG_SLOT_SAMPLES * 2;

}  // namespace

MPEGaudio::MPEGaudio(MPEGqueue *queue, bool use_audio_device)
    : use_audio_device_(use_audio_device), queue_(queue)
{
    Initialize();
    valid_ = false;
    if (!LoadHeader())
        return;   // no frame: invalid, without a text of its own
    found_frame_ = true;
    // Counts all output channels: 1152 samples per channel make 2304 in stereo.
    samples_per_frame_ = (output_stereo_ ? 2 : 1) * SamplesPerFrame();
    // Without a device, bytes_per_second_ stays 0 until UseActualSpec is called, and
    // Play_MPEGaudio does not advance play_time before then.
    if (!use_audio_device_) {
        valid_ = true;
        volume_ = 128;
        return;
    }
    QEL_AudioSpec wanted;
    QEL_AudioSpec obtained;
    GetWantedSpec(&wanted);
    if (QEL_OpenAudio(&wanted, &obtained) < 0) {
        error_.SetText("%s", QEL_GetError());
    } else {
        UseActualSpec(&obtained);
        valid_ = true;
    }
    QEL_PauseAudio(0);
    volume_ = 128;
}

MPEGaudio::~MPEGaudio()
{
    decoding_ = false;
    StopThread();
    delete ring_;
    ring_ = nullptr;
    if (valid_)
        SetPlaying(false);
    paused = false;
    if (use_audio_device_)
        QEL_CloseAudio();
}

void MPEGaudio::Initialize()
{
    InitializeDecoder();
    // Cleared before ReturnToStart, which would otherwise join and delete through them. Calling
    // this on a part with a live thread or ring would lose both.
    thread_ = nullptr;
    ring_ = nullptr;
    ReturnToStart();
    ResetClock(0.0);
}

bool MPEGaudio::LoadHeader()
{
    if (!queue_)
        return false;
    return MPEGaudioDecoder::LoadHeader(*queue_);
}

bool MPEGaudio::GetWantedSpec(QEL_AudioSpec *spec)
{
    std::memset(spec, 0, sizeof *spec);
    spec->freq = SamplingRate();
    spec->format = QEL_AUDIO_S16LSB;
    spec->channels = output_stereo_ ? 2 : 1;
    spec->samples = 4096;
    spec->callback = Play_MPEGaudioDevice;
    spec->userdata = this;
    return true;
}

void MPEGaudio::UseActualSpec(const QEL_AudioSpec *spec)
{
    if (spec->channels == 1 && output_stereo_) {
        force_mono_ = true;
    } else if (spec->channels == 2 && !output_stereo_) {
        // DecodeSlot will write each mono sample twice, so the frame's sample count doubles with
        // it.
        force_stereo_ = true;
        samples_per_frame_ *= 2;
    }
    // Comparing in hundreds of Hz tolerates small deviations: for a 44100 Hz stream, 22050 and
    // 22000 both give 220.
    if ((SamplingRate() / 2) / 100 == spec->freq / 100)
        half_rate_ = true;
    if (spec->format == QEL_AUDIO_S16MSB)
        swap_bytes_ = true;
    else if (spec->format != QEL_AUDIO_S16LSB)
        std::fprintf(stderr, "Warning: incorrect audio format\n");
    // The low byte of format is taken as bits per sample; 16-bit stereo at 44100 Hz gives 176400
    // bytes per second.
    bytes_per_second_ = static_cast<double>((spec->format & 0xFF) / 8) * spec->channels * spec->freq;
    stereo_wanted_ = spec->channels > 1;
}

void MPEGaudio::SetPlaying(bool on)
{
    if (use_audio_device_) {
        // The device callback reads playing through GetState, so the change is made under the
        // audio lock.
        QEL_LockAudio();
        playing = on;
        QEL_UnlockAudio();
    } else {
        playing = on;
    }
}

double MPEGaudio::PlayTime()
{
    // Read once, so that the test and the subtraction use the same tick. Zero means that no output
    // has started the clock; otherwise the time since the last output is added, so 2.0 s and 30 ms
    // give 2.03.
    const uint32_t tick = last_tick_.load();
    if (tick == 0)
        return play_time;
    return play_time + (QEL_GetTicks() - tick) * 0.001;
}

void MPEGaudio::MakeRingAndThread()
{
    // The ring comes first, because DecodeThread picks up ring_ once, as it starts.
    if (!ring_)
        ring_ = new MPEG_ring(kSlotBytes, 16);
    if (!thread_)
        thread_ = vantu::CreateThread(DecodeThread, this);
}

void MPEGaudio::StartDecoding()
{
    // Set before the thread exists, since its loop tests the flag at once and would end.
    decoding_ = true;
    MakeRingAndThread();
}

void MPEGaudio::StopThread()
{
    if (thread_) {
        // Ends the retry loop in DecodeSlot; the ring is released before the join so that a thread
        // waiting in it can come out.
        force_exit = true;
        if (ring_)
            ring_->ReleaseThreads();
        QEL_WaitThread(thread_, nullptr);
        thread_ = nullptr;
    }
}

void MPEGaudio::StopDecoding()
{
    decoding_ = false;
    // The thread writes into the ring's slots, so it is joined before the ring is deleted.
    StopThread();
    delete ring_;
    ring_ = nullptr;
}

void MPEGaudio::Start()
{
    paused = false;
    if (!valid_)
        return;
    StartDecoding();
    SetPlaying(true);
}

void MPEGaudio::Halt()
{
    if (valid_)
        SetPlaying(false);
    paused = false;
}

void MPEGaudio::ReturnToStart()
{
    Halt();
    // The decode thread also sets the output and counts frames, so it must be gone before these
    // are reset. The clock is left alone; ResetClock sets it.
    StopDecoding();
    SetOutput(nullptr, 0);
    decoded_frames_ = 0;
    played_frames_ = 0;
    output_calls_ = 0;
}

void MPEGaudio::ResetClock(double seconds)
{
    last_tick_ = 0;
    play_time = seconds;
}

void MPEGaudio::SkipSeconds(float seconds)
{
    // The decode thread reads the same queue, so it stops first; frames already decoded into the
    // ring are dropped with it.
    StopDecoding();
    while (seconds > 0.0f) {
        const int rate = SamplingRate();
        if (rate <= 0)
            break;
        // Each header read passes over one frame. At 44100 Hz stereo a frame is 2304 / 88200 =
        // 0.026 s, so skipping one second takes 39 frames.
        seconds -= static_cast<float>(samples_per_frame_) / (rate * (input_stereo_ + 1));
        if (!LoadHeader())
            break;
    }
    if (valid_)
        StartDecoding();
}

int MPEGaudio::GetState()
{
    if (!valid_)
        return -1;
    // The queue's end alone does not finish the part: with 100 frames decoded and 98 played, the
    // ring still holds sound and the state stays 1.
    if (!playing || (queue_->AtEnd() && decoded_frames_.load() <= played_frames_.load()))
        return 0;
    return 1;
}

bool MPEGaudio::DescribeAudio(MPEGaudioDetails *details)
{
    // Tests found_frame_ rather than valid_, so the details are available even when the device
    // could not be opened.
    if (!found_frame_)
        return false;
    if (details) {
        details->mpegversion = hdr_.lsf;
        details->mode = hdr_.mode;
        details->frequency = SamplingRate();
        details->layer = hdr_.layer;
        details->bitrate = MPEGbitRate(hdr_);
        details->current_frame = played_frames_.load();
    }
    return true;
}

void MPEGaudio::SetVolume(int volume)
{
    // Maps percent to 0..128: 50 becomes 64, and 100 becomes 128, which MixS16 adds unscaled.
    if (volume >= 0 && volume <= 100)
        volume_ = volume * 128 / 100;
}

// Decodes frames into one slot until one gives samples, a header is refused
// or the part is being stopped, and hands the slot over (empty after a
// refused header).
void MPEGaudio::DecodeSlot(uint8_t *slot)
{
    int16_t *pcm = reinterpret_cast<int16_t *>(slot);
    // Halved for forced stereo, to leave room for doubling the samples in place.
    const int capacity = static_cast<int>(kSlotBytes / 2) / (force_stereo_ ? 2 : 1);
    double stamp = -1.0;
    int count = 0;
    do {
        SetOutput(pcm, capacity);
        if (!LoadHeader())
            break;
        const double ts = queue_->CurrentTimestamp();
        // A time stamp counts only if its position is not past this frame's start; otherwise it
        // belongs to a later frame. -1.0 means none.
        stamp = (ts != -1.0 && queue_->TimestampPosition() <= frame_start_) ? ts : -1.0;
        DecodeFrame();
        count = OutputCount();
        if (swap_bytes_)
            for (int i = 0; i < count; ++i)
                pcm[i] = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(pcm[i])));
        if (force_stereo_) {
            // Runs backwards because the copies overlap their source: going forwards, sample 0
            // would overwrite sample 1 before it was read.
            for (int i = count - 1; i >= 0; --i)
                pcm[2 * i] = pcm[2 * i + 1] = pcm[i];
            count *= 2;
        }
        if (count)
            decoded_frames_.fetch_add(1);
    } while (count == 0 && !force_exit);
    // The synthesis never fills more than the slot (it was told its size).
    ring_->WriteDone(static_cast<uint32_t>(count) * 2, stamp);
}

int MPEGaudio::DecodeThread(void *data)
{
    MPEGaudio *part = static_cast<MPEGaudio *>(data);
    part->force_exit = false;
    MPEG_ring *ring = part->ring_;
    while (part->decoding_) {
        // Without a working ring there is nobody to hand frames to.
        if (!ring || !ring->Active() || part->force_exit || part->queue_->AtEnd())
            break;
        uint8_t *slot = ring->NextWriteBuffer();
        // No slot is not an end in itself; the loop's tests decide whether the ring is still
        // active.
        if (!slot)
            continue;
        part->DecodeSlot(slot);
    }
    // A last, empty slot, so that a reader waiting for one more frame hears
    // that there is none.
    if (ring && ring->Active() && !part->force_exit) {
        // Cleared before the empty slot is handed over, so that a reader woken by it already sees
        // that decoding has ended.
        part->decoding_ = false;
        if (ring->NextWriteBuffer())
            ring->WriteDone(0, -1.0);
    }
    part->decoding_ = false;
    return 0;
}

// Decodes on the calling thread into the output set beforehand, so the decode thread must not be
// reading the queue. Unlike DecodeSlot it neither swaps bytes, doubles mono nor counts frames.
// After a refused header, frames already decoded stay in the output.
bool MPEGaudio::DecodeFrames(int n, double *timestamp)
{
    for (int k = 0; k < n; ++k) {
        if (!LoadHeader())
            return false;
        if (k == 0 && timestamp) {
            const double ts = queue_->CurrentTimestamp();
            *timestamp = (ts != -1.0 && queue_->TimestampPosition() <= frame_start_) ? ts : -1.0;
        }
        DecodeFrame();
    }
    return true;
}

int Play_MPEGaudio(MPEGaudio *part, uint8_t *buffer, int length)
{
    if (part->GetState() != 1 || length <= 0)
        return 0;
    // The first call leaves the clock alone, the second starts the tick, and later ones also add
    // the buffer's duration: 16384 bytes at 176400 per second add 0.093 s. The requested length
    // counts, even if less is mixed.
    const int n = part->output_calls_.fetch_add(1);
    if (n == 1) {
        part->last_tick_ = QEL_GetTicks();
    } else if (n >= 2) {
        if (part->bytes_per_second_ > 0.0)
            part->play_time = part->play_time + length / part->bytes_per_second_;
        part->last_tick_ = QEL_GetTicks();
    }
    MPEG_ring *ring = part->ring_;
    if (!ring)
        return 0;
    const int volume = part->volume_.load();
    const bool big_endian = part->swap_bytes_;
    uint32_t wanted = static_cast<uint32_t>(length);
    int mixed = 0;
    uint32_t got;
    do {
        uint8_t *data = nullptr;
        got = ring->NextReadBuffer(&data);
        // The ring may have been released during the read, in which case data must not be used.
        if (!ring->Active())
            break;
        // The rest of the slot stays for the next call, and the frame is not yet counted as
        // played. With 4608 bytes in the slot and 4096 wanted, 512 remain. An exact fit takes the
        // other branch and frees the slot.
        if (got > wanted) {
            MixS16(buffer, data, wanted, volume, big_endian);
            ring->ReadSome(wanted);
            mixed += static_cast<int>(wanted);
            wanted = 0;
        } else {
            MixS16(buffer, data, got, volume, big_endian);
            // An empty slot (a refused header, the end) is no played frame:
            // counted, it would make the part look finished one frame early.
            if (got)
                part->played_frames_.fetch_add(1);
            ring->ReadDone();
            buffer += got;
            mixed += static_cast<int>(got);
            wanted -= got;
        }
    } while (got != 0 && wanted > 0 &&
             (part->played_frames_.load() < part->decoded_frames_.load() || part->decoding_.load()) &&
             !part->force_exit);
    return mixed;
}

void Play_MPEGaudioDevice(void *part, uint8_t *stream, int length)
{
    // The count of mixed bytes is dropped; whatever part of the stream was not reached keeps its
    // contents.
    Play_MPEGaudio(static_cast<MPEGaudio *>(part), stream, length);
}

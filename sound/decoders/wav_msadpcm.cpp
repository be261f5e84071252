// MS ADPCM inside WAV: the codec's extra format fields, block headers, the
// nibble predictor, reading and seeking by blocks.  The output is signed
// 16-bit little-endian, channels interleaved.  Depends on the records of
// wav_format.h; every field from the file is checked against the header
// before it indexes a table or sizes a loop.
#include <algorithm>
#include <new>

#include "platform/audio/msadpcm_codes.h"
#include "sound/core/stream_io.h"
#include "sound/decoders/wav_format.h"

namespace vantu::wav {

namespace {

constexpr int kHeaderBytesPerChannel = 7;   // predictor, delta, two samples

namespace codes = qel::msadpcm;

codes::History HistoryOf(const Format &f, const AdpcmChannel &ch)
{
    const int16_t *coef = f.coefficients[ch.predictor];
    return {ch.sample1, ch.sample2, ch.delta, coef[0], coef[1]};
}

void Keep(AdpcmChannel &ch, const codes::History &h)
{
    ch.sample1 = static_cast<int16_t>(h.sample1);
    ch.sample2 = static_cast<int16_t>(h.sample2);
    ch.delta = static_cast<uint16_t>(h.delta);
}

// Reads the next block whole and takes its header; false with EOF set (no
// whole block left) or with a text (nothing to read, or a predictor outside
// the table).
bool ReadBlockHeader(Vantu_Sample *sample, Private &wav)
{
    Format &f = wav.format;
    QEL_RWops *rw = sample->state->stream;
    if (static_cast<int64_t>(f.block_align) > wav.data.left) {
        sample->flags |= VANTU_FLAG_EOF;
        return false;
    }
    wav.data.left -= f.block_align;
    // One read for the block (more only from a stream that delivers less);
    // a short block decodes as far as its bytes go.
    uint32_t got = 0;
    for (int n; got < f.block_align && (n = io::ReadBytes(rw, f.block.get() + got, f.block_align - got)) > 0;)
        got += static_cast<uint32_t>(n);
    const unsigned channels = f.channels;
    if (got < kHeaderBytesPerChannel * channels) {
        Vantu_SetThreadError("I/O error");
        return false;
    }
    const uint8_t *h = f.block.get();
    auto word = [&](unsigned index) { return static_cast<uint16_t>(h[index] | h[index + 1] << 8); };
    for (unsigned c = 0; c < channels; ++c) {
        AdpcmChannel &ch = f.channel_state[c];
        ch.predictor = h[c];
        ch.delta = word(channels + 2 * c);
        ch.sample1 = static_cast<int16_t>(word(3 * channels + 2 * c));
        ch.sample2 = static_cast<int16_t>(word(5 * channels + 2 * c));
        if (ch.predictor >= f.coefficient_count) {
            Vantu_SetThreadError("WAV: Invalid MS ADPCM predictor index.");
            return false;
        }
    }
    f.block_bytes = got;
    f.block_position = kHeaderBytesPerChannel * channels;
    f.frames_left = f.samples_per_block;
    f.nibble_pending = false;
    return true;
}

// Decodes one more frame into the channels' history.
bool DecodeNibbles(Format &f)
{
    for (unsigned c = 0; c < f.channels; ++c) {
        AdpcmChannel &ch = f.channel_state[c];
        unsigned nibble;
        if (f.nibble_pending) {
            f.nibble_pending = false;
            nibble = f.held & 0x0F;
        } else {
            if (f.block_position >= f.block_bytes) {
                Vantu_SetThreadError("I/O error");   // the block was cut short
                return false;
            }
            f.held = f.block[f.block_position++];
            f.nibble_pending = true;
            nibble = f.held >> 4;
        }
        codes::History h = HistoryOf(f, ch);
        codes::Step(h, nibble);
        Keep(ch, h);
    }
    return true;
}

// Writes and decodes up to `frames` frames of one or two channels in one
// loop, as many as the block's codes cover without a part frame's nibble
// pending (the frame-by-frame path does the rest); returns the end of the
// output.  Each frame written is the newest, after which the next is decoded.
template <int Channels>
uint8_t *DecodeRun(Format &f, uint32_t frames, uint8_t *out)
{
    const uint32_t bytes_left = f.block_bytes - f.block_position;
    const uint32_t covered = Channels == 2 ? bytes_left : 2 * bytes_left;
    const uint32_t run = frames < covered ? frames : covered;
    if (run == 0)
        return out;
    codes::History history[Channels];
    for (int c = 0; c < Channels; ++c)
        history[c] = HistoryOf(f, f.channel_state[c]);
    const uint8_t *at = f.block.get() + f.block_position;
    out = codes::EmitThenStep<Channels>(history, at, run, out);
    for (int c = 0; c < Channels; ++c)
        Keep(f.channel_state[c], history[c]);
    // One channel: an odd run used the high nibble of its last byte only.
    const uint32_t used = Channels == 2 ? run : run / 2;
    if (Channels == 1 && (run & 1)) {
        f.held = at[used];
        f.nibble_pending = true;
        f.block_position += used + 1;
    } else {
        f.block_position += used;
    }
    f.frames_left -= static_cast<int>(run);
    return out;
}

uint8_t *PutFrame(uint8_t *out, const Format &f, bool second)
{
    for (unsigned c = 0; c < f.channels; ++c) {
        const uint16_t v = static_cast<uint16_t>(second ? f.channel_state[c].sample2 : f.channel_state[c].sample1);
        *out++ = static_cast<uint8_t>(v);
        *out++ = static_cast<uint8_t>(v >> 8);
    }
    return out;
}

uint32_t AdpcmRead(Vantu_Sample *sample, Private &wav)
{
    Format &f = wav.format;
    Vantu_SampleState *state = sample->state;
    const uint32_t frame = 2u * f.channels;
    uint8_t *const begin = state->decoder_buffer;
    uint8_t *out = begin;
    uint32_t written = 0;
    while (written + frame <= state->decoder_buffer_size) {
        if (f.frames_left == 0) {
            if (!ReadBlockHeader(sample, wav)) {
                if (!(sample->flags & VANTU_FLAG_EOF))
                    sample->flags |= VANTU_FLAG_ERROR;
                return written;
            }
            out = PutFrame(out, f, true);
            --f.frames_left;
        } else if (f.frames_left == 1) {
            out = PutFrame(out, f, false);
            --f.frames_left;
        } else {
            uint8_t *const before = out;
            if (f.channels <= 2 && !f.nibble_pending) {
                // All but the block's last frame, as far as the buffer has room.
                const uint32_t room = (state->decoder_buffer_size - written) / frame;
                const uint32_t frames = std::min(room, static_cast<uint32_t>(f.frames_left - 1));
                out = f.channels == 2 ? DecodeRun<2>(f, frames, out) : DecodeRun<1>(f, frames, out);
            }
            // Otherwise, and when a block cut short has no codes left (which
            // this path reports where it is met), one frame at a time.
            if (out == before) {
                out = PutFrame(out, f, false);
                --f.frames_left;
                if (!DecodeNibbles(f)) {
                    sample->flags |= VANTU_FLAG_ERROR;
                    return static_cast<uint32_t>(out - begin);
                }
            }
        }
        written = static_cast<uint32_t>(out - begin);
    }
    return written;
}

bool AdpcmRewind(Vantu_Sample *, Private &wav)
{
    wav.format.frames_left = 0;
    return true;
}

// Where a failed seek puts the decoder back: its place in the stream, in the
// data and inside the current block.
class AdpcmPlace {
public:
    AdpcmPlace(QEL_RWops *rw, Private &wav)
        : rw_(rw), wav_(wav), position_(io::Tell(rw)), left_(wav.data.left), format_(CopyOf(wav.format))
    {
    }
    bool ok() const { return channels_ && block_; }
    bool Restore()
    {
        if (position_ >= 0)
            io::SeekTo(rw_, position_);
        wav_.data.left = left_;
        Format &f = wav_.format;
        f.frames_left = format_.frames_left;
        f.nibble_pending = format_.nibble_pending;
        f.held = format_.held;
        f.block_bytes = format_.block_bytes;
        f.block_position = format_.block_position;
        std::copy(channels_.get(), channels_.get() + f.channels, f.channel_state.get());
        std::copy(block_.get(), block_.get() + f.block_align, f.block.get());
        return false;
    }

private:
    struct Scalars {
        int frames_left;
        bool nibble_pending;
        uint8_t held;
        uint32_t block_bytes;
        uint32_t block_position;
    };
    Scalars CopyOf(const Format &f)
    {
        channels_.reset(new (std::nothrow) AdpcmChannel[f.channels]);
        block_.reset(new (std::nothrow) uint8_t[f.block_align]);
        if (ok()) {
            std::copy(f.channel_state.get(), f.channel_state.get() + f.channels, channels_.get());
            std::copy(f.block.get(), f.block.get() + f.block_align, block_.get());
        }
        return {f.frames_left, f.nibble_pending, f.held, f.block_bytes, f.block_position};
    }

    QEL_RWops *rw_;
    Private &wav_;
    int position_;
    int64_t left_;
    std::unique_ptr<AdpcmChannel[]> channels_;
    std::unique_ptr<uint8_t[]> block_;
    Scalars format_;   // last: making it fills the two copies above
};

bool AdpcmSeek(Vantu_Sample *sample, Private &wav, uint32_t milliseconds)
{
    Format &f = wav.format;
    QEL_RWops *rw = sample->state->stream;
    AdpcmPlace place(rw, wav);
    if (!place.ok()) {
        Vantu_SetThreadError("Out of memory");
        return false;
    }
    auto restore = [&] { return place.Restore(); };

    const int64_t offset = Vantu_MillisecondsToBytes(&sample->actual, milliseconds);
    const int64_t block_bytes = static_cast<int64_t>(f.frame_bytes) * f.samples_per_block;
    const int64_t block = offset / block_bytes;
    const int64_t remainder = offset % block_bytes;
    const int64_t block_offset = block * f.block_align;
    if (block_offset + f.block_align > wav.data.total) {
        // No whole block there: the next read ends the sample.
        wav.data.left = 0;
        f.frames_left = 0;
        return true;
    }
    if (!io::SeekTo(rw, wav.data.start + block_offset)) {
        Vantu_SetThreadError("I/O error");
        return false;
    }
    wav.data.left = wav.data.total - block_offset;
    if (!ReadBlockHeader(sample, wav))
        return restore();
    if (remainder == 0) {
        // The block's first frame is the header's second sample, which only a
        // read that meets the header writes: step back in front of it.
        if (!io::SeekTo(rw, wav.data.start + block_offset)) {
            Vantu_SetThreadError("I/O error");
            return restore();
        }
        wav.data.left = wav.data.total - block_offset;
        f.frames_left = 0;
        return true;
    }
    const int64_t target = remainder / f.frame_bytes;
    --f.frames_left;   // the header's first frame
    for (int64_t i = 1; i < target; ++i) {
        --f.frames_left;
        if (!DecodeNibbles(f))
            return restore();
    }
    return true;
}

} // namespace

bool SetUpMsAdpcm(QEL_RWops *rw, Format &f)
{
    if (f.bits != 4) {
        Vantu_SetThreadError("WAV: Unsupported sample size.");
        return false;
    }
    if (!io::ReadLE16(rw, f.extra_size) || !io::ReadLE16(rw, f.samples_per_block) ||
        !io::ReadLE16(rw, f.coefficient_count)) {
        Vantu_SetThreadError("I/O error");
        return false;
    }
    const unsigned channels = f.channels;
    // Every block must hold its headers, and the samples it claims must fit in
    // its nibbles: two samples come from the header, one nibble per channel
    // gives each further one.
    const uint32_t header_bytes = kHeaderBytesPerChannel * channels;
    if (f.block_align < header_bytes || f.samples_per_block == 0 ||
        f.samples_per_block > 2 + (f.block_align - header_bytes) * 2u / channels) {
        Vantu_SetThreadError("WAV: Invalid MS ADPCM format.");
        return false;
    }
    if (f.coefficient_count == 0) {
        Vantu_SetThreadError("Out of memory");
        return false;
    }
    f.coefficients.reset(new (std::nothrow) int16_t[f.coefficient_count][2]);
    if (!f.coefficients) {
        Vantu_SetThreadError("Out of memory");
        return false;
    }
    for (unsigned i = 0; i < f.coefficient_count; ++i) {
        if (!io::ReadS16LE(rw, f.coefficients[i][0]) || !io::ReadS16LE(rw, f.coefficients[i][1])) {
            Vantu_SetThreadError("I/O error");
            return false;
        }
    }
    f.channel_state.reset(new (std::nothrow) AdpcmChannel[channels]());
    f.block.reset(new (std::nothrow) uint8_t[f.block_align]);
    if (!f.channel_state || !f.block) {
        Vantu_SetThreadError("Out of memory");
        return false;
    }
    f.frames_left = 0;
    return true;
}

const FormatOps kMsAdpcmOps = {AdpcmRead, AdpcmRewind, AdpcmSeek};

} // namespace vantu::wav

// The VOC decoder: Creative Voice files with 8-bit sound blocks (types 1 and
// 2), silence (3), the extended stereo header (8) and the newer format block
// (9, 8- or 16-bit PCM), delivered as unsigned 8-bit or signed 16-bit
// little-endian.  Markers, texts and repeat blocks are skipped (repeats are
// not repeated); packed (compressed) data is refused.
//
// The data is a chain of blocks read as it comes; the decoder keeps its place
// inside the current block between reads, and silence is generated, not read.
#include <cstring>

#include "sound/core/audio_formats.h"
#include "sound/core/decoder.h"
#include "sound/core/stream_io.h"
#include "sound/decoders/decoder_record.h"

namespace {

using namespace vantu;

constexpr char kSignature[20] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V',
                                 'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l', 'e', 0x1A};

enum BlockType : uint8_t {
    kTerminator = 0,
    kSoundData = 1,
    kContinuation = 2,
    kSilence = 3,
    kExtended = 8,
    kNewFormat = 9,
};

struct VocPrivate {
    int64_t block_left;       // bytes of the current block still to deliver
    int64_t rate_value;       // time constant or rate of the data; -1 until a sound block
    bool silence;             // the current block is silence
    unsigned bytes_per_sample;
    unsigned channels;
    bool extended;            // a type 8 header waits for its type 1 block
    uint32_t write_position;
    int64_t first_block;
    bool error;               // a block read failed; kept until close
};

VocPrivate &PrivateOf(Vantu_Sample *sample) { return RecordOf<VocPrivate>(sample); }

class BlockWalker {
public:
    BlockWalker(Vantu_Sample *sample, VocPrivate &voc) : sample_(sample), voc_(voc), rw_(sample->state->stream) {}

    // Moves to the next block that has bytes to deliver, unless the current one
    // still has some.  True also at the end of the data (no bytes left then).
    bool Walk();

private:
    bool Fail(const char *text)
    {
        Vantu_SetThreadError(text);
        return false;
    }
    bool IoFail()
    {
        voc_.error = true;
        return Fail("VOC: i/o error");
    }
    bool Field(void *dst, int size) { return io::ReadExact(rw_, dst, size) || IoFail(); }
    bool Byte(uint8_t &v) { return Field(&v, 1); }
    bool Word(uint16_t &v) { return io::ReadLE16(rw_, v) || IoFail(); }
    bool Long(uint32_t &v) { return io::ReadLE32(rw_, v) || IoFail(); }
    bool CheckRate(int64_t value, const char *differ_text)
    {
        if (voc_.rate_value != -1 && voc_.rate_value != value)
            return Fail(differ_text);
        voc_.rate_value = value;
        return true;
    }

    bool SoundBlock(uint32_t size);
    bool SilenceBlock();
    bool ExtendedBlock(uint32_t size);
    bool NewFormatBlock(uint32_t size);

    Vantu_Sample *sample_;
    VocPrivate &voc_;
    QEL_RWops *rw_;
};

bool BlockWalker::SoundBlock(uint32_t size)
{
    uint8_t tc, pack;
    if (size < 2)
        return Fail("VOC: block too short");
    if (!Byte(tc))
        return false;
    if (!voc_.extended) {
        if (tc == 0)
            return Fail("VOC: Sample rate is zero?");
        if (!CheckRate(tc, "VOC sample rate codes differ"))
            return false;
        sample_->actual.rate = static_cast<uint32_t>(1000000.0 / (256 - tc));
        voc_.channels = 1;
        sample_->actual.channels = 1;
    }
    if (!Byte(pack))
        return false;
    if (pack != 0)
        return Fail("VOC: only supports 8-bit data");
    voc_.bytes_per_sample = 1;
    voc_.extended = false;
    voc_.block_left = size - 2;
    return true;
}

bool BlockWalker::SilenceBlock()
{
    uint16_t length;
    uint8_t tc;
    if (!Word(length) || !Byte(tc))
        return false;
    if (tc == 0)
        return Fail("VOC: silence sample rate is zero");
    uint32_t samples = length;
    if (voc_.rate_value == -1 || voc_.rate_value == tc) {
        voc_.rate_value = tc;
    } else {
        // A silence at another rate is rescaled to the data's rate.
        const uint32_t divisor = static_cast<uint32_t>(256 - voc_.rate_value);
        if (divisor == 0)
            return Fail("VOC: sample rate codes differ");
        samples = (samples * static_cast<uint32_t>(256 - tc) / divisor) & 0xFFFF;
    }
    // The field holds the length less one; silence covers whole frames.
    const unsigned frame = (voc_.bytes_per_sample ? voc_.bytes_per_sample : 1) * (voc_.channels ? voc_.channels : 1);
    voc_.silence = true;
    voc_.block_left = (static_cast<int64_t>(samples) + 1) * frame;
    return true;
}

bool BlockWalker::ExtendedBlock(uint32_t size)
{
    uint16_t tc;
    uint8_t pack, mode;
    if (size < 4)
        return Fail("VOC: block too short");
    voc_.extended = true;
    if (!Word(tc))
        return false;
    if (tc == 0)
        return Fail("VOC: sample rate is zero");
    if (!CheckRate(tc, "VOC: sample rate codes differ"))
        return false;
    if (!Byte(pack))
        return false;
    if (pack != 0)
        return Fail("VOC: only supports 8-bit data");
    if (!Byte(mode))
        return false;
    voc_.channels = mode ? 2 : 1;
    sample_->actual.channels = static_cast<uint8_t>(voc_.channels);
    sample_->actual.rate = 256000000u / (65536u - tc) / voc_.channels;
    // Anything after the four fields belongs to the block too.
    return io::SkipByReading(rw_, size - 4) || IoFail();
}

bool BlockWalker::NewFormatBlock(uint32_t size)
{
    uint32_t rate;
    uint8_t bits, channels, reserved[6];
    if (size < 12)
        return Fail("VOC: block too short");
    if (!Long(rate))
        return false;
    if (rate == 0)
        return Fail("VOC: Sample rate is zero?");
    if (!CheckRate(rate, "VOC: sample rate codes differ"))
        return false;
    sample_->actual.rate = rate;
    if (!Byte(bits))
        return false;
    if (bits == 16)
        voc_.bytes_per_sample = 2;
    else if (bits == 8)
        voc_.bytes_per_sample = 1;
    else
        return Fail("VOC: unknown data size");
    if (!Byte(channels) || !Field(reserved, sizeof reserved))
        return false;
    voc_.channels = channels;
    voc_.block_left = size - 12;
    return true;
}

bool BlockWalker::Walk()
{
    if (voc_.block_left > 0)
        return true;
    voc_.silence = false;
    while (voc_.block_left == 0) {
        uint8_t type, size_bytes[3];
        if (!io::ReadExact(rw_, &type, 1) || type == kTerminator)
            return true;
        if (!io::ReadExact(rw_, size_bytes, 3))
            return true;
        const uint32_t size = size_bytes[0] | size_bytes[1] << 8 | size_bytes[2] << 16;
        bool ok;
        switch (type) {
        case kSoundData: ok = SoundBlock(size); break;
        case kContinuation: voc_.block_left = size; ok = true; break;
        case kSilence: ok = SilenceBlock(); break;
        case kExtended: ok = ExtendedBlock(size); break;
        case kNewFormat: ok = NewFormatBlock(size); break;
        default: ok = io::SkipByReading(rw_, size) || IoFail(); break;   // markers, texts, repeats
        }
        if (!ok)
            return false;
    }
    return true;
}

enum class StepMode { read, skip };

// Delivers (or skips) up to n bytes of the current block, walking to the next
// block first when this one is used up; 0 at the end or on a failure.
uint32_t Step(Vantu_Sample *sample, VocPrivate &voc, uint32_t n, StepMode mode)
{
    QEL_RWops *rw = sample->state->stream;
    if (voc.block_left == 0 && (!BlockWalker(sample, voc).Walk() || voc.block_left == 0))
        return 0;
    if (n > voc.block_left)
        n = static_cast<uint32_t>(voc.block_left);
    uint8_t *out = sample->state->decoder_buffer + voc.write_position;
    if (voc.silence) {
        if (mode == StepMode::read) {
            std::memset(out, voc.bytes_per_sample == 2 ? 0x00 : 0x80, n);
            voc.write_position += n;
        }
        voc.block_left -= n;
        return n;
    }
    if (mode == StepMode::read) {
        // A stream may deliver less than asked without being at its end.
        uint32_t count = 0;
        for (int got; count < n && (got = io::ReadBytes(rw, out + count, n - count)) > 0;)
            count += static_cast<uint32_t>(got);
        if (count < n) {
            Vantu_SetThreadError("VOC: i/o error");
            sample->flags |= VANTU_FLAG_ERROR;
        }
        voc.write_position += count;
        voc.block_left -= count;
        return count;
    }
    const int from = io::Tell(rw);
    if (from < 0)
        return 0;
    const int to = rw->seek(rw, static_cast<int>(n), QEL_RW_SEEK_CUR);
    if (to < 0) {
        Vantu_SetThreadError("VOC: seek error");
        sample->flags |= VANTU_FLAG_ERROR;
        return 0;
    }
    const uint32_t moved = to > from ? static_cast<uint32_t>(to - from) : 0;
    voc.write_position += moved;
    voc.block_left -= moved;
    return moved;
}

// After a step that used up its block, walks on; false when that fails.
bool WalkOnIfUsedUp(Vantu_Sample *sample, VocPrivate &voc)
{
    return voc.block_left != 0 || BlockWalker(sample, voc).Walk();
}

int VocInit() { return 1; }
void VocQuit() {}

int VocOpen(Vantu_Sample *sample, const char *)
{
    QEL_RWops *rw = sample->state->stream;
    const int file_start = io::Tell(rw);
    char signature[sizeof kSignature];
    uint16_t data_offset;
    if (!io::ReadExact(rw, signature, sizeof signature)) {
        Vantu_SetThreadError("VOC: i/o error");
        return 0;
    }
    if (std::memcmp(signature, kSignature, sizeof kSignature) != 0) {
        Vantu_SetThreadError("VOC: Wrong signature; not a VOC file.");
        return 0;
    }
    if (!io::ReadLE16(rw, data_offset)) {
        Vantu_SetThreadError("VOC: i/o error");
        return 0;
    }
    // The offset counts from the signature, which is where the file starts.
    if (file_start < 0 || !io::SeekTo(rw, static_cast<int64_t>(file_start) + data_offset)) {
        Vantu_SetThreadError("VOC: Failed to seek to data block.");
        return 0;
    }
    const int64_t first_block = static_cast<int64_t>(file_start) + data_offset;
    return OpenWithRecord<VocPrivate>(sample, [&](VocPrivate &voc) {
        voc.rate_value = -1;
        voc.first_block = first_block;
        if (!BlockWalker(sample, voc).Walk())
            return false;
        if (voc.rate_value == -1) {
            Vantu_SetThreadError("VOC: data had no sound!");
            return false;
        }
        sample->actual.format = voc.bytes_per_sample == 2 ? QEL_AUDIO_S16LSB : QEL_AUDIO_U8;
        sample->actual.channels = static_cast<uint8_t>(voc.channels);
        return true;
    });
}

uint32_t VocRead(Vantu_Sample *sample)
{
    VocPrivate &voc = PrivateOf(sample);
    const uint32_t size = sample->state->decoder_buffer_size;
    voc.write_position = 0;
    while (voc.write_position < size) {
        const uint32_t got = Step(sample, voc, size - voc.write_position, StepMode::read);
        if (got == 0 || !WalkOnIfUsedUp(sample, voc)) {
            sample->flags |= voc.error ? VANTU_FLAG_ERROR : VANTU_FLAG_EOF;
            return voc.write_position;
        }
    }
    return voc.write_position;
}

int VocRewind(Vantu_Sample *sample)
{
    VocPrivate &voc = PrivateOf(sample);
    if (!io::SeekTo(sample->state->stream, voc.first_block)) {
        Vantu_SetThreadError("I/O error");
        return 0;
    }
    voc.block_left = 0;
    return 1;
}

int VocSeek(Vantu_Sample *sample, uint32_t milliseconds)
{
    VocPrivate &voc = PrivateOf(sample);
    QEL_RWops *rw = sample->state->stream;
    const int position = io::Tell(rw);
    const VocPrivate saved = voc;
    auto restore = [&] {
        if (position >= 0)
            io::SeekTo(rw, position);
        voc = saved;
        return 0;
    };
    uint32_t remaining = Vantu_MillisecondsToBytes(&sample->actual, milliseconds);
    if (!VocRewind(sample))
        return restore();
    voc.write_position = 0;
    while (remaining > 0) {
        const uint32_t moved = Step(sample, voc, remaining, StepMode::skip);
        if (moved == 0 || !WalkOnIfUsedUp(sample, voc))
            return restore();
        remaining -= moved;
    }
    return 1;
}

const char *kExtensions[] = {"VOC", nullptr};

} // namespace

extern const Vantu_Decoder Vantu_VOCDecoder = {
    {kExtensions, "Creative Labs Voice format", kDecoderAuthor, kDecoderUrl},
    VocInit, VocQuit, VocOpen, CloseRecord<VocPrivate>, VocRead, VocRewind, VocSeek,
};

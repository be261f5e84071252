// The AIFF decoder: AIFF and uncompressed AIFC ("NONE"), delivered as signed
// 8-bit or signed 16-bit big-endian PCM as stored.  Samples of 9 to 16 bits
// come out as 16-bit words; wider samples and every compression type but
// "NONE" (including little-endian "sowt") are refused.
#include <cstring>

#include "sound/core/audio_formats.h"
#include "sound/core/stream_io.h"
#include "sound/decoders/chunk_walk.h"
#include "sound/decoders/decoder_record.h"
#include "sound/decoders/pcm_span.h"

namespace {

using namespace vantu;

// Reads AIFF and AIFC headers and then serves the sample data unchanged through a PcmSpan.
// AiffOpen has ReadHeader fill in the sample's actual format and the span's start and length;
// reading, rewinding and seeking afterwards work on that span alone. The record exists only
// between a successful open and CloseRecord, so those calls must not come before or after.
struct AiffPrivate {
    char compression[4];
    PcmSpan data;
};

AiffPrivate &PrivateOf(Vantu_Sample *sample) { return RecordOf<AiffPrivate>(sample); }

// The 80-bit extended rate as a whole number: the top 31 bits of the mantissa
// shifted by the exponent, so that integral rates up to 2^30 - 1 are exact and
// anything negative, below 1 or from 2^30 up gives 0.
uint32_t ExtendedToRate(const uint8_t (&b)[10])
{
    // b[0] and b[1] hold the sign and exponent. Only exponents 0x4000 to 0x401C pass, which also
    // keeps the shift below between 1 and 29.
    if ((b[0] & 0x80) || b[0] != 0x40 || b[1] > 0x1C)
        return 0;
    const uint32_t m = static_cast<uint32_t>(b[2]) << 23 | static_cast<uint32_t>(b[3]) << 15 |
                       static_cast<uint32_t>(b[4]) << 7 | static_cast<uint32_t>(b[5]) >> 1;
    // For 44100 the exponent is 0x400E and the mantissa starts AC 44, so m is 0xAC44 << 15;
    // shifting right by 29 - 14 = 15 gives 44100. Any fraction is cut off.
    return m >> (29 - b[1]);
}

struct Common {
    uint16_t channels;
    uint32_t frames;
    uint16_t bits;
    uint8_t rate[10];
    char compression[4];
};

bool ReadCommon(QEL_RWops *rw, Common &c)
{
    // FindChunk stops just behind the id, so the chunk size is still unread here.
    uint32_t size;
    if (!io::ReadBE32(rw, size) || !io::ReadBE16(rw, c.channels) || !io::ReadBE32(rw, c.frames) ||
        !io::ReadBE16(rw, c.bits) || !io::ReadExact(rw, c.rate, 10))
        return false;
    // The fixed fields take 2 + 4 + 2 + 10 = 18 bytes. A larger chunk carries a compression id
    // next; a plain one is treated as "NONE", so ReadHeader needs only one check.
    if (size > 18)
        return io::ReadTag(rw, c.compression);
    std::memcpy(c.compression, "NONE", 4);
    return true;
}

// Reads the header up to the sample data; false with a text stored.
bool ReadHeader(Vantu_Sample *sample, AiffPrivate &aiff)
{
    QEL_RWops *rw = sample->state->stream;
    char tag[4];
    uint32_t form_size;
    if (!io::ReadTag(rw, tag) || !io::TagIs(tag, "FORM")) {
        Vantu_SetThreadError("AIFF: Not a FORM file.");
        return false;
    }
    if (!io::ReadBE32(rw, form_size) || !io::ReadTag(rw, tag) || (!io::TagIs(tag, "AIFF") && !io::TagIs(tag, "AIFC"))) {
        Vantu_SetThreadError("AIFF: Not an AIFF or AIFC file.");
        return false;
    }
    // Remembered because the sound data may stand before the common chunk; the second search
    // starts again from here.
    const int first_chunk = io::Tell(rw);
    if (first_chunk < 0 || !FindChunk(rw, kIffChunks, "COMM")) {
        Vantu_SetThreadError("AIFF: No common chunk.");
        return false;
    }
    Common c;
    if (!ReadCommon(rw, c)) {
        Vantu_SetThreadError("AIFF: Can't read common chunk.");
        return false;
    }
    sample->actual.channels = static_cast<uint8_t>(c.channels);
    sample->actual.rate = ExtendedToRate(c.rate);
    // Bytes per frame as stored, with each sample rounded up to whole bytes: 12-bit stereo takes 2
    // * 2 = 4.
    uint32_t frame_bytes;
    if (c.bits <= 8) {
        sample->actual.format = QEL_AUDIO_S8;
        frame_bytes = sample->actual.channels;
    } else if (c.bits <= 16) {
        sample->actual.format = QEL_AUDIO_S16MSB;
        frame_bytes = 2u * sample->actual.channels;
    } else {
        Vantu_SetThreadError("AIFF: Unsupported sample size.");
        return false;
    }
    if (sample->actual.rate == 0) {
        Vantu_SetThreadError("AIFF: Unsupported sample rate.");
        return false;
    }
    std::memcpy(aiff.compression, c.compression, 4);
    if (std::memcmp(aiff.compression, "NONE", 4) != 0) {
        Vantu_SetThreadError("AIFF: Unsupported format");
        return false;
    }
    if (!io::SeekTo(rw, first_chunk) || !FindChunk(rw, kIffChunks, "SSND")) {
        Vantu_SetThreadError("AIFF: No sound data chunk.");
        return false;
    }
    uint32_t size, offset, block_size;
    int here;
    // The offset counts from behind these three words to the first frame, so the position is taken
    // after reading them. Adding in 64 bits lets SeekTo refuse a sum above INT_MAX instead of
    // seeing a wrapped one.
    if (!io::ReadBE32(rw, size) || !io::ReadBE32(rw, offset) || !io::ReadBE32(rw, block_size) ||
        (here = io::Tell(rw)) < 0 || !io::SeekTo(rw, static_cast<int64_t>(here) + offset)) {
        Vantu_SetThreadError("AIFF: Can't read sound data chunk.");
        return false;
    }
    aiff.data.start = static_cast<int64_t>(here) + offset;
    // The length comes from the frame count of the common chunk, not from this chunk's size.
    aiff.data.total = aiff.data.left = static_cast<int64_t>(frame_bytes) * c.frames;
    return true;
}

int AiffInit() { return 1; }
void AiffQuit() {}

int AiffOpen(Vantu_Sample *sample, const char *)
{
    return OpenWithRecord<AiffPrivate>(sample, [&](AiffPrivate &aiff) { return ReadHeader(sample, aiff); });
}

uint32_t AiffRead(Vantu_Sample *sample)
{
    Vantu_SampleState *state = sample->state;
    return PrivateOf(sample).data.Read(sample, state->decoder_buffer, state->decoder_buffer_size,
                                       EndRule::with_last_bytes);
}

int AiffRewind(Vantu_Sample *sample) { return PrivateOf(sample).data.Rewind(sample->state->stream); }

int AiffSeek(Vantu_Sample *sample, uint32_t milliseconds)
{
    // The data is delivered as stored, so a decoded byte offset is also a file offset within the
    // span. At 44100 Hz in 16-bit stereo, 500 ms is 22050 frames, or 88200 bytes.
    return PrivateOf(sample).data.Seek(sample->state->stream, Vantu_MillisecondsToBytes(&sample->actual, milliseconds));
}

const char *kExtensions[] = {"AIFF", nullptr};

} // namespace

extern const Vantu_Decoder Vantu_AIFFDecoder = {
    {kExtensions, "Audio Interchange File Format", kDecoderAuthor, kDecoderUrl},
    AiffInit, AiffQuit, AiffOpen, CloseRecord<AiffPrivate>, AiffRead, AiffRewind, AiffSeek,
};

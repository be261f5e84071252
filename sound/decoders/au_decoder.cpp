// The AU decoder: Sun/NeXT ".snd" files with 8-bit mu-law (expanded to signed
// 16-bit little-endian), 8-bit linear or 16-bit big-endian linear data, and
// headerless mu-law (8000 Hz mono) when the caller names the extension "au".
// Other encodings (A-law, floating point, ADPCM) are refused.
#include <array>

#include "sound/core/audio_formats.h"
#include "sound/core/stream_io.h"
#include "sound/decoders/decoder_record.h"
#include "sound/decoders/pcm_span.h"

namespace {

using namespace vantu;

constexpr uint32_t kEncodingMuLaw = 1;
constexpr uint32_t kEncodingLinear8 = 2;
constexpr uint32_t kEncodingLinear16 = 3;
constexpr int kHeaderWordsBytes = 24;

// G.711 mu-law expansion: 0x00 gives -32124, 0x80 gives 32124, 0xFF and 0x7F 0.
constexpr std::array<int16_t, 256> MakeMuLawTable()
{
    std::array<int16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        const int u = ~byte & 0xFF;
        const int exponent = (u >> 4) & 7;
        const int magnitude = (((u & 0x0F) << 3) + 0x84) << exponent;
        table[byte] = static_cast<int16_t>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
    }
    return table;
}
constexpr auto kMuLaw = MakeMuLawTable();

struct AuPrivate {
    PcmSpan data;
    uint32_t encoding;
};

AuPrivate &PrivateOf(Vantu_Sample *sample) { return RecordOf<AuPrivate>(sample); }

bool ReadHeader(Vantu_Sample *sample, const char *extension, AuPrivate &au)
{
    QEL_RWops *rw = sample->state->stream;
    char magic[4];
    uint32_t header_size, data_size, encoding, rate, channels;
    if (!io::ReadTag(rw, magic) || !io::ReadBE32(rw, header_size) || !io::ReadBE32(rw, data_size) ||
        !io::ReadBE32(rw, encoding) || !io::ReadBE32(rw, rate) || !io::ReadBE32(rw, channels)) {
        Vantu_SetThreadError("AU: bad header");
        return false;
    }
    if (io::TagIs(magic, ".snd")) {
        switch (encoding) {
        case kEncodingMuLaw: sample->actual.format = QEL_AUDIO_S16LSB; break;
        case kEncodingLinear8: sample->actual.format = QEL_AUDIO_S8; break;
        case kEncodingLinear16: sample->actual.format = QEL_AUDIO_S16MSB; break;
        default: Vantu_SetThreadError("AU: Unsupported .au encoding"); return false;
        }
        au.encoding = encoding;
        sample->actual.rate = rate;
        sample->actual.channels = static_cast<uint8_t>(channels);
        // The annotation after the six words runs to the header size.
        const int32_t header = static_cast<int32_t>(header_size);
        if (header > kHeaderWordsBytes && !io::SkipByReading(rw, static_cast<uint64_t>(header - kHeaderWordsBytes))) {
            Vantu_SetThreadError("I/O error");
            return false;
        }
        au.data.total = data_size;
    } else if (extension && Vantu_CompareNoCase(extension, "au") == 0) {
        const int here = io::Tell(rw);
        if (here < kHeaderWordsBytes || !io::SeekTo(rw, here - kHeaderWordsBytes)) {
            Vantu_SetThreadError("I/O error");
            return false;
        }
        au.encoding = kEncodingMuLaw;
        sample->actual = {QEL_AUDIO_S16LSB, 1, 8000};
        au.data.total = 0xFFFFFFFFu;   // the length is not known
    } else {
        Vantu_SetThreadError("AU: Not an .AU stream.");
        return false;
    }
    // A stream that cannot tell its position still plays, only not seek.
    au.data.start = io::Tell(rw);
    au.data.left = au.data.total;
    return true;
}

int AuInit() { return 1; }
void AuQuit() {}

int AuOpen(Vantu_Sample *sample, const char *extension)
{
    if (!OpenWithRecord<AuPrivate>(sample, [&](AuPrivate &au) { return ReadHeader(sample, extension, au); }))
        return 0;
    if (PrivateOf(sample).data.start < 0)
        sample->flags = 0;   // no position to come back to
    return 1;
}

uint32_t AuRead(Vantu_Sample *sample)
{
    AuPrivate &au = PrivateOf(sample);
    Vantu_SampleState *state = sample->state;
    uint8_t *buffer = state->decoder_buffer;
    if (au.encoding != kEncodingMuLaw)
        return au.data.Read(sample, buffer, state->decoder_buffer_size, EndRule::after_last_bytes);
    // Mu-law doubles in size: read into the upper half, expand forward from the
    // start (a sample is written only where its byte was already read).
    const uint32_t half = state->decoder_buffer_size / 2;
    const uint32_t got = au.data.Read(sample, buffer + half, half, EndRule::after_last_bytes);
    for (uint32_t i = 0; i < got; ++i) {
        const uint16_t v = static_cast<uint16_t>(kMuLaw[buffer[half + i]]);
        buffer[2 * i] = static_cast<uint8_t>(v);
        buffer[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return 2 * got;
}

int AuRewind(Vantu_Sample *sample) { return PrivateOf(sample).data.Rewind(sample->state->stream); }

int AuSeek(Vantu_Sample *sample, uint32_t milliseconds)
{
    AuPrivate &au = PrivateOf(sample);
    int64_t offset = Vantu_MillisecondsToBytes(&sample->actual, milliseconds);
    if (au.encoding == kEncodingMuLaw)
        offset /= 2;   // a time in decoded bytes, a place in file bytes
    return au.data.Seek(sample->state->stream, offset);
}

const char *kExtensions[] = {"AU", nullptr};

} // namespace

extern const Vantu_Decoder Vantu_AUDecoder = {
    {kExtensions, "Sun/NeXT audio file format", kDecoderAuthor, kDecoderUrl},
    AuInit, AuQuit, AuOpen, CloseRecord<AuPrivate>, AuRead, AuRewind, AuSeek,
};

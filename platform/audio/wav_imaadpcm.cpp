/*
 * wav_imaadpcm.cpp - the IMA ADPCM decoder of the WAV loader: 4-bit codes
 * against the 89-step table, one or two channels, each block starting from a
 * header sample and step index per channel, codes in groups of eight samples
 * per channel.
 *
 * Depends on wav_adpcm.h and the error texts.  A header step index above 88
 * is taken as 88; a block whose codes would not fit the block align is
 * refused when the decoder is set up.
 */
#include <cstdlib>

#include "platform/audio/wav_adpcm.h"
#include "platform/audio/wav_bytes.h"
#include "qel_error.h"

namespace qel::audio {

namespace {

constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int8_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The difference each code adds at each step index, signed: step / 8 plus
// step, step / 2 and step / 4 for the code's three low bits (each shift
// truncating on its own, as the codec does), negated by its top bit.  Looking
// it up keeps the work between one sample and the next short.
constexpr auto kDifference = [] {
    struct Table {
        int32_t at[89][16];
    } t{};
    for (int i = 0; i < 89; ++i)
        for (int code = 0; code < 16; ++code) {
            const int step = kStepTable[i];
            int d = step >> 3;
            if (code & 0x04)
                d += step;
            if (code & 0x02)
                d += step >> 1;
            if (code & 0x01)
                d += step >> 2;
            t.at[i][code] = (code & 0x08) ? -d : d;
        }
    return t;
}();

// One step of a channel whose sample and index live in registers.
inline int Decode(int &sample, int &index, unsigned code)
{
    int s = sample + kDifference.at[index][code];
    // Rarely out of range: a predicted branch keeps the clamp off the chain.
    if (__builtin_expect(s != static_cast<int16_t>(s), 0))
        s = s < 0 ? -32768 : 32767;
    sample = s;
    const int i = index + kIndexTable[code];
    index = i < 0 ? 0 : i > 88 ? 88 : i;
    return s;
}

constexpr uint32_t kGroupFrames = 8;
constexpr uint32_t kGroupBytes = 4;

// Groups of eight codes per channel after the one header sample.
constexpr uint64_t GroupsPerBlock(uint32_t spb) { return (static_cast<uint64_t>(spb) - 1 + kGroupFrames - 1) / kGroupFrames; }

} // namespace

int QEL_ImaAdpcmSetup(ImaAdpcmDecoder &dec, std::span<const uint8_t> fmt)
{
    if (!ParseWaveFormat(fmt, dec.wavefmt))
        return -1;
    if (fmt.size() < 20) {
        QEL_SetError("WAVE fmt chunk too short: %d bytes", static_cast<int>(fmt.size()));
        return -1;
    }
    dec.wSamplesPerBlock = LoadLE16(fmt, 18);
    return 0;
}

int16_t QEL_ImaAdpcmSample(ImaAdpcmChannel &state, uint8_t nybble)
{
    int sample = state.sample, index = state.index;
    Decode(sample, index, nybble & 0x0F);
    state.sample = sample;
    state.index = static_cast<int8_t>(index);
    return static_cast<int16_t>(sample);
}

namespace {

// Both channels' groups of a stereo block at once: the two chains from one
// sample to the next are independent, so the processor runs them side by
// side.  Each group is four bytes, low nibble first, which a little-endian
// word gives by shifting.
void UnpackStereoGroup(uint8_t *out, std::span<const uint8_t> codes, ImaAdpcmChannel *state, int count)
{
    int ls = state[0].sample, li = state[0].index, rs = state[1].sample, ri = state[1].index;
    uint32_t lc = LoadLE32(codes, 0), rc = LoadLE32(codes, kGroupBytes);
    for (int i = 0; i < count; ++i, out += 4, lc >>= 4, rc >>= 4) {
        StoreLE16(out, static_cast<int16_t>(Decode(ls, li, lc & 0x0F)));
        StoreLE16(out + 2, static_cast<int16_t>(Decode(rs, ri, rc & 0x0F)));
    }
    state[0] = {ls, static_cast<int8_t>(li)};
    state[1] = {rs, static_cast<int8_t>(ri)};
}

} // namespace

void QEL_ImaAdpcmUnpackGroup(uint8_t *decoded, const uint8_t *encoded, int channel, int channels,
                             ImaAdpcmChannel &state, int count)
{
    uint8_t *out = decoded + channel * 2;
    const int frame = channels * 2;
    int sample = state.sample, index = state.index;
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = encoded[i / 2];
        const unsigned nybble = (i & 1) ? (byte >> 4) : (byte & 0x0F);
        StoreLE16(out + i * frame, static_cast<int16_t>(Decode(sample, index, nybble)));
    }
    state.sample = sample;
    state.index = static_cast<int8_t>(index);
}

int QEL_ImaAdpcmDecodeAll(ImaAdpcmDecoder &dec, uint8_t **audio_buf, uint32_t *audio_len)
{
    const uint32_t channels = dec.wavefmt.channels;
    const uint32_t align = dec.wavefmt.blockalign;
    const uint32_t spb = dec.wSamplesPerBlock;
    const uint64_t needed = (kGroupBytes + GroupsPerBlock(spb) * kGroupBytes) * channels;
    if (!CheckAdpcmBlocks("IMA", channels, spb, 1, align, needed))
        return -1;
    uint32_t out_len = 0;
    uint8_t *decoded = AllocateAdpcmOutput(*audio_len, align, spb, channels, out_len);
    if (decoded == nullptr)
        return -1;

    const std::span<const uint8_t> input(*audio_buf, *audio_len);
    const uint32_t blocks = *audio_len / align;
    const uint32_t frame_bytes = channels * 2;
    uint8_t *out = decoded;
    for (uint32_t b = 0; b < blocks; ++b) {
        const auto block = input.subspan(static_cast<size_t>(b) * align, align);
        size_t at = 0;
        for (uint32_t c = 0; c < channels; ++c, at += 4) {
            dec.state[c].sample = static_cast<int16_t>(LoadLE16(block, at));
            const uint8_t index = block[at + 2];
            dec.state[c].index = static_cast<int8_t>(index > 88 ? 88 : index);
            StoreLE16(out + c * 2, static_cast<int16_t>(dec.state[c].sample));
        }
        out += frame_bytes;
        for (uint32_t left = spb - 1; left > 0;) {
            const int count = static_cast<int>(left < kGroupFrames ? left : kGroupFrames);
            if (channels == 2) {
                UnpackStereoGroup(out, block.subspan(at, 2 * kGroupBytes), dec.state, count);
                at += 2 * kGroupBytes;
            } else {
                QEL_ImaAdpcmUnpackGroup(out, block.data() + at, 0, 1, dec.state[0], count);
                at += kGroupBytes;
            }
            out += static_cast<size_t>(count) * frame_bytes;
            left -= static_cast<uint32_t>(count);
        }
    }
    std::free(*audio_buf);
    *audio_buf = decoded;
    *audio_len = out_len;
    return 0;
}

} // namespace qel::audio

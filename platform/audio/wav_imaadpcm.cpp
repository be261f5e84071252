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
    const int step = kStepTable[state.index];
    int delta = step >> 3;
    if (nybble & 0x04)
        delta += step;
    if (nybble & 0x02)
        delta += step >> 1;
    if (nybble & 0x01)
        delta += step >> 2;
    if (nybble & 0x08)
        delta = -delta;
    state.sample += delta;
    int index = state.index + kIndexTable[nybble & 0x0F];
    state.index = static_cast<int8_t>(index < 0 ? 0 : index > 88 ? 88 : index);
    state.sample = state.sample < -32768 ? -32768 : state.sample > 32767 ? 32767 : state.sample;
    return static_cast<int16_t>(state.sample);
}

void QEL_ImaAdpcmUnpackGroup(uint8_t *decoded, const uint8_t *encoded, int channel, int channels,
                             ImaAdpcmChannel &state, int count)
{
    uint8_t *out = decoded + channel * 2;
    const int frame = channels * 2;
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = encoded[i / 2];
        const uint8_t nybble = (i & 1) ? (byte >> 4) : (byte & 0x0F);
        StoreLE16(out + i * frame, QEL_ImaAdpcmSample(state, nybble));
    }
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
            for (uint32_t c = 0; c < channels; ++c, at += kGroupBytes)
                QEL_ImaAdpcmUnpackGroup(out, block.data() + at, static_cast<int>(c), static_cast<int>(channels),
                                        dec.state[c], count);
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

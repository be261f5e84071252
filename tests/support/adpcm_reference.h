/*
 * adpcm_reference.h - Microsoft and IMA ADPCM written out plainly, sample by
 * sample from the codecs' rules, for tests that pin the decoders' bits on
 * blocks the corpus does not have: noise for codes, and headers with large
 * steps and samples at the ends of the range, so that clamping and the
 * 16-bit step field are exercised.
 */
#ifndef QEL_TESTS_SUPPORT_ADPCM_REFERENCE_H
#define QEL_TESTS_SUPPORT_ADPCM_REFERENCE_H

#include <cstdint>
#include <vector>

namespace qeltest {

using AdpcmBytes = std::vector<uint8_t>;

// A coefficient set that reaches further than the usual one without letting
// the predictor's sum leave 32 bits.
inline constexpr int16_t kWideMsCoefficients[7][2] = {{256, 0},      {512, -256},  {0, 0},       {192, 64},
                                                      {16384, -16384}, {-16384, 16384}, {392, -232}};

inline int Clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

inline uint32_t NextNoise(uint32_t &seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

inline void PutLE16(AdpcmBytes &b, int v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}

// `count` MS ADPCM blocks of `align` bytes: random predictors below 7, steps
// from tiny to the field's largest, random header samples, noise as codes.
inline AdpcmBytes NoisyMsAdpcmBlocks(int channels, int align, int count, uint32_t seed)
{
    static const int kDeltas[] = {0, 16, 17, 300, 4000, 30000, 65535};
    AdpcmBytes out;
    for (int b = 0; b < count; ++b) {
        const size_t start = out.size();
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<uint8_t>(NextNoise(seed) % 7));
        for (int c = 0; c < channels; ++c)
            PutLE16(out, kDeltas[NextNoise(seed) % 7]);
        for (int i = 0; i < 2 * channels; ++i)
            PutLE16(out, static_cast<int>(NextNoise(seed) & 0xFFFF) - 32768);
        while (out.size() < start + static_cast<size_t>(align))
            out.push_back(static_cast<uint8_t>(NextNoise(seed)));
    }
    return out;
}

// The samples of MS ADPCM blocks (interleaved), each block decoded from its
// header: sample2, sample1, then one sample per code, high nibble first.
inline std::vector<int16_t> ReferenceMsAdpcm(const AdpcmBytes &data, int channels, int align, int samples_per_block,
                                             const int16_t (*coeff)[2])
{
    static const int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                        768, 614, 512, 409, 307, 230, 230, 230};
    std::vector<int16_t> out;
    for (size_t at = 0; at + static_cast<size_t>(align) <= data.size(); at += static_cast<size_t>(align)) {
        const uint8_t *b = &data[at];
        auto word = [&](int i) { return static_cast<int16_t>(b[i] | b[i + 1] << 8); };
        int predictor[2], delta[2], s1[2], s2[2];
        for (int c = 0; c < channels; ++c) {
            predictor[c] = b[c];
            delta[c] = static_cast<uint16_t>(word(channels + 2 * c));
            s1[c] = word(3 * channels + 2 * c);
            s2[c] = word(5 * channels + 2 * c);
        }
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(s2[c]));
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(s1[c]));
        const int codes = (samples_per_block - 2) * channels;
        for (int k = 0; k < codes; ++k) {
            const int c = k % channels;
            const uint8_t byte = b[7 * channels + k / 2];
            const int nibble = (k & 1) ? (byte & 0x0F) : (byte >> 4);
            const int prediction = (s1[c] * coeff[predictor[c]][0] + s2[c] * coeff[predictor[c]][1]) / 256;
            const int sample = Clamp16(prediction + (nibble >= 8 ? nibble - 16 : nibble) * delta[c]);
            int next = delta[c] * kAdaptation[nibble] / 256;
            delta[c] = static_cast<uint16_t>(next < 16 ? 16 : next);
            s2[c] = s1[c];
            s1[c] = sample;
            out.push_back(static_cast<int16_t>(sample));
        }
    }
    return out;
}

// `count` IMA ADPCM blocks of `align` bytes: random header samples, step
// indices across the table (some above 88), noise as codes.
inline AdpcmBytes NoisyImaAdpcmBlocks(int channels, int align, int count, uint32_t seed)
{
    AdpcmBytes out;
    for (int b = 0; b < count; ++b) {
        const size_t start = out.size();
        for (int c = 0; c < channels; ++c) {
            PutLE16(out, static_cast<int>(NextNoise(seed) & 0xFFFF) - 32768);
            out.push_back(static_cast<uint8_t>(NextNoise(seed) % 100));
            out.push_back(0);
        }
        while (out.size() < start + static_cast<size_t>(align))
            out.push_back(static_cast<uint8_t>(NextNoise(seed)));
    }
    return out;
}

// The samples of IMA ADPCM blocks (interleaved): each channel's header
// sample, then groups of four bytes per channel, low nibble first.
inline std::vector<int16_t> ReferenceImaAdpcm(const AdpcmBytes &data, int channels, int align, int samples_per_block)
{
    static const int kSteps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
        31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
        130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
        544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
        2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
        9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int kIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    std::vector<int16_t> out;
    for (size_t at = 0; at + static_cast<size_t>(align) <= data.size(); at += static_cast<size_t>(align)) {
        const uint8_t *b = &data[at];
        int sample[2], index[2];
        const size_t first = out.size();
        out.resize(first + static_cast<size_t>(samples_per_block * channels));
        for (int c = 0; c < channels; ++c) {
            sample[c] = static_cast<int16_t>(b[4 * c] | b[4 * c + 1] << 8);
            index[c] = b[4 * c + 2] > 88 ? 88 : b[4 * c + 2];
            out[first + static_cast<size_t>(c)] = static_cast<int16_t>(sample[c]);
        }
        const uint8_t *codes = b + 4 * channels;
        for (int frame = 1; frame < samples_per_block; ++frame) {
            const int group = (frame - 1) / 8, within = (frame - 1) % 8;
            for (int c = 0; c < channels; ++c) {
                const uint8_t byte = codes[(group * channels + c) * 4 + within / 2];
                const int nibble = (within & 1) ? byte >> 4 : byte & 0x0F;
                const int step = kSteps[index[c]];
                int diff = step >> 3;
                if (nibble & 4)
                    diff += step;
                if (nibble & 2)
                    diff += step >> 1;
                if (nibble & 1)
                    diff += step >> 2;
                if (nibble & 8)
                    diff = -diff;
                sample[c] = Clamp16(sample[c] + diff);
                index[c] += kIndex[nibble];
                index[c] = index[c] < 0 ? 0 : index[c] > 88 ? 88 : index[c];
                out[first + static_cast<size_t>(frame * channels + c)] = static_cast<int16_t>(sample[c]);
            }
        }
    }
    return out;
}

} // namespace qeltest

#endif

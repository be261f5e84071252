/*
 * msadpcm_codes.h - the inner loop of Microsoft ADPCM decoding: the 4-bit
 * codes of a block, one or two channels, turned into 16-bit samples with the
 * predictor history kept in registers.  Header only, and plain C++ without
 * any of qel12's functions, so that the sound library's WAV decoder runs the
 * same loop as qel12's loader.
 *
 * The arithmetic is the codec's, exactly: the prediction from the two newest
 * samples and the block's coefficient pair, divided by 256 towards zero; the
 * code times the step added and clamped to 16 bits; the step scaled by the
 * code's adaptation factor, at least 16, and kept to 16 bits as the block
 * header's field is.
 */
#ifndef QEL_AUDIO_MSADPCM_CODES_H
#define QEL_AUDIO_MSADPCM_CODES_H

#include <cstddef>
#include <cstdint>

namespace qel::msadpcm {

inline constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                        768, 614, 512, 409, 307, 230, 230, 230};

// One channel's decoding state: its two newest samples, its step and its
// block's coefficient pair.
struct History {
    int sample1;   // the newer
    int sample2;
    int delta;
    int coeff1;
    int coeff2;
};

// Decodes the next sample of one channel from its code.
inline int Step(History &h, unsigned code)
{
    const int prediction = (h.sample1 * h.coeff1 + h.sample2 * h.coeff2) / 256;
    const int signed_code = static_cast<int>(code ^ 8) - 8;
    int sample = prediction + signed_code * h.delta;
    // Rarely out of range, so a branch the processor predicts keeps the
    // clamp off the chain from one sample to the next.
    if (__builtin_expect(sample != static_cast<int16_t>(sample), 0))
        sample = sample < 0 ? -32768 : 32767;
    const int delta = (h.delta * kAdaptation[code]) >> 8;
    h.delta = (delta < 16 ? 16 : delta) & 0xFFFF;
    h.sample2 = h.sample1;
    h.sample1 = sample;
    return sample;
}

inline void Put16(uint8_t *p, int v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// `frames` times: writes every channel's newest sample (little-endian, the
// channels interleaved), then decodes the next frame from the codes, high
// nibble first (with two channels a byte holds the first channel's code high
// and the second's low).  Returns the end of the samples written.  With one
// channel an odd count leaves the low nibble of the last byte read unused.
template <int Channels>
uint8_t *EmitThenStep(History *history, const uint8_t *codes, size_t frames, uint8_t *out)
{
    static_assert(Channels == 1 || Channels == 2);
    if constexpr (Channels == 2) {
        History l = history[0], r = history[1];
        for (size_t i = 0; i < frames; ++i, out += 4) {
            Put16(out, l.sample1);
            Put16(out + 2, r.sample1);
            const unsigned byte = codes[i];
            Step(l, byte >> 4);
            Step(r, byte & 0x0F);
        }
        history[0] = l;
        history[1] = r;
    } else {
        History h = history[0];
        size_t i = 0;
        for (; i + 2 <= frames; i += 2, out += 4) {
            const unsigned byte = codes[i / 2];
            Put16(out, h.sample1);
            Put16(out + 2, Step(h, byte >> 4));
            Step(h, byte & 0x0F);
        }
        if (i < frames) {
            Put16(out, h.sample1);
            out += 2;
            Step(h, codes[i / 2] >> 4);
        }
        history[0] = h;
    }
    return out;
}

} // namespace qel::msadpcm

#endif

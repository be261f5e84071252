/*
 * audio_sample.h - reading and writing one PCM sample of any of the library's
 * sample formats, and the dispatch from a format code to the matching sample
 * type, so that a converter or mixer is written once as a template.
 *
 * Values come out as int: 0..255 or 0..65535 for unsigned formats,
 * -128..127 or -32768..32767 for signed ones.  Stores keep the low bits, so a
 * value outside the range wraps to the sample width.
 */
#ifndef QEL_AUDIO_AUDIO_SAMPLE_H
#define QEL_AUDIO_AUDIO_SAMPLE_H

#include <cstdint>

#include "qel_audio.h"

namespace qel::audio {

inline constexpr uint16_t kFormatSizeMask = 0x00FF;
inline constexpr uint16_t kFormatBigEndian = 0x1000;
inline constexpr uint16_t kFormatSigned = 0x8000;

constexpr int SampleBits(uint16_t format) { return format & kFormatSizeMask; }
constexpr int SampleBytes(uint16_t format) { return (format & kFormatSizeMask) / 8; }

template <int Bits, bool Signed, bool Big>
struct Sample {
    static constexpr int bytes = Bits / 8;

    static int Load(const uint8_t *p)
    {
        if constexpr (Bits == 8) {
            return Signed ? static_cast<int>(static_cast<int8_t>(p[0])) : p[0];
        } else {
            const uint16_t raw = Big ? static_cast<uint16_t>((p[0] << 8) | p[1])
                                     : static_cast<uint16_t>(p[0] | (p[1] << 8));
            return Signed ? static_cast<int>(static_cast<int16_t>(raw)) : raw;
        }
    }

    static void Store(uint8_t *p, int value)
    {
        if constexpr (Bits == 8) {
            p[0] = static_cast<uint8_t>(value);
        } else {
            const auto raw = static_cast<uint16_t>(value);
            if constexpr (Big) {
                p[0] = static_cast<uint8_t>(raw >> 8);
                p[1] = static_cast<uint8_t>(raw);
            } else {
                p[0] = static_cast<uint8_t>(raw);
                p[1] = static_cast<uint8_t>(raw >> 8);
            }
        }
    }
};

using SampleU8 = Sample<8, false, false>;
using SampleS8 = Sample<8, true, false>;
using SampleU16LSB = Sample<16, false, false>;
using SampleS16LSB = Sample<16, true, false>;
using SampleU16MSB = Sample<16, false, true>;
using SampleS16MSB = Sample<16, true, true>;

// Calls fn(S{}) with the sample type of format, where format is taken by its
// size, sign and byte-order bits; returns false (calling nothing) for a size
// other than 8 or 16 bits.
template <typename Fn>
bool WithSampleType(uint16_t format, Fn &&fn)
{
    const bool is_signed = (format & kFormatSigned) != 0;
    const bool big = (format & kFormatBigEndian) != 0;
    switch (SampleBits(format)) {
    case 8:
        if (is_signed)
            fn(SampleS8{});
        else
            fn(SampleU8{});
        return true;
    case 16:
        if (is_signed)
            big ? fn(SampleS16MSB{}) : fn(SampleS16LSB{});
        else
            big ? fn(SampleU16MSB{}) : fn(SampleU16LSB{});
        return true;
    default:
        return false;
    }
}

} // namespace qel::audio

#endif

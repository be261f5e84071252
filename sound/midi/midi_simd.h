/*
 * midi_simd.h - the synthesizer's inner loops eight frames at a time with
 * SSE2 (which every x86-64 processor has): linear interpolation of a sample,
 * the adding of resampled frames into the 32-bit mix buffer, the saturating
 * fold of a group of voices into the block and the 16-bit output converters;
 * the first three also sixteen at a time with AVX2 (midi_simd_avx2.cpp)
 * where the processor has it.
 *
 * Each kernel returns how many frames it did, so the caller's plain loop
 * carries on from there with the same arithmetic; the results are exactly
 * those of the plain loops.  The forms without a suffix run the AVX2 form
 * where it may run and the SSE2 one on what it left; without SSE2 they do
 * none.
 */
#ifndef QEL_SOUND_MIDI_MIDI_SIMD_H
#define QEL_SOUND_MIDI_MIDI_SIMD_H

#include <cstdint>
#include <cstring>

#include "sound/midi/midi.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace midi_simd {

// Whether the AVX2 forms may run, asked once.
bool wide();

// The AVX2 forms; call them only when wide().
int32_t interpolate_avx2(int16_t *dest, const int16_t *src, int32_t o, int32_t inc, int32_t k);
int32_t mix_stereo_avx2(int32_t *buf, const int16_t *s, int32_t count, int32_t m, int32_t n);
int32_t mix_mono_avx2(int32_t *buf, const int16_t *s, int32_t count, int32_t m);
int32_t mix_stereo_pair_avx2(int32_t *buf, const int16_t *a, const int16_t *b, int32_t count, int32_t ma,
                             int32_t na, int32_t mb, int32_t nb);
int32_t fold_avx2(int32_t *dest, const int32_t *group, int32_t values, int32_t lim);

#if defined(__SSE2__)

// The two neighbouring frames src[i] and src[i + 1], low and high half.
inline __m128i frame_pair(const int16_t *src, int32_t o)
{
    int32_t pair;
    std::memcpy(&pair, src + (o >> MIDI_FRACTION_BITS), sizeof pair);
    return _mm_cvtsi32_si128(pair);
}

// Four interpolated frames from offsets o, o + inc, o + 2 inc, o + 3 inc (the
// lanes of offsets), as 32-bit lanes.  v1 (4096 - f) + v2 f is v1 × 4096 plus
// (v2 - v1) f, so its floor quotient by 4096 is the plain loop's
// v1 + ((v2 - v1) f >> 12).
inline __m128i interpolate4(const int16_t *src, int32_t o, int32_t inc, __m128i offsets)
{
    const __m128i a = _mm_unpacklo_epi32(frame_pair(src, o), frame_pair(src, o + inc));
    const __m128i b = _mm_unpacklo_epi32(frame_pair(src, o + 2 * inc), frame_pair(src, o + 3 * inc));
    const __m128i f = _mm_and_si128(offsets, _mm_set1_epi32(MIDI_FRACTION_MASK));
    const __m128i weights = _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(1 << MIDI_FRACTION_BITS), f),
                                         _mm_slli_epi32(f, 16));
    return _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi64(a, b), weights), MIDI_FRACTION_BITS);
}

// Interpolates frames of a stretch: dest[i] from offset o + i inc, for i
// below k; returns how many it did (a multiple of eight).
inline int32_t interpolate_sse2(int16_t *dest, const int16_t *src, int32_t o, int32_t inc, int32_t k)
{
    // Only the fraction bits of the lanes are used; the plain offsets pick
    // the frames.
    __m128i offsets = _mm_setr_epi32(o, o + inc, o + 2 * inc, o + 3 * inc);
    const __m128i step = _mm_set1_epi32(4 * inc);
    int32_t i = 0;
    for (; i + 8 <= k; i += 8) {
        const __m128i lo = interpolate4(src, o, inc, offsets);
        offsets = _mm_add_epi32(offsets, step);
        const __m128i hi = interpolate4(src, o + 4 * inc, inc, offsets);
        offsets = _mm_add_epi32(offsets, step);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), _mm_packs_epi32(lo, hi));
        o += 8 * inc;
    }
    return i;
}

// buf[2i] += m × s[i] and buf[2i + 1] += n × s[i] for i below count, gains
// 0 to 32767; returns frames done (a multiple of eight).
inline int32_t mix_stereo_sse2(int32_t *buf, const int16_t *s, int32_t count, int32_t m, int32_t n)
{
    // Each 32-bit lane pairs a frame with the gain and a zero, so the
    // multiply-add is the one product.
    const __m128i gains = _mm_setr_epi32(m, n, m, n);
    auto add = [&](int32_t *p, __m128i twice) {
        auto *q = reinterpret_cast<__m128i *>(p);
        const __m128i lo = _mm_unpacklo_epi32(twice, twice);
        const __m128i hi = _mm_unpackhi_epi32(twice, twice);
        _mm_storeu_si128(q, _mm_add_epi32(_mm_loadu_si128(q), _mm_madd_epi16(lo, gains)));
        _mm_storeu_si128(q + 1, _mm_add_epi32(_mm_loadu_si128(q + 1), _mm_madd_epi16(hi, gains)));
    };
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        add(buf + 2 * i, _mm_unpacklo_epi16(v, v));
        add(buf + 2 * i + 8, _mm_unpackhi_epi16(v, v));
    }
    return i;
}

// Two voices at once: buf[2i] += ma × a[i] + mb × b[i] and buf[2i + 1] +=
// na × a[i] + nb × b[i] for i below count, gains 0 to 32767 whose sums of
// products the caller keeps within 32 bits; returns frames done (a multiple
// of eight).
inline int32_t mix_stereo_pair_sse2(int32_t *buf, const int16_t *a, const int16_t *b, int32_t count, int32_t ma,
                                    int32_t na, int32_t mb, int32_t nb)
{
    // Each 32-bit lane pairs a frame of one voice with the same frame of the
    // other, so one multiply-add sums both products.
    const int32_t left = (ma & 0xFFFF) | (mb << 16), right = (na & 0xFFFF) | (nb << 16);
    const __m128i gains = _mm_setr_epi32(left, right, left, right);
    auto add = [&](int32_t *p, __m128i frames) {
        auto *q = reinterpret_cast<__m128i *>(p);
        _mm_storeu_si128(q, _mm_add_epi32(_mm_loadu_si128(q), _mm_madd_epi16(_mm_unpacklo_epi32(frames, frames), gains)));
        _mm_storeu_si128(q + 1, _mm_add_epi32(_mm_loadu_si128(q + 1),
                                              _mm_madd_epi16(_mm_unpackhi_epi32(frames, frames), gains)));
    };
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        add(buf + 2 * i, _mm_unpacklo_epi16(x, y));
        add(buf + 2 * i + 8, _mm_unpackhi_epi16(x, y));
    }
    return i;
}

// buf[i] += m × s[i] for i below count, gain 0 to 32767; returns frames done
// (a multiple of eight).
inline int32_t mix_mono_sse2(int32_t *buf, const int16_t *s, int32_t count, int32_t m)
{
    const __m128i gain = _mm_set1_epi32(m);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        auto *q = reinterpret_cast<__m128i *>(buf + i);
        _mm_storeu_si128(q, _mm_add_epi32(_mm_loadu_si128(q), _mm_madd_epi16(_mm_unpacklo_epi16(v, v), gain)));
        _mm_storeu_si128(q + 1,
                         _mm_add_epi32(_mm_loadu_si128(q + 1), _mm_madd_epi16(_mm_unpackhi_epi16(v, v), gain)));
    }
    return i;
}

// dest[i] = clamp(clamp(dest[i]) + clamp(group[i])) to within ±lim, for i
// below values; returns values done (a multiple of four).
inline int32_t fold_sse2(int32_t *dest, const int32_t *group, int32_t values, int32_t lim)
{
    const __m128i high = _mm_set1_epi32(lim);
    const __m128i low = _mm_set1_epi32(-lim);
    auto clamp = [&](__m128i x) {
        const __m128i over = _mm_cmpgt_epi32(x, high);
        x = _mm_or_si128(_mm_and_si128(over, high), _mm_andnot_si128(over, x));
        const __m128i under = _mm_cmpgt_epi32(low, x);
        return _mm_or_si128(_mm_and_si128(under, low), _mm_andnot_si128(under, x));
    };
    int32_t i = 0;
    for (; i + 4 <= values; i += 4) {
        auto *d = reinterpret_cast<__m128i *>(dest + i);
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i *>(group + i));
        _mm_storeu_si128(d, clamp(_mm_add_epi32(clamp(_mm_loadu_si128(d)), clamp(g))));
    }
    return i;
}

// 16-bit output values from mix values: v >> 13, saturated, is exactly the
// clip at ±2^28 and the shift; then XORed with flip and, when swap, with the
// bytes swapped.  Returns values done (a multiple of eight).
inline int32_t convert16(uint8_t *dest, const int32_t *src, int32_t count, uint16_t flip, bool swap)
{
    const __m128i mask = _mm_set1_epi16(static_cast<short>(flip));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 4));
        __m128i v = _mm_xor_si128(_mm_packs_epi32(_mm_srai_epi32(a, 13), _mm_srai_epi32(b, 13)), mask);
        if (swap)
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + 2 * i), v);
    }
    return i;
}

#else

inline int32_t interpolate_sse2(int16_t *, const int16_t *, int32_t, int32_t, int32_t) { return 0; }
inline int32_t mix_stereo_sse2(int32_t *, const int16_t *, int32_t, int32_t, int32_t) { return 0; }
inline int32_t mix_mono_sse2(int32_t *, const int16_t *, int32_t, int32_t) { return 0; }
inline int32_t mix_stereo_pair_sse2(int32_t *, const int16_t *, const int16_t *, int32_t, int32_t, int32_t, int32_t,
                                    int32_t)
{
    return 0;
}
inline int32_t fold_sse2(int32_t *, const int32_t *, int32_t, int32_t) { return 0; }
inline int32_t convert16(uint8_t *, const int32_t *, int32_t, uint16_t, bool) { return 0; }

#endif

inline int32_t interpolate(int16_t *dest, const int16_t *src, int32_t o, int32_t inc, int32_t k)
{
    const int32_t done = wide() ? interpolate_avx2(dest, src, o, inc, k) : 0;
    return done + interpolate_sse2(dest + done, src, o + done * inc, inc, k - done);
}

inline int32_t mix_stereo(int32_t *buf, const int16_t *s, int32_t count, int32_t m, int32_t n)
{
    const int32_t done = wide() ? mix_stereo_avx2(buf, s, count, m, n) : 0;
    return done + mix_stereo_sse2(buf + 2 * done, s + done, count - done, m, n);
}

inline int32_t mix_stereo_pair(int32_t *buf, const int16_t *a, const int16_t *b, int32_t count, int32_t ma,
                               int32_t na, int32_t mb, int32_t nb)
{
    const int32_t done = wide() ? mix_stereo_pair_avx2(buf, a, b, count, ma, na, mb, nb) : 0;
    return done + mix_stereo_pair_sse2(buf + 2 * done, a + done, b + done, count - done, ma, na, mb, nb);
}

inline int32_t mix_mono(int32_t *buf, const int16_t *s, int32_t count, int32_t m)
{
    const int32_t done = wide() ? mix_mono_avx2(buf, s, count, m) : 0;
    return done + mix_mono_sse2(buf + done, s + done, count - done, m);
}

inline int32_t fold(int32_t *dest, const int32_t *group, int32_t values, int32_t lim)
{
    const int32_t done = wide() ? fold_avx2(dest, group, values, lim) : 0;
    return done + fold_sse2(dest + done, group + done, values - done, lim);
}

}  // namespace midi_simd

#endif

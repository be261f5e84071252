/*
 * audio_simd.h - the inner loops of the busiest converter filters and of
 * signed 16-bit mixing: each in an AVX2 form (audio_simd_avx2.cpp, thirty-two
 * bytes at a time, run where the processor has it) and an SSE2 form (sixteen
 * bytes at a time, which every x86-64 processor has), each followed by the
 * caller's plain loop for what is left.
 *
 * Each kernel returns how many units it did, so the caller's scalar loop
 * carries on from there with the same arithmetic; every form gives the bytes
 * of the plain loop.  The dispatching forms (no suffix) run the AVX2 form
 * where it may run, then the SSE2 one on what it left; without SSE2 they do
 * none.  Kernels named "FromEnd" work in place from the end of the buffer
 * towards its start and report the trailing units they did.
 */
#ifndef QEL_AUDIO_AUDIO_SIMD_H
#define QEL_AUDIO_AUDIO_SIMD_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel::audio::simd {

// Whether the AVX2 forms may run (the platform core's feature query).
bool HasAvx2();

// The AVX2 forms; call them only when HasAvx2().
size_t MixS16LSBAvx2(uint8_t *dst, const uint8_t *src, size_t samples, int volume);
size_t XorPattern16Avx2(uint8_t *p, size_t bytes, uint16_t pattern);
size_t Widen8To16FromEndAvx2(uint8_t *p, size_t samples, bool big, uint8_t flip);
size_t StereoToMonoS16LSBAvx2(uint8_t *p, size_t pairs);
size_t RepeatFramesFromEndAvx2(uint8_t *p, size_t frames, int frame_bytes);

#if defined(__SSE2__)

inline __m128i Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void Store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Swaps the bytes of the first samples 16-bit samples; returns those done.
inline size_t SwapBytes16(uint8_t *p, size_t samples)
{
    size_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i v = Load(p + 2 * i);
        Store(p + 2 * i, _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
    return i;
}

// XORs every byte with the repeating 16-bit pattern; returns bytes done.
inline size_t XorPattern16Sse2(uint8_t *p, size_t bytes, uint16_t pattern)
{
    const __m128i mask = _mm_set1_epi16(static_cast<short>(pattern));
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        Store(p + i, _mm_xor_si128(Load(p + i), mask));
    return i;
}

// Widens the last samples 8-bit samples of p[0 .. samples), each XORed with
// flip, to 16-bit samples whose most significant byte is the sample and whose
// other byte is 0 (big: the sample byte first), from the end; returns how
// many of the trailing samples it did.
inline size_t Widen8To16FromEndSse2(uint8_t *p, size_t samples, bool big, uint8_t flip)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi8(static_cast<char>(flip));
    size_t done = 0;
    while (samples - done >= 16) {
        const size_t at = samples - done - 16;
        const __m128i v = _mm_xor_si128(Load(p + at), mask);
        Store(p + 2 * at + 16, big ? _mm_unpackhi_epi8(v, zero) : _mm_unpackhi_epi8(zero, v));
        Store(p + 2 * at, big ? _mm_unpacklo_epi8(v, zero) : _mm_unpacklo_epi8(zero, v));
        done += 16;
    }
    return done;
}

// Averages little-endian signed 16-bit pairs towards zero, in place, from
// pair `from` on (those before it done already); returns the pairs done in
// all.
inline size_t StereoToMonoS16LSBSse2(uint8_t *p, size_t pairs, size_t from = 0)
{
    const __m128i ones = _mm_set1_epi16(1);
    size_t i = from;
    for (; i + 8 <= pairs; i += 8) {
        // The pair sums as 32-bit lanes, halved towards zero; the average of
        // two 16-bit samples always fits 16 bits, so the pack is exact.
        auto avg = [&](__m128i v) {
            const __m128i sum = _mm_madd_epi16(v, ones);
            return _mm_srai_epi32(_mm_add_epi32(sum, _mm_srli_epi32(sum, 31)), 1);
        };
        const __m128i a = avg(Load(p + 4 * i));
        const __m128i b = avg(Load(p + 4 * i + 16));
        Store(p + 2 * i, _mm_packs_epi32(a, b));
    }
    return i;
}

// Writes each frame of frame_bytes (2 or 4) twice, from the end; returns how
// many of the trailing frames it did.
inline size_t RepeatFramesFromEndSse2(uint8_t *p, size_t frames, int frame_bytes)
{
    const size_t fb = static_cast<size_t>(frame_bytes);
    const size_t per_vector = 16 / fb;
    size_t done = 0;
    while (frames - done >= per_vector) {
        const size_t at = frames - done - per_vector;
        const __m128i v = Load(p + fb * at);
        if (fb == 4) {
            Store(p + 2 * fb * at + 16, _mm_unpackhi_epi32(v, v));
            Store(p + 2 * fb * at, _mm_unpacklo_epi32(v, v));
        } else {
            Store(p + 2 * fb * at + 16, _mm_unpackhi_epi16(v, v));
            Store(p + 2 * fb * at, _mm_unpacklo_epi16(v, v));
        }
        done += per_vector;
    }
    return done;
}

// dst = clamp(dst + src * volume / 128) for little-endian signed 16-bit
// samples, volume 0 to 128 (where the scaled value needs no wrapping);
// returns samples done.
inline size_t MixS16LSBSse2(uint8_t *dst, const uint8_t *src, size_t samples, int volume)
{
    const __m128i vol = _mm_set1_epi16(static_cast<short>(volume));
    const __m128i low_bits = _mm_set1_epi16(127);
    const __m128i zero = _mm_setzero_si128();
    // src * volume / 128 towards zero, from the two halves of the product:
    // the floor quotient, plus one where the product is negative and inexact.
    auto scale = [&](__m128i s) {
        const __m128i lo = _mm_mullo_epi16(s, vol);
        const __m128i hi = _mm_mulhi_epi16(s, vol);
        const __m128i floor = _mm_or_si128(_mm_slli_epi16(hi, 9), _mm_srli_epi16(lo, 7));
        const __m128i exact = _mm_cmpeq_epi16(_mm_and_si128(lo, low_bits), zero);
        const __m128i up = _mm_andnot_si128(exact, _mm_srai_epi16(hi, 15));
        return _mm_sub_epi16(floor, up);
    };
    size_t i = 0;
    for (; i + 8 <= samples; i += 8)
        Store(dst + 2 * i, _mm_adds_epi16(Load(dst + 2 * i), scale(Load(src + 2 * i))));
    return i;
}

#else

inline size_t SwapBytes16(uint8_t *, size_t) { return 0; }
inline size_t XorPattern16Sse2(uint8_t *, size_t, uint16_t) { return 0; }
inline size_t Widen8To16FromEndSse2(uint8_t *, size_t, bool, uint8_t) { return 0; }
inline size_t StereoToMonoS16LSBSse2(uint8_t *, size_t, size_t from = 0) { return from; }
inline size_t RepeatFramesFromEndSse2(uint8_t *, size_t, int) { return 0; }
inline size_t MixS16LSBSse2(uint8_t *, const uint8_t *, size_t, int) { return 0; }

#endif

inline size_t XorPattern16(uint8_t *p, size_t bytes, uint16_t pattern)
{
    const size_t done = HasAvx2() ? XorPattern16Avx2(p, bytes, pattern) : 0;
    return done + XorPattern16Sse2(p + done, bytes - done, pattern);
}

inline size_t Widen8To16FromEnd(uint8_t *p, size_t samples, bool big, uint8_t flip)
{
    const size_t done = HasAvx2() ? Widen8To16FromEndAvx2(p, samples, big, flip) : 0;
    return done + Widen8To16FromEndSse2(p, samples - done, big, flip);
}

inline size_t StereoToMonoS16LSB(uint8_t *p, size_t pairs)
{
    const size_t done = HasAvx2() ? StereoToMonoS16LSBAvx2(p, pairs) : 0;
    return StereoToMonoS16LSBSse2(p, pairs, done);
}

inline size_t RepeatFramesFromEnd(uint8_t *p, size_t frames, int frame_bytes)
{
    const size_t done = HasAvx2() ? RepeatFramesFromEndAvx2(p, frames, frame_bytes) : 0;
    return done + RepeatFramesFromEndSse2(p, frames - done, frame_bytes);
}

inline size_t MixS16LSB(uint8_t *dst, const uint8_t *src, size_t samples, int volume)
{
    const size_t done = HasAvx2() ? MixS16LSBAvx2(dst, src, samples, volume) : 0;
    return done + MixS16LSBSse2(dst + 2 * done, src + 2 * done, samples - done, volume);
}

} // namespace qel::audio::simd

#endif

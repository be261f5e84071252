/*
 * audio_simd_avx2.cpp - signed 16-bit mixing thirty-two bytes at a time, for
 * processors with AVX2 (asked at run time); the same arithmetic as the SSE2
 * loop of audio_simd.h.
 */
#include "platform/audio/audio_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qel::audio::simd {

__attribute__((target("avx2"))) size_t MixS16LSBAvx2(uint8_t *dst, const uint8_t *src, size_t samples, int volume)
{
    const __m256i vol = _mm256_set1_epi16(static_cast<short>(volume));
    const __m256i low_bits = _mm256_set1_epi16(127);
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 2 * i));
        const __m256i lo = _mm256_mullo_epi16(s, vol);
        const __m256i hi = _mm256_mulhi_epi16(s, vol);
        const __m256i floor = _mm256_or_si256(_mm256_slli_epi16(hi, 9), _mm256_srli_epi16(lo, 7));
        const __m256i exact = _mm256_cmpeq_epi16(_mm256_and_si256(lo, low_bits), zero);
        const __m256i up = _mm256_andnot_si256(exact, _mm256_srai_epi16(hi, 15));
        const __m256i scaled = _mm256_sub_epi16(floor, up);
        auto *d = reinterpret_cast<__m256i *>(dst + 2 * i);
        _mm256_storeu_si256(d, _mm256_adds_epi16(_mm256_loadu_si256(d), scaled));
    }
    return i;
}

__attribute__((target("avx2"))) size_t XorPattern16Avx2(uint8_t *p, size_t bytes, uint16_t pattern)
{
    const __m256i mask = _mm256_set1_epi16(static_cast<short>(pattern));
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        auto *v = reinterpret_cast<__m256i *>(p + i);
        _mm256_storeu_si256(v, _mm256_xor_si256(_mm256_loadu_si256(v), mask));
    }
    return i;
}

__attribute__((target("avx2"))) size_t Widen8To16LSBFromEndAvx2(uint8_t *p, size_t samples)
{
    size_t done = 0;
    while (samples - done >= 16) {
        const size_t at = samples - done - 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        const __m256i wide = _mm256_slli_epi16(_mm256_cvtepu8_epi16(v), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 2 * at), wide);
        done += 16;
    }
    return done;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace qel::audio::simd

#else

namespace qel::audio::simd {

size_t MixS16LSBAvx2(uint8_t *, const uint8_t *, size_t, int) { return 0; }
size_t XorPattern16Avx2(uint8_t *, size_t, uint16_t) { return 0; }
size_t Widen8To16LSBFromEndAvx2(uint8_t *, size_t) { return 0; }
bool HasAvx2() { return false; }

} // namespace qel::audio::simd

#endif

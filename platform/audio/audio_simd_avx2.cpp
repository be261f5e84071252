/*
 * audio_simd_avx2.cpp - the AVX2 forms of the kernels of audio_simd.h,
 * thirty-two bytes at a time, for processors that have it (asked once through
 * the platform core's feature query).  Each gives the bytes of the SSE2 form
 * and of the plain loop.
 */
#include "platform/audio/audio_simd.h"

#include "platform/core/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qel::audio::simd {

namespace {

#define QEL_AVX2 __attribute__((target("avx2")))

QEL_AVX2 inline __m256i Load256(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
QEL_AVX2 inline void Store256(uint8_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

// The 64-bit quarters in the order 0, 2, 1, 3: the in-lane unpacks that
// follow then give the elements in memory order.
QEL_AVX2 inline __m256i Interleaved(__m256i v) { return _mm256_permute4x64_epi64(v, 0xD8); }

// The average towards zero of the two 16-bit samples of each 32-bit lane.
QEL_AVX2 inline __m256i PairAverages(__m256i v)
{
    const __m256i sum = _mm256_madd_epi16(v, _mm256_set1_epi16(1));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_srli_epi32(sum, 31)), 1);
}

template <bool Full>
QEL_AVX2 size_t MixS16(uint8_t *dst, const uint8_t *src, size_t samples, int volume)
{
    // src * volume / 128 towards zero is the sign of src on
    // floor(|src| * volume / 128), which is the high half of the unsigned
    // product |src| * (volume << 9) (|-32768| reads as 32768 unsigned).
    // Full volume keeps src as it is, and (128 << 9) does not fit 16 bits.
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(volume << 9));
    size_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        const __m256i s = Load256(src + 2 * i);
        const __m256i scaled = Full ? s : _mm256_sign_epi16(_mm256_mulhi_epu16(_mm256_abs_epi16(s), factor), s);
        Store256(dst + 2 * i, _mm256_adds_epi16(Load256(dst + 2 * i), scaled));
    }
    return i;
}

} // namespace

QEL_AVX2 size_t MixS16LSBAvx2(uint8_t *dst, const uint8_t *src, size_t samples, int volume)
{
    return volume == 128 ? MixS16<true>(dst, src, samples, volume) : MixS16<false>(dst, src, samples, volume);
}

QEL_AVX2 size_t XorPattern16Avx2(uint8_t *p, size_t bytes, uint16_t pattern)
{
    const __m256i mask = _mm256_set1_epi16(static_cast<short>(pattern));
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
        Store256(p + i, _mm256_xor_si256(Load256(p + i), mask));
    return i;
}

QEL_AVX2 size_t Widen8To16FromEndAvx2(uint8_t *p, size_t samples, bool big, uint8_t flip)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(flip));
    size_t done = 0;
    while (samples - done >= 32) {
        const size_t at = samples - done - 32;
        const __m256i v = Interleaved(_mm256_xor_si256(Load256(p + at), mask));
        Store256(p + 2 * at + 32, big ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpackhi_epi8(zero, v));
        Store256(p + 2 * at, big ? _mm256_unpacklo_epi8(v, zero) : _mm256_unpacklo_epi8(zero, v));
        done += 32;
    }
    return done;
}

QEL_AVX2 size_t StereoToMonoS16LSBAvx2(uint8_t *p, size_t pairs)
{
    size_t i = 0;
    // Each step reads 64 bytes at 4 i and writes 32 at 2 i, which never
    // reaches bytes a later step still has to read.
    for (; i + 16 <= pairs; i += 16) {
        const __m256i a = PairAverages(Load256(p + 4 * i));
        const __m256i b = PairAverages(Load256(p + 4 * i + 32));
        Store256(p + 2 * i, _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
    }
    return i;
}

QEL_AVX2 size_t RepeatFramesFromEndAvx2(uint8_t *p, size_t frames, int frame_bytes)
{
    const size_t fb = static_cast<size_t>(frame_bytes);
    const size_t per_vector = 32 / fb;
    size_t done = 0;
    while (frames - done >= per_vector) {
        const size_t at = frames - done - per_vector;
        const __m256i v = Interleaved(Load256(p + fb * at));
        if (fb == 4) {
            Store256(p + 2 * fb * at + 32, _mm256_unpackhi_epi32(v, v));
            Store256(p + 2 * fb * at, _mm256_unpacklo_epi32(v, v));
        } else {
            Store256(p + 2 * fb * at + 32, _mm256_unpackhi_epi16(v, v));
            Store256(p + 2 * fb * at, _mm256_unpacklo_epi16(v, v));
        }
        done += per_vector;
    }
    return done;
}

bool HasAvx2() { return qel::HasAvx2(); }

} // namespace qel::audio::simd

#else

namespace qel::audio::simd {

size_t MixS16LSBAvx2(uint8_t *, const uint8_t *, size_t, int) { return 0; }
size_t XorPattern16Avx2(uint8_t *, size_t, uint16_t) { return 0; }
size_t Widen8To16FromEndAvx2(uint8_t *, size_t, bool, uint8_t) { return 0; }
size_t StereoToMonoS16LSBAvx2(uint8_t *, size_t) { return 0; }
size_t RepeatFramesFromEndAvx2(uint8_t *, size_t, int) { return 0; }
bool HasAvx2() { return false; }

} // namespace qel::audio::simd

#endif

// The 8-8-8 alpha blends of rows eight pixels at a time, per surface and per
// pixel, for processors with AVX2 (the caller asks the platform core's feature
// query); the same arithmetic as the SSE2 and plain loops of blit_alpha.cpp.
#include "platform/video/blend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define QEL_AVX2 __attribute__((target("avx2")))

namespace {

QEL_AVX2 inline __m256i Load256(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
QEL_AVX2 inline void Store256(uint8_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

// (s a + d b) >> 8 per byte of eight pixels, a and b in every 16-bit lane of
// the pixels they weigh, with a + b = 256: the sum never exceeds 255 * 256,
// so it is exact in unsigned 16-bit lanes.  The unpacks and the pack work
// within each 128-bit half alike, so the pixels come back in their places.
QEL_AVX2 inline __m256i Weighted(__m256i s, __m256i d, __m256i a_lo, __m256i a_hi, __m256i b_lo, __m256i b_hi)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), a_lo),
                                        _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), b_lo));
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), a_hi),
                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), b_hi));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

} // namespace

QEL_AVX2 size_t qel::px::SurfaceAlpha888RowAvx2(const uint8_t *s, uint8_t *d, size_t w, int a)
{
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    size_t x = 0;
    if (a == 128) {
        // floor((s + d) / 2): the rounding-up average less the odd bit.
        const __m256i one = _mm256_set1_epi8(1);
        for (; x + 8 <= w; x += 8) {
            const __m256i sv = Load256(s + 4 * x), dv = Load256(d + 4 * x);
            const __m256i avg = _mm256_sub_epi8(_mm256_avg_epu8(sv, dv), _mm256_and_si256(_mm256_xor_si256(sv, dv), one));
            Store256(d + 4 * x, _mm256_or_si256(avg, top));
        }
        return x;
    }
    const __m256i sa = _mm256_set1_epi16(static_cast<short>(a));
    const __m256i da = _mm256_set1_epi16(static_cast<short>(256 - a));
    for (; x + 8 <= w; x += 8)
        Store256(d + 4 * x, _mm256_or_si256(Weighted(Load256(s + 4 * x), Load256(d + 4 * x), sa, sa, da, da), top));
    return x;
}

QEL_AVX2 size_t qel::px::PixelAlpha888RowAvx2(const uint8_t *s, uint8_t *d, size_t w)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Each pixel's alpha byte into the four 16-bit lanes of that pixel as the
    // unpacks lay them out: pixels 0 and 1 of each half for the low unpack,
    // 2 and 3 for the high one.
    const __m256i spread_lo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1,
                                               3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i spread_hi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1,
                                               11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    size_t x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i sv = Load256(s + 4 * x), dv = Load256(d + 4 * x);
        const __m256i a_lo = _mm256_shuffle_epi8(sv, spread_lo), a_hi = _mm256_shuffle_epi8(sv, spread_hi);
        __m256i rgb = Weighted(sv, dv, a_lo, a_hi, _mm256_sub_epi16(c256, a_lo), _mm256_sub_epi16(c256, a_hi));
        const __m256i alpha = _mm256_srli_epi32(sv, 24);
        rgb = _mm256_blendv_epi8(rgb, sv, _mm256_cmpeq_epi32(alpha, _mm256_set1_epi32(255)));
        rgb = _mm256_blendv_epi8(rgb, dv, _mm256_cmpeq_epi32(alpha, zero));
        Store256(d + 4 * x, _mm256_blendv_epi8(rgb, dv, top));
    }
    return x;
}

#else

size_t qel::px::SurfaceAlpha888RowAvx2(const uint8_t *, uint8_t *, size_t, int) { return 0; }
size_t qel::px::PixelAlpha888RowAvx2(const uint8_t *, uint8_t *, size_t) { return 0; }

#endif

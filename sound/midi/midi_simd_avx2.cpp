// The synthesizer's interpolation, mixing and fold sixteen frames (or eight
// values) at a time with AVX2, for processors that have it; the same
// arithmetic as the SSE2 forms of midi_simd.h and the plain loops behind
// them.  Depends on sound/core/cpu_wide.h for the processor query.
#include "sound/midi/midi_simd.h"

#include <algorithm>

#include "sound/core/cpu_wide.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace midi_simd {

bool wide() { return vantu::HasAvx2(); }

namespace {

#define MIDI_AVX2 __attribute__((target("avx2")))

MIDI_AVX2 inline __m256i load(const void *p) { return _mm256_loadu_si256(static_cast<const __m256i *>(p)); }
MIDI_AVX2 inline void store(void *p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }

// The pairs of neighbouring frames (src[i], src[i + 1]) for i = base ..
// base + 15, as the 32-bit lanes of two vectors: reads frames base to
// base + 16.
struct Pairs {
    __m256i low, high;
};

MIDI_AVX2 inline Pairs pairs_from(const int16_t *src, int32_t base)
{
    const auto at = [src, base](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + base + k)); };
    const __m128i a = at(0), a1 = at(1), b = at(8), b1 = at(9);
    return {_mm256_set_m128i(_mm_unpackhi_epi16(a, a1), _mm_unpacklo_epi16(a, a1)),
            _mm256_set_m128i(_mm_unpackhi_epi16(b, b1), _mm_unpacklo_epi16(b, b1))};
}

// The lanes' pairs weighted by 4096 - f and f (the low and high half of
// each lane of weights) in one multiply-add and floored by 4096 (see
// interpolate4).
MIDI_AVX2 inline __m256i weigh(__m256i pairs, __m256i weights)
{
    return _mm256_srai_epi32(_mm256_madd_epi16(pairs, weights), MIDI_FRACTION_BITS);
}

// Each lane's frame index less that of the group's lowest lane (lane 0
// stepping forwards, lane 7 backwards).
template <bool Forward>
MIDI_AVX2 inline __m256i relative(__m256i offsets)
{
    const __m256i frames = _mm256_srai_epi32(offsets, MIDI_FRACTION_BITS);
    const __m256i lowest = Forward ? _mm256_broadcastd_epi32(_mm256_castsi256_si128(frames))
                                   : _mm256_permutevar8x32_epi32(frames, _mm256_set1_epi32(7));
    return _mm256_sub_epi32(frames, lowest);
}

// Eight interpolated frames at the offsets in the lanes, whose frames lie
// within 15 of base, the lowest lane's: each lane's pair picked from the
// pairs from base.  Reads frames base to base + 16.
template <bool Forward>
MIDI_AVX2 inline __m256i interpolate8(const int16_t *src, int32_t base, __m256i offsets, __m256i weights)
{
    const Pairs p = pairs_from(src, base);
    const __m256i d = relative<Forward>(offsets);
    const __m256i pairs = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(p.low, d), _mm256_permutevar8x32_epi32(p.high, d),
                                             _mm256_cmpgt_epi32(d, _mm256_set1_epi32(7)));
    return weigh(pairs, weights);
}

// The same for lanes whose frames lie within 7 of base (steps of at most one
// frame): the eight pairs from base hold them all.  Reads frames base to
// base + 8.
template <bool Forward>
MIDI_AVX2 inline __m256i interpolate8_near(const int16_t *src, int32_t base, __m256i offsets, __m256i weights)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + base));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + base + 1));
    const __m256i pairs = _mm256_set_m128i(_mm_unpackhi_epi16(a, a1), _mm_unpacklo_epi16(a, a1));
    return weigh(_mm256_permutevar8x32_epi32(pairs, relative<Forward>(offsets)), weights);
}

// How many groups of sixteen frames the loop may do: the frames read from
// each group of eight's lowest frame on (reach more) must lie within those
// the whole stretch reads, up to the pair of its highest offset.  Forwards
// the groups' lowest frames rise, so the loop stops a group or two before
// the stretch's end; backwards they fall, so the first group decides.
MIDI_AVX2 inline int32_t group_count(int32_t o, int32_t inc, int32_t k, int32_t reach)
{
    if (inc < 0) {
        const int64_t top = (int64_t(o) >> MIDI_FRACTION_BITS) + 1;
        return ((int64_t(o) + 7 * inc) >> MIDI_FRACTION_BITS) + reach > top ? 0 : k / 16;
    }
    const int64_t top = ((int64_t(o) + int64_t(k - 1) * inc) >> MIDI_FRACTION_BITS) + 1;
    // Group g's second eight start at o + (16 g + 8) inc, whose frame plus
    // reach may be top at most.
    const int64_t room = ((top - reach + 1) << MIDI_FRACTION_BITS) - 1 - o - 8 * int64_t(inc);
    if (room < 0)
        return 0;
    return static_cast<int32_t>(std::min<int64_t>(k / 16, room / (16 * int64_t(inc)) + 1));
}

// The loop of interpolate_avx2, sixteen frames at a time, each group of
// eight from its lowest frame on.  Near: steps of at most one frame, whose
// groups read 9 frames, not 17.
template <bool Near, bool Forward>
MIDI_AVX2 inline int32_t interpolate_groups(int16_t *dest, const int16_t *src, int32_t o, int32_t inc, int32_t k)
{
    const int32_t groups = group_count(o, inc, k, Near ? 8 : 16);
    constexpr int32_t low_lane = Forward ? 0 : 7;
    __m256i offsets = _mm256_add_epi32(_mm256_set1_epi32(o), _mm256_mullo_epi32(_mm256_set1_epi32(inc),
                                                                               _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256i step = _mm256_set1_epi32(8 * inc);
    // The fractions of a group's sixteen offsets as 16-bit values, in the
    // order 0-3, 8-11 | 4-7, 12-15, so that interleaving them with
    // 4096 less them gives the weights of the first eight and of the
    // second; they advance by 16 inc modulo 4096 (2^16 is a multiple).
    const __m256i mask = _mm256_set1_epi32(MIDI_FRACTION_MASK);
    __m256i fractions = _mm256_packus_epi32(_mm256_and_si256(offsets, mask),
                                            _mm256_and_si256(_mm256_add_epi32(offsets, step), mask));
    const __m256i advance = _mm256_set1_epi16(static_cast<int16_t>((16 * inc) & MIDI_FRACTION_MASK));
    const __m256i mask16 = _mm256_set1_epi16(MIDI_FRACTION_MASK);
    const __m256i unit = _mm256_set1_epi16(1 << MIDI_FRACTION_BITS);
    for (int32_t g = 0; g < groups; ++g, o += 16 * inc) {
        const int32_t base_lo = (o + low_lane * inc) >> MIDI_FRACTION_BITS;
        const int32_t base_hi = (o + (8 + low_lane) * inc) >> MIDI_FRACTION_BITS;
        const __m256i rest = _mm256_sub_epi16(unit, fractions);
        const __m256i w_lo = _mm256_unpacklo_epi16(rest, fractions);
        const __m256i w_hi = _mm256_unpackhi_epi16(rest, fractions);
        const __m256i lo = Near ? interpolate8_near<Forward>(src, base_lo, offsets, w_lo)
                                : interpolate8<Forward>(src, base_lo, offsets, w_lo);
        offsets = _mm256_add_epi32(offsets, step);
        const __m256i hi = Near ? interpolate8_near<Forward>(src, base_hi, offsets, w_hi)
                                : interpolate8<Forward>(src, base_hi, offsets, w_hi);
        offsets = _mm256_add_epi32(offsets, step);
        fractions = _mm256_and_si256(_mm256_add_epi16(fractions, advance), mask16);
        // The pack works within each half: put the four quarters back in order.
        store(dest + 16 * g, _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8));
    }
    return 16 * groups;
}

} // namespace

MIDI_AVX2 int32_t interpolate_avx2(int16_t *dest, const int16_t *src, int32_t o, int32_t inc, int32_t k)
{
    // Eight steps of less than two frames each span at most 15 frames; of at
    // most one frame, at most 7.
    if (inc <= -8192 || inc >= 8192 || k < 16)
        return 0;
    const bool near = inc >= -4096 && inc <= 4096;
    if (inc > 0)
        return near ? interpolate_groups<true, true>(dest, src, o, inc, k)
                    : interpolate_groups<false, true>(dest, src, o, inc, k);
    return near ? interpolate_groups<true, false>(dest, src, o, inc, k)
                : interpolate_groups<false, false>(dest, src, o, inc, k);
}

MIDI_AVX2 int32_t mix_stereo_avx2(int32_t *buf, const int16_t *s, int32_t count, int32_t m, int32_t n)
{
    // Each 32-bit lane holds a frame in its low half and the gain pairs it
    // with a zero, so the multiply-add is the one product.
    const __m256i gains = _mm256_setr_epi32(m, n, m, n, m, n, m, n);
    const __m256i first = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i second = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        for (int half = 0; half < 2; ++half) {
            const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8 * half)));
            int32_t *p = buf + 2 * i + 16 * half;
            store(p, _mm256_add_epi32(load(p), _mm256_madd_epi16(_mm256_permutevar8x32_epi32(v, first), gains)));
            store(p + 8, _mm256_add_epi32(load(p + 8), _mm256_madd_epi16(_mm256_permutevar8x32_epi32(v, second), gains)));
        }
    }
    return i;
}

MIDI_AVX2 int32_t mix_stereo_pair_avx2(int32_t *buf, const int16_t *a, const int16_t *b, int32_t count, int32_t ma,
                                       int32_t na, int32_t mb, int32_t nb)
{
    // Each 32-bit lane pairs a frame of one voice with the same frame of the
    // other, so one multiply-add sums both products.
    const int32_t left = (ma & 0xFFFF) | (mb << 16), right = (na & 0xFFFF) | (nb << 16);
    const __m256i gains = _mm256_setr_epi32(left, right, left, right, left, right, left, right);
    // The interleaves work within each half: frames 0-3 and 8-11, 4-7 and
    // 12-15; each permute takes one run of four and doubles its lanes.
    const __m256i first = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i second = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i x = load(a + i), y = load(b + i);
        const __m256i lo = _mm256_unpacklo_epi16(x, y), hi = _mm256_unpackhi_epi16(x, y);
        int32_t *p = buf + 2 * i;
        store(p, _mm256_add_epi32(load(p), _mm256_madd_epi16(_mm256_permutevar8x32_epi32(lo, first), gains)));
        store(p + 8, _mm256_add_epi32(load(p + 8), _mm256_madd_epi16(_mm256_permutevar8x32_epi32(hi, first), gains)));
        store(p + 16, _mm256_add_epi32(load(p + 16), _mm256_madd_epi16(_mm256_permutevar8x32_epi32(lo, second), gains)));
        store(p + 24, _mm256_add_epi32(load(p + 24), _mm256_madd_epi16(_mm256_permutevar8x32_epi32(hi, second), gains)));
    }
    return i;
}

MIDI_AVX2 int32_t mix_mono_avx2(int32_t *buf, const int16_t *s, int32_t count, int32_t m)
{
    const __m256i gain = _mm256_set1_epi32(m);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        for (int half = 0; half < 2; ++half) {
            const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8 * half)));
            int32_t *p = buf + i + 8 * half;
            store(p, _mm256_add_epi32(load(p), _mm256_madd_epi16(v, gain)));
        }
    }
    return i;
}

MIDI_AVX2 int32_t fold_avx2(int32_t *dest, const int32_t *group, int32_t values, int32_t lim)
{
    const __m256i high = _mm256_set1_epi32(lim);
    const __m256i low = _mm256_set1_epi32(-lim);
    auto clamp = [&](__m256i x) MIDI_AVX2 { return _mm256_min_epi32(_mm256_max_epi32(x, low), high); };
    int32_t i = 0;
    for (; i + 8 <= values; i += 8)
        store(dest + i, clamp(_mm256_add_epi32(clamp(load(dest + i)), clamp(load(group + i)))));
    return i;
}

} // namespace midi_simd

#else

namespace midi_simd {

bool wide() { return false; }
int32_t interpolate_avx2(int16_t *, const int16_t *, int32_t, int32_t, int32_t) { return 0; }
int32_t mix_stereo_avx2(int32_t *, const int16_t *, int32_t, int32_t, int32_t) { return 0; }
int32_t mix_mono_avx2(int32_t *, const int16_t *, int32_t, int32_t) { return 0; }
int32_t mix_stereo_pair_avx2(int32_t *, const int16_t *, const int16_t *, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}
int32_t fold_avx2(int32_t *, const int32_t *, int32_t, int32_t) { return 0; }

} // namespace midi_simd

#endif

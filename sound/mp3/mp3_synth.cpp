/*
 * mp3_synth.cpp - polyphase synthesis: a fast 32-point DCT of each time slot's
 * subband samples, a history of 16 slots and the synthesis window of the
 * standard, summed in double precision and turned into 16-bit samples.
 *
 * Why the history looks the way it does: the standard's 64 matrixed values of
 * a slot are, up to sign and order, the 32 outputs X[0..31] of a DCT-II, and
 * output sample j needs only X[16 + j] from the even-aged slots and X[16 - j]
 * from the odd-aged ones (output 32 - j the same two values with other window
 * coefficients).  So each slot stores a = X[16..32] (X[32] = 0) in one half of
 * the history and b = X[16..0] in the other, chosen by the parity of its ring
 * position; a slot's row of 17 values then serves 32 outputs, and the window
 * rows are indexed by a slot's age.  Depends on mp3_tables.h.
 */
#include "sound/mp3/mp3_synth.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include "sound/core/dct32.h"
#include "sound/mp3/mp3_tables.h"
#include "sound/mp3/mp3dec.h"
#include "sound/mp3/tables/mpeg_audio_tables.h"

namespace {

constexpr int ROW = 24;   // values per history slot (17 used, the rest 0): three cache lines
constexpr double WINDOW_SCALE = 32767.0 / 65536.0;

constexpr vantu::Dct32Factors kDctFactors{mp3_shared.dct_cos64, mp3_shared.dct_cos32, mp3_shared.dct_cos16,
                                           mp3_shared.dct_cos8, mp3_shared.dct_cos4};

// The windowed sums of every slot for the lanes [first, first + lanes of V *
// COUNT) of one set of window rows (plus: outputs j; minus: outputs 32 - j).
// Written once over a vector type so that the same source serves plain SSE2
// and AVX2.
template <typename V, int COUNT, bool MINUS>
[[gnu::always_inline]] inline void window_lanes(const double *h, int off, int first, double *sum) {
    constexpr int L = int(sizeof(V) / sizeof(double));
    V acc[COUNT];
#pragma GCC unroll 10
    for (int k = 0; k < COUNT; k++)
        acc[k] = V{};
    for (int q = 0; q < 16; q++) {
        const double *row = h + q * ROW + first;
        const Mp3SynthRow &w = mp3_shared.synth_window[(q + off) & 15];
        const double *coef = (MINUS ? w.minus : w.plus) + first;
#pragma GCC unroll 10
        for (int k = 0; k < COUNT; k++) {
            V x, c;
            std::memcpy(&x, row + L * k, sizeof x);
            std::memcpy(&c, coef + L * k, sizeof c);
            acc[k] += x * c;
        }
    }
#pragma GCC unroll 10
    for (int k = 0; k < COUNT; k++)
        std::memcpy(sum + first + L * k, &acc[k], sizeof acc[k]);
}

// Both sets of sums at once, each in the order of window_lanes: a row's
// values are loaded once for the two, and the nine sums run side by side.
template <typename V, int PLUS, int MINUS>
[[gnu::always_inline]] inline void window_both(const double *h, int off, double *plus, double *minus) {
    constexpr int L = int(sizeof(V) / sizeof(double));
    V p[PLUS], m[MINUS];
#pragma GCC unroll 10
    for (int k = 0; k < PLUS; k++)
        p[k] = V{};
#pragma GCC unroll 10
    for (int k = 0; k < MINUS; k++)
        m[k] = V{};
    for (int q = 0; q < 16; q++) {
        const double *row = h + q * ROW;
        const Mp3SynthRow &w = mp3_shared.synth_window[(q + off) & 15];
#pragma GCC unroll 10
        for (int k = 0; k < PLUS; k++) {
            V x, c;
            std::memcpy(&x, row + L * k, sizeof x);
            std::memcpy(&c, w.plus + L * k, sizeof c);
            p[k] += x * c;
            if (k < MINUS) {
                std::memcpy(&c, w.minus + L * k, sizeof c);
                m[k] += x * c;
            }
        }
    }
#pragma GCC unroll 10
    for (int k = 0; k < PLUS; k++)
        std::memcpy(plus + L * k, &p[k], sizeof p[k]);
#pragma GCC unroll 10
    for (int k = 0; k < MINUS; k++)
        std::memcpy(minus + L * k, &m[k], sizeof m[k]);
}

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));

// Two sums to 16-bit samples (in the low two 32-bit lanes): NaN as 0,
// clipped, truncated toward zero.
inline __m128i pair_to_s32(__m128d v) {
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    v = _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0));
    return _mm_cvttpd_epi32(v);
}

inline __m128i eight_to_s16(__m128d a, __m128d b, __m128d c, __m128d d) {
    const __m128i lo = _mm_unpacklo_epi64(pair_to_s32(a), pair_to_s32(b));
    const __m128i hi = _mm_unpacklo_epi64(pair_to_s32(c), pair_to_s32(d));
    return _mm_packs_epi32(lo, hi);
}

// The 32 samples from the windowed sums: outputs 0..16 are plus[0..16], 17..31
// minus[15..1].  Reads the sums where they were stored whole (or one value at
// a time) and writes whole vectors, so that no load waits on a store it only
// partly overlaps.
inline void sums_to_s16(const double *plus, const double *minus, int16_t *pcm) {
    for (int k = 0; k < 16; k += 8) {
        const __m128i v = eight_to_s16(_mm_load_pd(plus + k), _mm_load_pd(plus + k + 2),
                                       _mm_load_pd(plus + k + 4), _mm_load_pd(plus + k + 6));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pcm + k), v);
    }
    auto rev = [minus](int j) { return _mm_set_pd(minus[j - 1], minus[j]); };   // outputs 32-j, 33-j
    const __m128i v16 = eight_to_s16(_mm_set_pd(minus[15], plus[16]), rev(14), rev(12), rev(10));
    const __m128i v24 = eight_to_s16(rev(8), rev(6), rev(4), rev(2));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pcm + 16), v16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pcm + 24), v24);
}

// Matrixes one channel's slot into the history at ring position pos.
[[gnu::always_inline]] inline void matrix_into_history(double (*hist)[16 * ROW], int pos, const float *s) {
    alignas(16) float X[32];
    vantu::Dct32<false>(kDctFactors, s, X);
    double *a = hist[pos & 1] + pos * ROW;
    double *b = hist[(pos & 1) ^ 1] + pos * ROW;
    // Loaded four values at a time where the transform stored them, so that
    // every load is served by one store.
    for (int i = 0; i < 4; i++) {
        const __m128 v = _mm_load_ps(X + 16 + 4 * i);
        _mm_storeu_pd(a + 4 * i, _mm_cvtps_pd(v));
        _mm_storeu_pd(a + 4 * i + 2, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    }
    a[16] = 0.0;
    b[0] = X[16];
    for (int i = 0; i < 4; i++) {
        __m128 v = _mm_load_ps(X + 12 - 4 * i);   // b[1 + 4i ..] = X[15 - 4i] down to X[12 - 4i]
        v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
        _mm_storeu_pd(b + 1 + 4 * i, _mm_cvtps_pd(v));
        _mm_storeu_pd(b + 3 + 4 * i, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    }
}

// The window rows start at a slot's age: the slot at ring position q is
// (q - pos) mod 16 slots old.
inline int window_offset(int pos) { return (16 - pos) & 15; }

// Runs one channel for one slot at ring position pos: matrixing into the
// history, windowing, output.
template <bool WIDE>
[[gnu::always_inline]] inline void synth_channel(double (*hist)[16 * ROW], int pos, const float *s,
                                                 int16_t *pcm) {
    matrix_into_history(hist, pos, s);
    // Rows of one half: same parity as pos holds a, the other parity b.
    const double *h = hist[pos & 1];
    const int off = window_offset(pos);
    alignas(32) double plus[ROW], minus[ROW];
    if constexpr (WIDE) {
        window_both<v4d, 5, 4>(h, off, plus, minus);
    } else {
        window_lanes<v2d, 5, false>(h, off, 0, plus);
        window_lanes<v2d, 4, false>(h, off, 10, plus);
        window_lanes<v2d, 4, true>(h, off, 0, minus);
        window_lanes<v2d, 4, true>(h, off, 8, minus);
    }
    sums_to_s16(plus, minus, pcm);
}

inline void interleave(const int16_t *l, const int16_t *r, int16_t *out) {
    for (int k = 0; k < 32; k += 8) {
        const __m128i vl = _mm_load_si128(reinterpret_cast<const __m128i *>(l + k));
        const __m128i vr = _mm_load_si128(reinterpret_cast<const __m128i *>(r + k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k), _mm_unpacklo_epi16(vl, vr));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k + 8), _mm_unpackhi_epi16(vl, vr));
    }
}

template <bool WIDE>
[[gnu::always_inline]] inline void stereo_slot(mp3_state *state, const float *left,
                                               const float *right, int16_t *out) {
    state->synth_pos = (state->synth_pos - 1) & 15;
    alignas(16) int16_t l[32], r[32];
    synth_channel<WIDE>(state->synth_history[0], state->synth_pos, left, l);
    synth_channel<WIDE>(state->synth_history[1], state->synth_pos, right, r);
    interleave(l, r, out);
}

template <bool WIDE>
[[gnu::always_inline]] inline void mono_slot(mp3_state *state, const float *samples, int16_t *out) {
    state->synth_pos = (state->synth_pos - 1) & 15;
    synth_channel<WIDE>(state->synth_history[0], state->synth_pos, samples, out);
}

void stereo_plain(mp3_state *state, const float *l, const float *r, int16_t *out) {
    stereo_slot<false>(state, l, r, out);
}
void mono_plain(mp3_state *state, const float *s, int16_t *out) { mono_slot<false>(state, s, out); }

[[gnu::target("avx2")]] void stereo_wide(mp3_state *state, const float *l, const float *r,
                                         int16_t *out) {
    stereo_slot<true>(state, l, r, out);
}
[[gnu::target("avx2")]] void mono_wide(mp3_state *state, const float *s, int16_t *out) {
    mono_slot<true>(state, s, out);
}

// The window in AVX-512 for CH channels of one slot at once: a row's 17 plus
// and 15 minus lanes in three and two registers, the coefficients loaded
// once for both channels.  Each sum is still taken slot by slot in the same
// order; a fused multiply-add gives the same bits as the separate multiply
// and add, because the product of two single-precision values is exact in
// double precision.
template <int CH>
[[gnu::target("avx512f"), gnu::noinline]] void window_512(const double *const *h, int off,
                                                          int16_t *const *pcm) {
    __m512d p[CH][3], m[CH][2];
    for (int c = 0; c < CH; c++) {
        p[c][0] = p[c][1] = p[c][2] = _mm512_setzero_pd();
        m[c][0] = m[c][1] = _mm512_setzero_pd();
    }
    for (int q = 0; q < 16; q++) {
        const Mp3SynthRow &w = mp3_shared.synth_window[(q + off) & 15];
        const __m512d c0 = _mm512_loadu_pd(w.plus), c1 = _mm512_loadu_pd(w.plus + 8);
        const __m512d c2 = _mm512_maskz_loadu_pd(1, w.plus + 16);
        const __m512d d0 = _mm512_loadu_pd(w.minus), d1 = _mm512_loadu_pd(w.minus + 8);
        for (int c = 0; c < CH; c++) {
            const double *row = h[c] + q * ROW;
            const __m512d x0 = _mm512_loadu_pd(row), x1 = _mm512_loadu_pd(row + 8);
            const __m512d x2 = _mm512_maskz_loadu_pd(1, row + 16);
            p[c][0] = _mm512_fmadd_pd(x0, c0, p[c][0]);
            p[c][1] = _mm512_fmadd_pd(x1, c1, p[c][1]);
            p[c][2] = _mm512_fmadd_pd(x2, c2, p[c][2]);
            m[c][0] = _mm512_fmadd_pd(x0, d0, m[c][0]);
            m[c][1] = _mm512_fmadd_pd(x1, d1, m[c][1]);
        }
    }
    for (int c = 0; c < CH; c++) {
        alignas(64) double plus[24], minus[16];
        _mm512_store_pd(plus, p[c][0]);
        _mm512_store_pd(plus + 8, p[c][1]);
        _mm512_store_pd(plus + 16, p[c][2]);
        _mm512_store_pd(minus, m[c][0]);
        _mm512_store_pd(minus + 8, m[c][1]);
        sums_to_s16(plus, minus, pcm[c]);
    }
}

[[gnu::target("avx2")]] void stereo_widest(mp3_state *state, const float *left, const float *right,
                                           int16_t *out) {
    const int pos = state->synth_pos = (state->synth_pos - 1) & 15;
    matrix_into_history(state->synth_history[0], pos, left);
    matrix_into_history(state->synth_history[1], pos, right);
    const double *h[2] = {state->synth_history[0][pos & 1], state->synth_history[1][pos & 1]};
    alignas(16) int16_t l[32], r[32];
    int16_t *pcm[2] = {l, r};
    window_512<2>(h, window_offset(pos), pcm);
    interleave(l, r, out);
}

[[gnu::target("avx2")]] void mono_widest(mp3_state *state, const float *samples, int16_t *out) {
    const int pos = state->synth_pos = (state->synth_pos - 1) & 15;
    matrix_into_history(state->synth_history[0], pos, samples);
    const double *h[1] = {state->synth_history[0][pos & 1]};
    int16_t *pcm[1] = {out};
    window_512<1>(h, window_offset(pos), pcm);
}

}  // namespace

void mp3_build_synthesis(Mp3Tables &t) {
    constexpr double pi = 3.14159265358979323846;
    float *tabs[5] = {t.dct_cos64, t.dct_cos32, t.dct_cos16, t.dct_cos8, t.dct_cos4};
    for (int level = 0, m = 64; level < 5; level++, m /= 2)
        for (int k = 0; k < m / 4; k++)
            tabs[level][k] = float(1.0 / (2.0 * std::cos(pi * (2 * k + 1) / m)));

    // Single-precision coefficients, held as doubles so that the sums need no
    // conversions.  They are rounded through an array of floats: g++ 12 at
    // -O3 vectorises a rounding inside the selections below away, which gave
    // Release builds a few samples that other builds did not.
    float single[512];
    for (size_t i = 0; i < 512; i++)
        single[i] = float(mpeg_audio::synthesis_window_x65536[i] * WINDOW_SCALE);
    auto D = [&single](int i) { return double(single[size_t(i)]); };
    // By a slot's age m (0..15): lane j of plus gives output j (0..16), lane
    // j of minus output 32 - j (1..15); unused lanes stay 0.
    for (int m = 0; m < 16; m++) {
        const int i = m / 2;
        const bool odd = m & 1;
        Mp3SynthRow &row = t.synth_window[m];
        row = Mp3SynthRow{};
        for (int j = 0; j <= 16; j++)
            row.plus[j] = odd ? -D(64 * i + 32 + j) : D(64 * i + j);
        for (int j = 1; j < 16; j++)
            row.minus[j] = odd ? -D(64 * i + 64 - j) : -D(64 * i + 32 - j);
    }
}

void mp3_synth_stereo(mp3_state *state, const float *left, const float *right, int16_t *out) {
    if (mp3_widest)
        stereo_widest(state, left, right, out);
    else if (mp3_wide)
        stereo_wide(state, left, right, out);
    else
        stereo_plain(state, left, right, out);
}

void mp3_synth_mono(mp3_state *state, const float *samples, int16_t *out) {
    if (mp3_widest)
        mono_widest(state, samples, out);
    else if (mp3_wide)
        mono_wide(state, samples, out);
    else
        mono_plain(state, samples, out);
}

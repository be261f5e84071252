/*
 * dct32.h - the 32-point DCT-II without normalisation that both MPEG audio
 * syntheses matrix their subband samples with, X[k] = sum x[n] cos(pi (2n +
 * 1) k / 64), by halving: the even outputs of an N-point transform are the
 * N/2-point transform of the folded sums x[n] + x[N-1-n], the odd ones the
 * pairwise sums of the N/2-point transform of the weighted differences
 * (x[n] - x[N-1-n]) c[n], c[n] = 1 / (2 cos(pi (2n + 1) / 2N)).
 *
 * Every value is held in registers.  The 32-, 16- and 8-point folds run with
 * the lanes along n; the eight 4-point and sixteen 2-point transforms run
 * side by side, one transform per lane, after a transposition; the sums on
 * the way back up take the values where those transforms left them.  Each
 * output is the same sequence of single-precision operations as the
 * recursion performs, so the samples are the same to the bit.  SSE2 only;
 * header only, for the two syntheses in their plain and wide forms.
 */
#ifndef QEL_SOUND_CORE_DCT32_H
#define QEL_SOUND_CORE_DCT32_H

#include <emmintrin.h>
#include <xmmintrin.h>

namespace vantu {

// The weights of each halving: c64[16] for the 32-point step down to c4[1]
// for the 2-point one.
struct Dct32Factors {
    const float *c64, *c32, *c16, *c8, *c4;
};

// ZERO_TAIL: whether the last odd output of the 4- and 2-point steps has 0
// added, as the larger steps always have (it only makes a -0 +0).
template <bool ZERO_TAIL>
[[gnu::always_inline]] inline void Dct32(const Dct32Factors &f, const float *x, float *out)
{
    const auto rev = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); };
    const __m128 zero = _mm_setzero_ps();

    // 32 points: folded sums and weighted differences, 16 of each.
    __m128 g32[4], h32[4];
    for (int i = 0; i < 4; ++i) {
        const __m128 lo = _mm_loadu_ps(x + 4 * i);
        const __m128 hi = rev(_mm_loadu_ps(x + 28 - 4 * i));
        g32[i] = _mm_add_ps(lo, hi);
        h32[i] = _mm_mul_ps(_mm_sub_ps(lo, hi), _mm_loadu_ps(f.c64 + 4 * i));
    }
    // 16 points, for both halves: seq[0] and seq[1] from the sums, seq[2]
    // and seq[3] from the differences (sums first), eight values each.
    __m128 seq[4][2];
    const __m128 *half[2] = {g32, h32};
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 2; ++i) {
            const __m128 lo = half[s][i];
            const __m128 hi = rev(half[s][3 - i]);
            seq[2 * s][i] = _mm_add_ps(lo, hi);
            seq[2 * s + 1][i] = _mm_mul_ps(_mm_sub_ps(lo, hi), _mm_loadu_ps(f.c32 + 4 * i));
        }
    // 8 points: for each sequence, four sums (v[s]) and four differences
    // (v[4 + s]).
    __m128 v[8];
    const __m128 c16 = _mm_loadu_ps(f.c16);
    for (int s = 0; s < 4; ++s) {
        const __m128 lo = seq[s][0];
        const __m128 hi = rev(seq[s][1]);
        v[s] = _mm_add_ps(lo, hi);
        v[4 + s] = _mm_mul_ps(_mm_sub_ps(lo, hi), c16);
    }
    // The eight 4-point transforms, one per lane: e[n] holds element n of
    // v[0..3], o[n] of v[4..7].
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    _MM_TRANSPOSE4_PS(v[4], v[5], v[6], v[7]);
    const __m128 c8a = _mm_set1_ps(f.c8[0]), c8b = _mm_set1_ps(f.c8[1]), c4 = _mm_set1_ps(f.c4[0]);
    __m128 t4[2][4];
    for (int b = 0; b < 2; ++b) {
        const __m128 *e = v + 4 * b;
        const __m128 g0 = _mm_add_ps(e[0], e[3]), g1 = _mm_add_ps(e[1], e[2]);
        const __m128 h0 = _mm_mul_ps(_mm_sub_ps(e[0], e[3]), c8a);
        const __m128 h1 = _mm_mul_ps(_mm_sub_ps(e[1], e[2]), c8b);
        __m128 gd = _mm_mul_ps(_mm_sub_ps(g0, g1), c4);
        __m128 hd = _mm_mul_ps(_mm_sub_ps(h0, h1), c4);
        if constexpr (ZERO_TAIL) {
            gd = _mm_add_ps(gd, zero);
            hd = _mm_add_ps(hd, zero);
        }
        t4[b][0] = _mm_add_ps(g0, g1);
        t4[b][1] = _mm_add_ps(_mm_add_ps(h0, h1), hd);
        t4[b][2] = gd;
        t4[b][3] = ZERO_TAIL ? _mm_add_ps(hd, zero) : hd;
    }
    // Back to 8 points, one transform per lane: p[j] is output j of the
    // 8-point transforms of seq[0..3].
    __m128 p[8];
    for (int k = 0; k < 4; ++k) {
        p[2 * k] = t4[0][k];
        p[2 * k + 1] = _mm_add_ps(t4[1][k], k < 3 ? t4[1][k + 1] : zero);
    }
    // 16 points: lanes 1 and 3 of q are the odd outputs of the two
    // transforms, whose even ones are lanes 0 and 2 of p[k]; r[k] holds
    // outputs 2k and 2k + 1 of the first (lanes 0, 2) and of the second
    // (lanes 1, 3).
    __m128 r[8];
    for (int k = 0; k < 8; ++k) {
        const __m128 q = _mm_add_ps(p[k], k < 7 ? p[k + 1] : zero);
        r[k] = _mm_shuffle_ps(p[k], q, _MM_SHUFFLE(3, 1, 2, 0));
    }
    // 32 points: the even outputs from the first 16-point transform, the odd
    // ones the pairwise sums of the second.
    __m128 G[4], D[4];
    for (int i = 0; i < 4; ++i) {
        G[i] = _mm_shuffle_ps(r[2 * i], r[2 * i + 1], _MM_SHUFFLE(2, 0, 2, 0));
        D[i] = _mm_shuffle_ps(r[2 * i], r[2 * i + 1], _MM_SHUFFLE(3, 1, 3, 1));
    }
    for (int i = 0; i < 4; ++i) {
        const __m128 next = i < 3 ? D[i + 1] : zero;
        const __m128 m = _mm_move_ss(D[i], next);
        const __m128 shifted = _mm_shuffle_ps(m, m, _MM_SHUFFLE(0, 3, 2, 1));
        const __m128 odd = _mm_add_ps(D[i], shifted);
        _mm_storeu_ps(out + 8 * i, _mm_unpacklo_ps(G[i], odd));
        _mm_storeu_ps(out + 8 * i + 4, _mm_unpackhi_ps(G[i], odd));
    }
}

} // namespace vantu

#endif

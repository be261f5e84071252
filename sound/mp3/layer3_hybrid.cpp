/*
 * layer3_hybrid.cpp - the hybrid filterbank of one channel and granule:
 * antialias butterflies between long subbands, a 36-point IMDCT (or three
 * 12-point ones for short blocks) with the window of the block type, overlap
 * with the previous granule, and frequency inversion of the odd subbands
 * (folded into the windows).  Subbands above the last non-zero one only pass
 * their stored overlap on.
 *
 * Granules of long blocks, by far the most common, run several subbands at a
 * time, one per vector lane: the IMDCT is the same sum of products in the
 * same order for every lane, so this is only a faster way to the same
 * values, and the overlap and output are rows of subbands already.  The
 * overlap is kept as 18 rows of 32 subbands for that reason.  Depends on
 * mp3_tables.h.
 */
#include <algorithm>
#include <cstring>

#include <xmmintrin.h>

#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_tables.h"

namespace {

void antialias(float *xr, int boundaries) {
    const float *cs = mp3_shared.alias_cs;
    const float *ca = mp3_shared.alias_ca;
    for (int sb = 1; sb <= boundaries; sb++) {
        float *lower = xr + 18 * sb - 1;
        float *upper = xr + 18 * sb;
        for (int i = 0; i < 8; i++) {
            float lo = lower[-i];
            float up = upper[i];
            lower[-i] = lo * cs[i] - up * ca[i];
            upper[i] = up * cs[i] + lo * ca[i];
        }
    }
}

// y[0..8] and y[18..26] of the 36-point IMDCT of one subband; the others
// follow from y[17 - n] = -y[n] and y[53 - n] = y[n].
inline void imdct36(const float *x, float *z) {
    __m128 acc[5];
#pragma GCC unroll 5
    for (int j = 0; j < 5; j++)
        acc[j] = _mm_setzero_ps();
    for (int k = 0; k < 18; k++) {
        const __m128 xk = _mm_set1_ps(x[k]);
        const float *col = mp3_shared.imdct36[k];
#pragma GCC unroll 5
        for (int j = 0; j < 5; j++)
            acc[j] = _mm_add_ps(acc[j], _mm_mul_ps(xk, _mm_load_ps(col + 4 * j)));
    }
#pragma GCC unroll 5
    for (int j = 0; j < 5; j++)
        _mm_store_ps(z + 4 * j, acc[j]);
}

// One long subband; ov and out step by `stride` from line to line.
void long_block(const float *x, const float *win, float *ov, float *out, int stride) {
    alignas(16) float z[20];
    imdct36(x, z);
    for (int n = 0; n < 9; n++) {
        out[n * stride] = z[n] * win[n] + ov[n * stride];
        ov[n * stride] = z[9 + n] * win[18 + n];
    }
    for (int n = 9; n < 18; n++) {
        out[n * stride] = -z[17 - n] * win[n] + ov[n * stride];
        ov[n * stride] = z[26 - n] * win[18 + n];
    }
}

void short_block(const float *x, int inverted, float *ov, float *out, int stride) {
    alignas(16) float y[36] = {};
    for (int w = 0; w < 3; w++) {
        __m128 acc[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int k = 0; k < 6; k++) {
            const __m128 xk = _mm_set1_ps(x[6 * w + k]);
            const float *col = mp3_shared.imdct12[inverted][k];
#pragma GCC unroll 3
            for (int j = 0; j < 3; j++)
                acc[j] = _mm_add_ps(acc[j], _mm_mul_ps(xk, _mm_load_ps(col + 4 * j)));
        }
        float *dst = y + 6 + 6 * w;
#pragma GCC unroll 3
        for (int j = 0; j < 3; j++)
            _mm_storeu_ps(dst + 4 * j, _mm_add_ps(_mm_loadu_ps(dst + 4 * j), acc[j]));
    }
    for (int n = 0; n < 18; n++) {
        out[n * stride] = y[n] + ov[n * stride];
        ov[n * stride] = y[18 + n];
    }
}

// The lines of subbands sb0 .. sb0 + 3 as 18 rows of 4 lanes.
inline void transpose4(const float *xr, int sb0, float (*rows)[8], int lane0) {
    const float *p0 = xr + 18 * sb0, *p1 = p0 + 18, *p2 = p1 + 18, *p3 = p2 + 18;
    for (int k = 0; k < 16; k += 4) {
        __m128 a = _mm_loadu_ps(p0 + k), b = _mm_loadu_ps(p1 + k);
        __m128 c = _mm_loadu_ps(p2 + k), d = _mm_loadu_ps(p3 + k);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(rows[k] + lane0, a);
        _mm_storeu_ps(rows[k + 1] + lane0, b);
        _mm_storeu_ps(rows[k + 2] + lane0, c);
        _mm_storeu_ps(rows[k + 3] + lane0, d);
    }
    // Lines 16 and 17: two per subband, paired up with shuffles.
    auto pair = [](const float *p) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(p + 16)));
    };
    const __m128 ab = _mm_unpacklo_ps(pair(p0), pair(p1));   // a16 b16 a17 b17
    const __m128 cd = _mm_unpacklo_ps(pair(p2), pair(p3));   // c16 d16 c17 d17
    _mm_storeu_ps(rows[16] + lane0, _mm_movelh_ps(ab, cd));
    _mm_storeu_ps(rows[17] + lane0, _mm_movehl_ps(cd, ab));
}

typedef float v4f __attribute__((vector_size(16)));
typedef float v8f __attribute__((vector_size(32)));

// Long subbands sb0 .. sb0 + lanes of V - 1 of a granule of long blocks.
template <typename V>
[[gnu::always_inline]] inline void long_group(const float *xr, int sb0, const float (*win)[8],
                                              float *overlap, float (*slots)[32]) {
    constexpr int L = int(sizeof(V) / sizeof(float));
    alignas(32) float rows[18][8];
    for (int lane = 0; lane < L; lane += 4)
        transpose4(xr, sb0 + lane, rows, lane);
    // Read back in the halves that were stored, which forwards cleanly.
    V x[18];
    for (int k = 0; k < 18; k++) {
        v4f lo, hi;
        std::memcpy(&lo, rows[k], sizeof lo);
        if constexpr (L == 8) {
            std::memcpy(&hi, rows[k] + 4, sizeof hi);
            x[k] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
        } else {
            x[k] = lo;
        }
    }

    // Same order of products as imdct36: k from 0 to 17 for each output.
    // Written out in the body rather than in helpers, so that it is compiled
    // for the caller's vector width.
    V a[9], b[9];
#pragma GCC unroll 9
    for (int j = 0; j < 9; j++)
        a[j] = b[j] = V{};
    for (int k = 0; k < 18; k++) {
        const float *col = mp3_shared.imdct36[k];
#pragma GCC unroll 9
        for (int j = 0; j < 9; j++)
            a[j] += x[k] * col[j];
    }
    for (int k = 0; k < 18; k++) {
        const float *col = mp3_shared.imdct36[k] + 9;
#pragma GCC unroll 9
        for (int j = 0; j < 9; j++)
            b[j] += x[k] * col[j];
    }
    for (int n = 0; n < 18; n++) {
        const V y = n < 9 ? a[n] : -a[17 - n];
        float *ov = overlap + 32 * n + sb0;
        V w_out, w_ov, old;
        std::memcpy(&w_out, win[n], sizeof(V));
        std::memcpy(&w_ov, win[18 + n], sizeof(V));
        std::memcpy(&old, ov, sizeof(V));
        const V out = y * w_out + old;
        const V keep = (n < 9 ? b[n] : b[17 - n]) * w_ov;
        std::memcpy(&slots[n][sb0], &out, sizeof(V));
        std::memcpy(ov, &keep, sizeof(V));
    }
}

void long_granule_plain(const float *xr, int count, const float (*win)[8], float *overlap,
                        float (*slots)[32]) {
    for (int sb = 0; sb < count; sb += 4)
        long_group<v4f>(xr, sb, win, overlap, slots);
}

[[gnu::target("avx2")]] void long_granule_wide(const float *xr, int count, const float (*win)[8],
                                               float *overlap, float (*slots)[32]) {
    for (int sb = 0; sb < count; sb += 8)
        long_group<v8f>(xr, sb, win, overlap, slots);
}

}  // namespace

void l3_hybrid(float *overlap, const L3Granule &g, float *xr, int subbands, float (*slots)[32]) {
    const int kind = l3_layout_kind(g);
    int count = std::clamp(subbands, 0, 32);
    int done = 0;
    if (kind == 0) {
        if (count > 0) {
            antialias(xr, std::min(count, 31));
            count = std::min(count + 1, 32);
        }
        // Whole groups: the extra subbands hold zeros, which give exactly
        // the overlap and store zeros, as the copy below would.
        const float (*win)[8] = mp3_shared.window36_lanes[g.block_type];
        if (mp3_wide) {
            done = (count + 7) & ~7;
            long_granule_wide(xr, done, win, overlap, slots);
        } else {
            done = (count + 3) & ~3;
            long_granule_plain(xr, done, win, overlap, slots);
        }
    } else {
        if (kind == 2 && count > 0) {
            antialias(xr, 1);
            count = std::max(count, 2);
        }
        for (int sb = 0; sb < count; sb++) {
            const int inverted = sb & 1;
            if (kind == 1 || sb >= 2)
                short_block(xr + 18 * sb, inverted, overlap + sb, &slots[0][sb], 32);
            else
                long_block(xr + 18 * sb, mp3_shared.window36[0][inverted], overlap + sb, &slots[0][sb], 32);
        }
        done = count;
    }
    for (int n = 0; n < 18; n++)
        for (int sb = done; sb < 32; sb++) {
            slots[n][sb] = overlap[32 * n + sb];
            overlap[32 * n + sb] = 0.0f;
        }
}

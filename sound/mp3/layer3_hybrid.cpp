/*
 * layer3_hybrid.cpp - the hybrid filterbank of one channel and granule:
 * antialias butterflies between long subbands, a 36-point IMDCT (or three
 * 12-point ones for short blocks) with the window of the block type, overlap
 * with the previous granule, and frequency inversion of the odd subbands
 * (folded into the windows).  Subbands above the last non-zero one only pass
 * their stored overlap on.  Depends on mp3_tables.h.
 */
#include <algorithm>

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

// y[0..8] and y[18..26] of the 36-point IMDCT; the others follow from
// y[17 - n] = -y[n] and y[53 - n] = y[n].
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

void long_block(const float *x, const float *win, float *ov, float *out, int stride) {
    alignas(16) float z[20];
    imdct36(x, z);
    for (int n = 0; n < 9; n++)
        out[n * stride] = z[n] * win[n] + ov[n];
    for (int n = 9; n < 18; n++)
        out[n * stride] = -z[17 - n] * win[n] + ov[n];
    for (int n = 0; n < 9; n++)
        ov[n] = z[9 + n] * win[18 + n];
    for (int n = 9; n < 18; n++)
        ov[n] = z[26 - n] * win[18 + n];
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
    for (int n = 0; n < 18; n++)
        out[n * stride] = y[n] + ov[n];
    for (int n = 0; n < 18; n++)
        ov[n] = y[18 + n];
}

}  // namespace

void l3_hybrid(float *overlap, const L3Granule &g, float *xr, int subbands, float (*slots)[32]) {
    const int kind = l3_layout_kind(g);
    int count = std::clamp(subbands, 0, 32);
    if (kind == 0 && count > 0) {
        antialias(xr, std::min(count, 31));
        count = std::min(count + 1, 32);
    } else if (kind == 2 && count > 0) {
        antialias(xr, 1);
        count = std::max(count, 2);
    }
    const int long_type = kind == 0 ? g.block_type : 0;
    for (int sb = 0; sb < count; sb++) {
        float *ov = overlap + 18 * sb;
        float *out = &slots[0][sb];
        const int inverted = sb & 1;
        if (kind == 1 || (kind == 2 && sb >= 2))
            short_block(xr + 18 * sb, inverted, ov, out, 32);
        else
            long_block(xr + 18 * sb, mp3_shared.window36[long_type][inverted], ov, out, 32);
    }
    for (int sb = count; sb < 32; sb++) {
        float *ov = overlap + 18 * sb;
        for (int n = 0; n < 18; n++) {
            slots[n][sb] = ov[n];
            ov[n] = 0.0f;
        }
    }
}

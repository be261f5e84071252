/*
 * mpeg_audio_synthesis.cpp - the polyphase synthesis filterbank: each time
 * slot's 32 subband samples are matrixed by a fast 32-point DCT into one
 * column of the channel's two 32 x 16 buffers, and each output sample is the
 * dot product of a buffer row with the rotated window row (16 taps), scaled
 * by 32768, truncated toward zero and clipped to 16 bits.
 *
 * The 64 matrixed values of a slot are, up to sign and order, the 32 outputs
 * X of a DCT-II: V[i] = X[16 + i] for i < 16, V[16] = 0, V[i] = -X[48 - i] up
 * to 48 and -X[i - 48] above.  The first half goes to the current buffer and
 * the second to the other one; as the buffers swap every slot, row j of the
 * current buffer holds just the values the standard's sum for sample j needs.
 */
#include <emmintrin.h>
#include <xmmintrin.h>

#include "sound/mpeg/audio/mpeg_audio_decoder.h"
#include "sound/mpeg/audio/mpeg_audio_derived.h"

namespace {

template <int N>
inline const float *DctFactors(const MPEGaudioDerived &t)
{
    if constexpr (N == 32)
        return t.dct64;
    else if constexpr (N == 16)
        return t.dct32;
    else if constexpr (N == 8)
        return t.dct16;
    else if constexpr (N == 4)
        return t.dct8;
    else
        return t.dct4;
}

// DCT-II without normalisation, X[k] = sum x[n] cos(pi (2n + 1) k / 2N), by
// halving: the even outputs are the transform of the folded sums, the odd ones
// the pairwise sums of the transform of the weighted differences.
template <int N>
[[gnu::always_inline]] inline void DctII(const MPEGaudioDerived &t, const float *x, float *out)
{
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        constexpr int H = N / 2;
        const float *c = DctFactors<N>(t);
        alignas(16) float g[H], h[H], G[H + 4], D[H + 4];
        if constexpr (H >= 4) {
            // Four at a time: the mirrored half is loaded reversed.
            for (int n = 0; n < H; n += 4) {
                const __m128 lo = _mm_loadu_ps(x + n);
                __m128 hi = _mm_loadu_ps(x + N - 4 - n);
                hi = _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(0, 1, 2, 3));
                _mm_store_ps(g + n, _mm_add_ps(lo, hi));
                _mm_store_ps(h + n, _mm_mul_ps(_mm_sub_ps(lo, hi), _mm_loadu_ps(c + n)));
            }
        } else {
            for (int n = 0; n < H; ++n) {
                g[n] = x[n] + x[N - 1 - n];
                h[n] = (x[n] - x[N - 1 - n]) * c[n];
            }
        }
        DctII<H>(t, g, G);
        DctII<H>(t, h, D);
        if constexpr (H >= 4) {
            // out[2k] = G[k], out[2k + 1] = D[k] + D[k + 1], four k at a time,
            // with whole-vector stores that the next stage loads again.
            _mm_store_ps(D + H, _mm_setzero_ps());
            for (int k = 0; k < H; k += 4) {
                const __m128 a = _mm_load_ps(D + k);
                const __m128 b = _mm_load_ps(D + k + 4);
                const __m128 t3 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3));
                const __m128 next = _mm_shuffle_ps(a, t3, _MM_SHUFFLE(2, 0, 2, 1));
                const __m128 odd = _mm_add_ps(a, next);
                const __m128 even = _mm_load_ps(G + k);
                _mm_storeu_ps(out + 2 * k, _mm_unpacklo_ps(even, odd));
                _mm_storeu_ps(out + 2 * k + 4, _mm_unpackhi_ps(even, odd));
            }
        } else {
            D[H] = 0.0f;
            for (int k = 0; k < H; ++k) {
                out[2 * k] = G[k];
                out[2 * k + 1] = D[k] + D[k + 1];
            }
        }
    }
}

inline int16_t ToPcm(float v)
{
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(v);   // truncation toward zero
}

// Four output samples (rows j .. j + 3, step `stride` rows) at once.
inline __m128 Dot4(const float *w, const float *b, int row, int stride)
{
    __m128 s[4];
    for (int q = 0; q < 4; ++q) {
        const float *wr = w + 16 * (row + q * stride);
        const float *br = b + 16 * (row + q * stride);
        __m128 acc = _mm_mul_ps(_mm_load_ps(wr), _mm_load_ps(br));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(wr + 4), _mm_load_ps(br + 4)));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(wr + 8), _mm_load_ps(br + 8)));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(wr + 12), _mm_load_ps(br + 12)));
        s[q] = acc;
    }
    _MM_TRANSPOSE4_PS(s[0], s[1], s[2], s[3]);
    return _mm_add_ps(_mm_add_ps(s[0], s[1]), _mm_add_ps(s[2], s[3]));
}

}  // namespace

// Matrixes one slot of one channel into column calc_offset_ of its buffers.
static void Dct32(const MPEGaudioDerived &t, const float *samples, float (*buffers)[512], int current,
                  int column)
{
    float X[32];
    DctII<32>(t, samples, X);
    float *cur = buffers[current];
    float *other = buffers[1 - current];
    for (int i = 0; i < 16; ++i)
        cur[16 * i + column] = X[16 + i];
    cur[16 * 16 + column] = 0.0f;
    for (int i = 17; i < 32; ++i)
        cur[16 * i + column] = -X[48 - i];
    for (int i = 32; i < 48; ++i)
        other[16 * (i - 32) + column] = -X[48 - i];
    for (int i = 48; i < 64; ++i)
        other[16 * (i - 32) + column] = -X[i - 48];
}

void MPEGaudioDecoder::Append(const float *left, const float *right, bool half)
{
    const MPEGaudioDerived &t = MPEGaudioTables();
    const int channels = output_stereo_ ? 2 : 1;
    const int per_channel = half ? 16 : 32;
    const int stride = half ? 2 : 1;
    float in[2][32];
    const float *src[2] = {left, right};
    for (int ch = 0; ch < channels; ++ch) {
        const float *s = src[ch];
        if (half) {
            for (int k = 0; k < 16; ++k) {
                in[ch][k] = s[k];
                in[ch][k + 16] = 0.0f;
            }
            s = in[ch];
        }
        Dct32(t, s, calc_[ch], calc_current_, calc_offset_);
    }
    // A slot that cannot take a whole time slot more takes nothing: a stream
    // whose layer or version changes can never write past it.
    if (out_ != nullptr && out_count_ + channels * per_channel <= out_capacity_) {
        const float *w = t.window_rot[calc_offset_];
        int16_t *o = out_ + out_count_;
        const __m128 scale = _mm_set1_ps(output_scale_);
        for (int ch = 0; ch < channels; ++ch) {
            const float *b = calc_[ch][calc_current_];
            for (int j = 0; j < per_channel; j += 4) {
                alignas(16) float v[4];
                _mm_store_ps(v, _mm_mul_ps(Dot4(w, b, j * stride, stride), scale));
                for (int q = 0; q < 4; ++q)
                    o[(j + q) * channels + ch] = ToPcm(v[q]);
            }
        }
        out_count_ += channels * per_channel;
    }
    calc_offset_ = calc_offset_ == 15 ? 0 : calc_offset_ + 1;
    calc_current_ = 1 - calc_current_;
}

void MPEGaudioDecoder::Synthesize(const float *left, const float *right)
{
    if (half_rate_) {
        SynthesizeHalf(left, right);
        return;
    }
    Append(left, right, false);
}

void MPEGaudioDecoder::SynthesizeHalf(const float *left, const float *right)
{
    Append(left, right, true);
}

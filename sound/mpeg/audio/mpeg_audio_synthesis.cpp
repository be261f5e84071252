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
// The window's sums are products and sums that must never be fused into one
// rounding: the AVX-512 form's target has fused multiply-adds.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "sound/core/cpu_wide.h"
#include "sound/core/dct32.h"
#include "sound/mpeg/audio/mpeg_audio_decoder.h"
#include "sound/mpeg/audio/mpeg_audio_derived.h"

namespace {

// Four sums to 16 bits: clipped, truncated toward zero, NaN as 0 (what the
// processor's truncating conversion leaves in the low half).
inline __m128i ToPcm4(__m128 v)
{
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvttps_epi32(v);
}

// The output rows of one slot of CH channels, scaled: sum[ch][j] for rows j
// = 0..31.  The buffers are held transposed (column k of the standard's
// layout is the row of 32 values at 32 k), so that the rows are the lanes and
// no transposition is needed, and the window's values are loaded once for
// all channels.  Each row's 16 products are summed in the order of a
// four-lane dot product: lane l takes taps l, l + 4, l + 8 and l + 12 in
// turn, then the four lanes are added pairwise.  Tap k of column offset c
// takes window column (c - k) mod 16.  Written over a vector type so that one
// source serves SSE2, AVX2 and AVX-512.
template <typename V, int CH>
[[gnu::always_inline]] inline void WindowRows(const float *window_t, const float *const *buffers, int c,
                                              float scale, float (*sum)[32])
{
    constexpr int L = static_cast<int>(sizeof(V) / sizeof(float));
    for (int j = 0; j < 32; j += L) {
        V a[CH][4];
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) {
            V w;
            std::memcpy(&w, window_t + 32 * ((c - k) & 15) + j, sizeof w);
            for (int ch = 0; ch < CH; ++ch) {
                V b;
                std::memcpy(&b, buffers[ch] + 32 * k + j, sizeof b);
                if (k < 4)
                    a[ch][k] = w * b;
                else
                    a[ch][k & 3] += w * b;
            }
        }
        for (int ch = 0; ch < CH; ++ch) {
            const V v = ((a[ch][0] + a[ch][1]) + (a[ch][2] + a[ch][3])) * scale;
            std::memcpy(sum[ch] + j, &v, sizeof v);
        }
    }
}

typedef float v4f __attribute__((vector_size(16)));
typedef float v8f __attribute__((vector_size(32)));
typedef float v16f __attribute__((vector_size(64)));

template <int CH>
void WindowRowsPlain(const float *window_t, const float *const *buffers, int c, float scale, float (*sum)[32])
{
    WindowRows<v4f, CH>(window_t, buffers, c, scale, sum);
}

template <int CH>
[[gnu::target("avx2")]] void WindowRowsWide(const float *window_t, const float *const *buffers, int c,
                                            float scale, float (*sum)[32])
{
    WindowRows<v8f, CH>(window_t, buffers, c, scale, sum);
}

template <int CH>
[[gnu::target("avx512f")]] void WindowRowsWidest(const float *window_t, const float *const *buffers, int c,
                                                 float scale, float (*sum)[32])
{
    WindowRows<v16f, CH>(window_t, buffers, c, scale, sum);
}

template <int CH>
void WindowRowsOf(const float *window_t, const float *const *buffers, int c, float scale, float (*sum)[32])
{
    if (mpeg_audio_widest)
        WindowRowsWidest<CH>(window_t, buffers, c, scale, sum);
    else if (mpeg_audio_wide)
        WindowRowsWide<CH>(window_t, buffers, c, scale, sum);
    else
        WindowRowsPlain<CH>(window_t, buffers, c, scale, sum);
}

}  // namespace

bool mpeg_audio_wide = false;
bool mpeg_audio_widest = false;

MPEGaudioForm MPEGaudioBestForm()
{
    if (!vantu::HasAvx2())
        return MPEG_AUDIO_FORM_PLAIN;
    return vantu::HasAvx512() ? MPEG_AUDIO_FORM_AVX512 : MPEG_AUDIO_FORM_AVX2;
}

void MPEGaudioUseForm(MPEGaudioForm form)
{
    const MPEGaudioForm best = MPEGaudioBestForm();
    const MPEGaudioForm used = form < best ? form : best;
    mpeg_audio_wide = used >= MPEG_AUDIO_FORM_AVX2;
    mpeg_audio_widest = used >= MPEG_AUDIO_FORM_AVX512;
}

void MPEGaudioUseWide(bool wide)
{
    MPEGaudioUseForm(wide ? MPEG_AUDIO_FORM_AVX512 : MPEG_AUDIO_FORM_PLAIN);
}

// Matrixes one slot of one channel into column `column` of its buffers (held
// transposed: the column's 32 rows side by side).
static void Dct32(const MPEGaudioDerived &t, const float *samples, float (*buffers)[512], int current,
                  int column)
{
    alignas(16) float X[32];
    const vantu::Dct32Factors f{t.dct64, t.dct32, t.dct16, t.dct8, t.dct4};
    vantu::Dct32<true>(f, samples, X);
    float *cur = buffers[current] + 32 * column;
    float *other = buffers[1 - current] + 32 * column;
    for (int i = 0; i < 16; ++i)
        cur[i] = X[16 + i];
    cur[16] = 0.0f;
    for (int i = 17; i < 32; ++i)
        cur[i] = -X[48 - i];
    for (int i = 0; i < 16; ++i)
        other[i] = -X[16 - i];
    for (int i = 16; i < 32; ++i)
        other[i] = -X[i - 16];
}

void MPEGaudioDecoder::Append(const float *left, const float *right, bool half)
{
    const MPEGaudioDerived &t = MPEGaudioTables();
    const int channels = output_stereo_ ? 2 : 1;
    const int per_channel = half ? 16 : 32;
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
        int16_t *o = out_ + out_count_;
        alignas(64) float sum[2][32];
        const float *buffers[2] = {calc_[0][calc_current_], calc_[1][calc_current_]};
        if (channels == 2)
            WindowRowsOf<2>(t.window_t, buffers, calc_offset_, output_scale_, sum);
        else
            WindowRowsOf<1>(t.window_t, buffers, calc_offset_, output_scale_, sum);
        alignas(16) int16_t pcm[2][32];
        for (int ch = 0; ch < channels; ++ch) {
            for (int j = 0; j < 32; j += 8) {
                const __m128i lo = ToPcm4(_mm_load_ps(sum[ch] + j));
                const __m128i hi = ToPcm4(_mm_load_ps(sum[ch] + j + 4));
                _mm_store_si128(reinterpret_cast<__m128i *>(pcm[ch] + j), _mm_packs_epi32(lo, hi));
            }
        }
        // Half the rate: every second row.
        const int step = half ? 2 : 1;
        if (channels == 2 && !half) {
            for (int j = 0; j < 32; j += 8) {
                const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i *>(pcm[0] + j));
                const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i *>(pcm[1] + j));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 2 * j), _mm_unpacklo_epi16(l, r));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 2 * j + 8), _mm_unpackhi_epi16(l, r));
            }
        } else if (channels == 2) {
            for (int j = 0; j < per_channel; ++j) {
                o[2 * j] = pcm[0][step * j];
                o[2 * j + 1] = pcm[1][step * j];
            }
        } else {
            for (int j = 0; j < per_channel; ++j)
                o[j] = pcm[0][step * j];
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

/*
 * mpeg_audio_layer3.cpp - layer III reconstruction: the frame routine
 * (side information, main data, granules), requantisation, mid/side and
 * intensity stereo, the short-block reorder and alias reduction, the hybrid
 * filterbank (IMDCT with window switching and overlap), frequency inversion
 * and the hand-over of 18 time slots per granule to the synthesis.
 */
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "sound/mp3/tables/mpeg_audio_tables.h"
#include "sound/mpeg/audio/mpeg_audio_decoder.h"
#include "sound/mpeg/audio/mpeg_audio_derived.h"

namespace {

// Marks a line or band that intensity stereo leaves alone. It is also a value a position can have
// in the stream, so a band that carries 7 is skipped and its lines keep the mark.
constexpr int kNoIntensity = 7;

// Signed |v|^(4/3). The table is indexed with negative values too, so pow43 has to point at the
// entry for 0, with MPEG_POW_MAX entries on either side.
inline float Power(const MPEGaudioDerived &t, int v)
{
    if (v >= -MPEG_POW_MAX && v <= MPEG_POW_MAX)
        return t.pow43[v];
    // Only a 13-bit escape reaches past the table (up to 8206).
    const float m = static_cast<float>(std::pow(static_cast<double>(v < 0 ? -v : v), 4.0 / 3.0));
    return v < 0 ? -m : m;
}

// The long IMDCT's 18 sums (as 20 lanes, see imdct36) of one subband, each
// taken line by line in order.
void Imdct36Plain(const float (*m)[20], const float *X, float *y)
{
    __m128 acc[5] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (int k = 0; k < 18; ++k) {
        // Line k is spread over a whole vector and added to all 20 sums at once, so each sum takes
        // its terms in the order k = 0 to 17. The wide form keeps this order, and so both round
        // alike.
        const __m128 xk = _mm_set1_ps(X[k]);
        for (int q = 0; q < 5; ++q)
            acc[q] = _mm_add_ps(acc[q], _mm_mul_ps(_mm_load_ps(m[k] + 4 * q), xk));
    }
    for (int q = 0; q < 5; ++q)
        _mm_store_ps(y + 4 * q, acc[q]);
}

// The same eight lanes at a time (the target has no fused multiply-add,
// which would change the sums).
[[gnu::target("avx2")]] void Imdct36Wide(const float (*m)[20], const float *X, float *y)
{
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    __m128 a2 = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        const __m256 xk = _mm256_set1_ps(X[k]);
        // A row of 20 floats is 80 bytes, a multiple of 16 but not of 32. Rows can thus count on
        // 16-byte alignment at most, which is why the eight-lane loads are unaligned while the
        // four-lane one is not.
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(m[k]), xk));
        a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(m[k] + 8), xk));
        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_load_ps(m[k] + 16), _mm256_castps256_ps128(xk)));
    }
    // Four values per store, as the window's loads take them.
    _mm_store_ps(y, _mm256_castps256_ps128(a0));
    _mm_store_ps(y + 4, _mm256_extractf128_ps(a0, 1));
    _mm_store_ps(y + 8, _mm256_castps256_ps128(a1));
    _mm_store_ps(y + 12, _mm256_extractf128_ps(a1, 1));
    _mm_store_ps(y + 16, a2);
}

// Reads exactly two floats and zeroes the upper lanes. It serves the last two of 18 values, where
// a load of four would run into the neighbouring subband or past the array.
inline __m128 LoadTwo(const float *p)
{
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(p)));
}

// A long block's windowed halves from its 18 sums y (as 20, stored four at a
// time and loaded the same way): x = y[0..8], -y[8..0], y[9..17], y[17..9].
// The first half plus the overlap p goes out, one value per time slot 32
// apart; the second half is the next overlap n.
inline void LongWindow(const float *y, const float *win, const float *p, float *n, float *out)
{
    const __m128 Y0 = _mm_load_ps(y), Y1 = _mm_load_ps(y + 4), Y2 = _mm_load_ps(y + 8);
    const __m128 Y3 = _mm_load_ps(y + 12), Y4 = _mm_load_ps(y + 16);
    // Flipping the sign bit with -0.0 negates a value without any arithmetic.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 N0 = _mm_xor_ps(Y0, sign), N1 = _mm_xor_ps(Y1, sign), N2 = _mm_xor_ps(Y2, sign);
    // x holds the 18 values of the first half and z those of the second; in x[4] and z[4] only the
    // two low lanes count.
    __m128 x[5], z[5];
    x[0] = Y0;
    x[1] = Y1;
    const __m128 e8 = _mm_shuffle_ps(Y2, N2, _MM_SHUFFLE(0, 0, 0, 0));   // y8 y8 -y8 -y8
    x[2] = _mm_shuffle_ps(e8, N1, _MM_SHUFFLE(2, 3, 2, 0));              // y8 -y8 -y7 -y6
    x[3] = _mm_shuffle_ps(N1, N0, _MM_SHUFFLE(2, 3, 0, 1));              // -y5 -y4 -y3 -y2
    x[4] = _mm_shuffle_ps(N0, N0, _MM_SHUFFLE(0, 0, 0, 1));              // -y1 -y0
    const __m128 a = _mm_shuffle_ps(Y2, Y3, _MM_SHUFFLE(0, 0, 3, 3));    // y11 y11 y12 y12
    z[0] = _mm_shuffle_ps(Y2, a, _MM_SHUFFLE(2, 0, 2, 1));               // y9 y10 y11 y12
    const __m128 b = _mm_shuffle_ps(Y3, Y4, _MM_SHUFFLE(0, 0, 3, 3));    // y15 y15 y16 y16
    z[1] = _mm_shuffle_ps(Y3, b, _MM_SHUFFLE(2, 0, 2, 1));               // y13 y14 y15 y16
    const __m128 c = _mm_shuffle_ps(Y4, Y3, _MM_SHUFFLE(3, 3, 0, 0));    // y16 y16 y15 y15
    z[2] = _mm_shuffle_ps(Y4, c, _MM_SHUFFLE(2, 0, 1, 1));               // y17 y17 y16 y15
    const __m128 d = _mm_shuffle_ps(Y3, Y2, _MM_SHUFFLE(3, 3, 0, 0));    // y12 y12 y11 y11
    z[3] = _mm_shuffle_ps(Y3, d, _MM_SHUFFLE(2, 0, 1, 2));               // y14 y13 y12 y11
    z[4] = _mm_shuffle_ps(Y2, Y2, _MM_SHUFFLE(1, 1, 1, 2));              // y10 y9
    alignas(16) float o[20];
    for (int v = 0; v < 4; ++v) {
        const __m128 first = _mm_mul_ps(x[v], _mm_loadu_ps(win + 4 * v));
        _mm_store_ps(o + 4 * v, _mm_add_ps(_mm_loadu_ps(p + 4 * v), first));
        // The second half is stored, not added, so whatever the next buffer held before is
        // replaced.
        _mm_storeu_ps(n + 4 * v, _mm_mul_ps(z[v], _mm_loadu_ps(win + 18 + 4 * v)));
    }
    _mm_store_ps(o + 16, _mm_add_ps(LoadTwo(p + 16), _mm_mul_ps(x[4], LoadTwo(win + 16))));
    // Only two floats are stored, because n + 18 already belongs to the next subband's overlap.
    _mm_storel_pi(reinterpret_cast<__m64 *>(n + 16), _mm_mul_ps(z[4], LoadTwo(win + 34)));
    for (int i = 0; i < 18; ++i)
        out[32 * i] = o[i];
}

// xr[i] = f |lines[i]|^(4/3) (signed) for i = from .. to - 1, eight lines at
// a time while they are in the table; returns where it stopped.
[[gnu::target("avx2")]] int PowerRunWide(const float *pow43, const int *lines, float f, float *xr, int from, int to)
{
    const __m256i high = _mm256_set1_epi32(MPEG_POW_MAX), low = _mm256_set1_epi32(-MPEG_POW_MAX);
    const __m256 factor = _mm256_set1_ps(f);
    int i = from;
    for (; i + 8 <= to; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lines + i));
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(v, high), _mm256_cmpgt_epi32(low, v));
        if (!_mm256_testz_si256(outside, outside))
            break;
        _mm256_storeu_ps(xr + i, _mm256_mul_ps(factor, _mm256_i32gather_ps(pow43, v, 4)));
    }
    return i;
}

// The same for any processor: the wide form where it runs, one line at a
// time for the rest.
inline void PowerRun(const MPEGaudioDerived &t, const int *lines, float f, float *xr, int from, int to)
{
    int i = from;
    if (mpeg_audio_wide)
        i = PowerRunWide(t.pow43, lines, f, xr, from, to);
    for (; i < to; ++i)
        xr[i] = f * Power(t, lines[i]);
}

}  // namespace

// The side information is read first, then MainDataStep decides whether the frame can be decoded:
// when it returns false, no granule is processed and nothing is synthesised here. The lower
// sampling rates have one granule per frame, MPEG-1 has two.
void MPEGaudioDecoder::DecodeLayer3()
{
    if (hdr_.lsf)
        ParseSideInfoLsf();
    else
        ParseSideInfo();
    if (!MainDataStep(hdr_.lsf != 0))
        return;
    Layer3Granules(hdr_.lsf ? 1 : 2);
}

// Turns the decoded integers into spectral values: the signed 4/3 power times the global gain
// times a factor per scale factor band. Lines from coded on must be 0 in the input. The three
// layouts, long, short and mixed, differ only in how a line finds its band and window.
void MPEGaudioDecoder::Requantize(int ch, int gr, const int *lines, int coded, float *xr)
{
    const MPEGaudioDerived &t = MPEGaudioTables();
    const MPEGgranuleInfo &g = gr_[ch][gr];
    const MPEGscaleFactors &sf = sf_[ch];
    const int table = hdr_.lsf * 3 + hdr_.rate_index;
    const int16_t *lb = mpeg_audio::sfb_long[table];
    const int16_t *sb = mpeg_audio::sfb_short[table];
    const float gain = t.gain[g.global_gain];
    const int shift = g.scalefac_scale;

    // The preemphasis is added before the shift, so it is doubled along with the scale factor:
    // scale factor 3 with pretab 2 and shift 1 picks half_power[10].
    auto long_factor = [&](int s) {
        const int pre = g.preflag ? mpeg_audio::pretab[s] : 0;
        return gain * t.half_power[(sf.l[s] + pre) << shift];
    };

    // Lines past the coded ones are 0, and so (every factor being positive
    // and finite) are their products.
    if (coded < 576)
        std::memset(xr + coded, 0, sizeof(float) * static_cast<size_t>(576 - coded));
    if (!g.short_block) {
        // Bands that start at or after the last coded line are skipped, and the band that holds
        // the end is cut there.
        for (int s = 0; s < 22 && lb[s] < coded; ++s)
            PowerRun(t, lines, long_factor(s), xr, lb[s], lb[s + 1] < coded ? lb[s + 1] : coded);
        return;
    }
    if (!g.mixed_block) {
        // In the stream a short band holds all lines of window 0, then window 1, then window 2, so
        // i simply runs on while the factor changes with w.
        for (int s = 0; s < 13; ++s) {
            const int width = sb[s + 1] - sb[s];
            int i = 3 * sb[s];
            for (int w = 0; w < 3; ++w) {
                const float f = gain * t.short_gain[g.subblock_gain[w]][shift][sf.s[w][s]];
                for (int k = 0; k < width; ++k, ++i)
                    xr[i] = f * Power(t, lines[i]);
            }
        }
        return;
    }
    // Mixed blocks: long factors below line 36, short ones from band 3 on.
    for (int i = 0; i < 576; ++i)
        xr[i] = gain * Power(t, lines[i]);
    for (int s = 0; lb[s] < 36; ++s) {
        const int pre = g.preflag ? mpeg_audio::pretab[s] : 0;
        const float f = t.half_power[(sf.l[s] + pre) << shift];
        for (int i = lb[s]; i < lb[s + 1] && i < 36; ++i)
            xr[i] *= f;
    }
    for (int s = 3; s < 13; ++s) {
        const int width = sb[s + 1] - sb[s];
        for (int i = 3 * sb[s]; i < 3 * sb[s + 1]; ++i) {
            // The window follows from the offset within the band: with a width of 4, offset 9
            // belongs to window 2.
            const int w = (i - 3 * sb[s]) / width;
            xr[i] *= t.short_gain[g.subblock_gain[w]][shift][sf.s[w][s]];
        }
    }
}

// Works in place on both channels after requantisation. Without intensity stereo, mid/side covers
// the whole spectrum; with it, each line is first marked with an intensity position or
// kNoIntensity, and the final loop picks the treatment line by line.
void MPEGaudioDecoder::ApplyStereo(int gr, float (*xr)[576])
{
    if (!input_stereo_)
        return;
    const bool joint = hdr_.mode == 1;
    const bool ms = joint && (hdr_.mode_extension & 2);
    const bool intensity = joint && (hdr_.mode_extension & 1);
    float *L = xr[0];
    float *R = xr[1];
    constexpr float r = 0.70710683f;
    if (!intensity) {
        if (ms)
            for (int i = 0; i < 576; ++i) {
                const float l = L[i], rr = R[i];
                L[i] = (l + rr) * r;
                R[i] = (l - rr) * r;
            }
        return;
    }

    const MPEGaudioDerived &t = MPEGaudioTables();
    const MPEGgranuleInfo &g0 = gr_[0][gr];
    const MPEGscaleFactors &sf1 = sf_[1];
    const int table = hdr_.lsf * 3 + hdr_.rate_index;
    const int16_t *lb = mpeg_audio::sfb_long[table];
    const int16_t *sb = mpeg_audio::sfb_short[table];
    const float(*ratio)[2] = hdr_.lsf ? t.lsf_is_ratio[g0.scalefac_compress & 1] : t.is_ratio;

    int mark[576];
    for (int &m : mark)
        m = kNoIntensity;

    // Marks long bands from the first one that starts above the highest non-zero right line, up to
    // last_band. The right channel's scale factors serve as intensity positions there. The return
    // value is the first band of that region, even if no line was marked.
    auto long_region = [&](int highest, int last_band) {
        int s = 0;
        while (s < 22 && lb[s] <= highest)
            ++s;
        const int first = s;
        for (; s <= last_band && s < 22; ++s) {
            const int pos = sf1.l[s];
            if (pos == kNoIntensity)
                continue;
            for (int i = lb[s]; i < lb[s + 1]; ++i)
                mark[i] = pos;
        }
        return first;
    };

    if (!g0.short_block) {
        int h = 575;
        while (h > 0 && R[h] == 0.0f)
            --h;
        const int first = long_region(h, 20);
        // Band 21 has no scale factor in the stream, so it takes over what was decided for band
        // 20, including kNoIntensity.
        if (first <= 21)
            for (int i = lb[21]; i < 576; ++i)
                mark[i] = mark[lb[20]];
    } else {
        const bool mixed = g0.mixed_block != 0;
        const int lowest = mixed ? 3 : 0;
        bool any_short = false;
        for (int w = 0; w < 3; ++w) {
            // Each window has its own intensity region: it begins above the highest band in which
            // the right channel has a non-zero line for that window.
            int start = lowest;
            for (int b = 12; b >= lowest; --b) {
                const int width = sb[b + 1] - sb[b];
                const int base = 3 * sb[b] + w * width;
                bool nonzero = false;
                for (int k = 0; k < width && !nonzero; ++k)
                    nonzero = R[base + k] != 0.0f;
                if (nonzero) {
                    start = b + 1;
                    any_short = true;
                    break;
                }
            }
            for (int b = start; b < 12; ++b) {
                const int pos = sf1.s[w][b];
                if (pos == kNoIntensity)
                    continue;
                const int width = sb[b + 1] - sb[b];
                const int base = 3 * sb[b] + w * width;
                for (int k = 0; k < width; ++k)
                    mark[base + k] = pos;
            }
            // Band 12 sends no scale factor either and follows band 11 of the same window. If the
            // right channel is non-zero in band 12 itself, start is 13 and the band stays
            // unmarked.
            if (start <= 12) {
                const int w11 = sb[12] - sb[11];
                const int w12 = sb[13] - sb[12];
                const int decision = mark[3 * sb[11] + w * w11];
                for (int k = 0; k < w12; ++k)
                    mark[3 * sb[12] + w * w12 + k] = decision;
            }
        }
        // The long part of a mixed block can join the intensity region only if the right channel
        // is zero in every short band above it.
        if (mixed && !any_short) {
            int h = 53;
            while (h > 0 && R[h] == 0.0f)
                --h;
            long_region(h, 7);
        }
    }

    for (int i = 0; i < 576; ++i) {
        const float l = L[i];
        // Intensity wins over mid/side. Both outputs come from the saved left value, since L[i] is
        // overwritten before R[i] is computed.
        if (mark[i] != kNoIntensity) {
            L[i] = l * ratio[mark[i]][0];
            R[i] = l * ratio[mark[i]][1];
        } else if (ms) {
            const float rr = R[i];
            L[i] = (l + rr) * r;
            R[i] = (l - rr) * r;
        }
    }
}

namespace {

void Reorder(const MPEGgranuleInfo &g, const int16_t *sb, const float *in, float *out)
{
    const MPEGaudioDerived &t = MPEGaudioTables();
    auto butterfly = [&t](float *x, int boundary) {
        // Eight pairs mirrored around the boundary are rotated; u and d hold the old values
        // because each result needs both.
        for (int k = 0; k < 8; ++k) {
            const float u = x[boundary - 1 - k];
            const float d = x[boundary + k];
            x[boundary - 1 - k] = u * t.alias_cs[k] - d * t.alias_ca[k];
            x[boundary + k] = d * t.alias_cs[k] + u * t.alias_ca[k];
        }
    };
    if (!g.short_block) {
        std::memcpy(out, in, 576 * sizeof(float));
        for (int b = 18; b < 576; b += 18)
            butterfly(out, b);
        return;
    }
    const int first = g.mixed_block ? 3 : 0;
    if (g.mixed_block)
        std::memcpy(out, in, 36 * sizeof(float));
    for (int s = first; s < 13; ++s) {
        const int start = sb[s];
        const int width = sb[s + 1] - start;
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < width; ++i)
                out[3 * start + 3 * i + w] = in[3 * start + w * width + i];
    }
    if (g.mixed_block)
        butterfly(out, 18);
}

}  // namespace

void MPEGaudioDecoder::HybridFilter(int ch, const MPEGgranuleInfo &g, float *in, float *out)
{
    const MPEGaudioDerived &t = MPEGaudioTables();
    // The two overlap buffers swap roles by granule: prev was written as next in the granule
    // before. The flip is made by Layer3Granules, once for both channels.
    float *prev = overlap_[ch][overlap_select_];
    float *next = overlap_[ch][overlap_select_ ^ 1];
    const int subbands = half_rate_ ? 16 : 32;
    // Above the last subband with a non-zero line the transform gives zeros:
    // the output is the overlap alone.
    int last = -1;
    for (int i = 572; i >= 0; i -= 4) {
        const int nonzero = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(in + i), _mm_setzero_ps()));
        if (nonzero) {
            // The top bit of the mask is the highest non-zero line of the four: mask 5 has bit 2
            // on top and gives i + 2. A last line of 40 then means 40 / 18 + 1 = 3 active
            // subbands.
            last = i + 31 - __builtin_clz(static_cast<unsigned>(nonzero));
            break;
        }
    }
    const int active = last < 0 ? 0 : last / 18 + 1;
    for (int sb = active; sb < subbands; ++sb) {
        for (int i = 0; i < 18; ++i) {
            out[32 * i + sb] = prev[18 * sb + i];
            // The zeros have to be written, since this buffer still holds the overlap of an older
            // granule.
            next[18 * sb + i] = 0.0f;
        }
    }
    for (int sb = 0; sb < active && sb < subbands; ++sb) {
        // The two lowest subbands of a mixed block use the normal long window. window_switching is
        // tested too, because mixed_block is not reset when a granule comes without it.
        const int type = (g.window_switching && g.mixed_block && sb < 2) ? 0 : g.block_type;
        const float *X = in + 18 * sb;
        float *p = prev + 18 * sb;
        float *n = next + 18 * sb;
        if (type == 2) {
            // Three 12-value windows start at 6, 12 and 18 and overlap by half, so positions 0 to
            // 5 and 30 to 35 stay zero.
            float block[36] = {};
            for (int w = 0; w < 3; ++w) {
                for (int i = 0; i < 12; ++i) {
                    float y = 0.0f;
                    for (int k = 0; k < 6; ++k)
                        y += t.imdct12[i][k] * X[3 * k + w];
                    block[6 + 6 * w + i] += y * t.win_short[i];
                }
            }
            for (int i = 0; i < 18; ++i) {
                out[32 * i + sb] = p[i] + block[i];
                n[i] = block[18 + i];
            }
            continue;
        }
        alignas(16) float y[20];
        if (mpeg_audio_wide)
            Imdct36Wide(t.imdct36, X, y);
        else
            Imdct36Plain(t.imdct36, X, y);
        LongWindow(y, t.win_long[type], p, n, out + sb);
    }
}

void MPEGaudioDecoder::Layer3Granules(int granules)
{
    const int table = hdr_.lsf * 3 + hdr_.rate_index;
    const int16_t *sb = mpeg_audio::sfb_short[table];
    const int channels = input_stereo_ ? 2 : 1;
    const int synthesised = output_stereo_ ? 2 : 1;
    for (int gr = 0; gr < granules; ++gr) {
        int lines[576];
        alignas(16) float xr[2][576] = {};
        for (int ch = 0; ch < channels; ++ch) {
            // part2_3_length counts from the first scale factor bit, so the start is noted before
            // the scale factors move window_bit_.
            part2_start_ = window_bit_;
            if (hdr_.lsf)
                ParseScaleFactorsLsf(ch);
            else
                ParseScaleFactors(ch, gr);
            const int coded = DecodeSpectrum(ch, gr, lines);
            Requantize(ch, gr, lines, coded, xr[ch]);
        }
        // Stereo processing needs both spectra complete, so it waits until every channel has been
        // requantised.
        ApplyStereo(gr, xr);
        // Flipped once per granule and ahead of both channels; a flip inside the channel loop
        // would make the second channel take the wrong half as its overlap.
        overlap_select_ ^= 1;
        alignas(16) float hybrid[2][576] = {};
        for (int ch = 0; ch < synthesised; ++ch) {
            alignas(16) float reordered[576];
            const MPEGgranuleInfo &g = gr_[ch][gr];
            Reorder(g, sb, xr[ch], reordered);
            HybridFilter(ch, g, reordered, hybrid[ch]);
            // Frequency inversion: odd subbands change sign in odd slots, before the synthesis
            // sees them.
            for (int slot = 1; slot < 18; slot += 2)
                for (int s = 1; s < 32; s += 2)
                    hybrid[ch][32 * slot + s] = -hybrid[ch][32 * slot + s];
        }
        for (int slot = 0; slot < 18; ++slot)
            Synthesize(hybrid[0] + 32 * slot, hybrid[1] + 32 * slot);
    }
}

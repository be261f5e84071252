// The vector inner loops against the plain arithmetic they stand for, on
// random values and on the extremes: interpolation forwards and backwards,
// stereo and mono mixing, two voices mixed at once, the saturating fold and
// the 16-bit converters.
#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sound/midi/midi.h"
#include "sound/midi/midi_simd.h"

namespace {

// The caller's generator makes the frames, so a fixed seed gives the same data on each run. Four
// frames or fewer get no planted extremes.
std::vector<int16_t> random_frames(std::mt19937 &rng, size_t n)
{
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<int16_t> v(n);
    for (auto &s : v)
        s = static_cast<int16_t>(d(rng));
    // The extremes side by side, where a wrong product or shift shows.
    for (size_t i = 0; i + 4 < n; i += 97) {
        // The stride of 97 is one more than a multiple of 16, so each triple starts one vector
        // lane further along than the last, for vectors of 8 and of 16 frames.
        v[i] = -32768;
        v[i + 1] = 32767;
        v[i + 2] = -32768;
    }
    return v;
}

// The reference for linear interpolation. Offset 5120 is frame 1 plus 1024/4096: between 100 and
// 200 it gives 100 + (100 * 1024 >> 12) = 125. The following frame is read even when the fraction
// is 0.
int16_t plain_interpolation(const int16_t *src, int32_t o)
{
    const int32_t v1 = src[o >> MIDI_FRACTION_BITS], v2 = src[(o >> MIDI_FRACTION_BITS) + 1];
    // The difference can reach 65535, so the product needs 32 bits. The shift rounds down: a
    // difference of -1 with fraction 1 gives -1, not 0, and the kernels must match that. The
    // result stays between the two frames, so the cast loses nothing.
    return static_cast<int16_t>(v1 + (((v2 - v1) * (o & MIDI_FRACTION_MASK)) >> MIDI_FRACTION_BITS));
}

// Each form of a kernel: the dispatching one and, called directly, the SSE2
// and (where the processor has it) the AVX2 one, with the multiple of frames
// each does (the AVX2 interpolation may also stop short and leave the rest to
// the SSE2 form).
template <typename Fn>
struct Form {
    const char *name;
    Fn fn;
    int32_t unit;
    bool may_stop_short = false;

    // Checks a kernel's returned count. With k = 17 and a unit of 8 it must be 16; a form that may
    // stop short can return any multiple of its unit up to k, even 0.
    bool did_right(int32_t done, int32_t k) const
    {
        return done % unit == 0 && done <= k && (may_stop_short || done == k / unit * unit);
    }
};

// Lists the forms in a fixed order, with AVX2 last and left out where the processor lacks it. The
// dispatching form is held to the narrow unit even when it uses AVX2: for 24 frames it must do all
// 24, though whole vectors of 16 cover just 16.
template <typename Fn>
std::vector<Form<Fn>> forms(Fn dispatch, Fn sse2, Fn avx2, int32_t narrow, int32_t wide, bool short_wide = false)
{
    std::vector<Form<Fn>> out = {{"dispatch", dispatch, narrow}, {"SSE2", sse2, narrow}};
    if (midi_simd::wide())
        out.push_back({"AVX2", avx2, wide, short_wide});
    return out;
}

TEST(MidiSimd, InterpolationMatchesThePlainLoop)
{
    using Fn = int32_t (*)(int16_t *, const int16_t *, int32_t, int32_t, int32_t);
    for (const auto &form : forms<Fn>(midi_simd::interpolate, midi_simd::interpolate_sse2,
                                      midi_simd::interpolate_avx2, 8, 16, true)) {
        SCOPED_TRACE(form.name);
        // Seeding inside the loop gives each form the same frames and the same starting offsets.
        std::mt19937 rng(8);
        constexpr int32_t frames = 1 << 14;
        const auto src = random_frames(rng, frames + MIDI_SPARE_FRAMES);
        // The steps sit on and beside one frame (4096) and two frames (8192), then go well beyond,
        // where neighbouring outputs no longer share source frames.
        const int32_t increments[] = {1, 4095, 4096, 4097, 6561, 8191, 8192, 1 << 16, MIDI_MAX_INCREMENT / 1024};
        std::uniform_int_distribution<int32_t> start(0, (frames / 2) << MIDI_FRACTION_BITS);
        for (int32_t inc : increments) {
            for (int32_t k : {0, 7, 8, 9, 15, 16, 17, 63, 200}) {
                for (int32_t sign : {1, -1}) {
                    const int32_t step = sign * inc;
                    // The draw lies in the lower half of the source, leaving room to walk up: 200
                    // steps of 1 << 16 take 3200 frames. A backward walk starts k steps above the
                    // draw, so its last output lies one step above it.
                    int32_t o = start(rng);
                    if (sign < 0)  // walk down from high enough to stay inside
                        o += int32_t(int64_t(k) * inc);
                    // The extra element is a guard. It keeps dest[done] a valid element even when
                    // done equals k, and any kernel that stores beyond its count overwrites the
                    // pattern.
                    std::vector<int16_t> dest(k + 1, 0x5A5A);
                    const int32_t done = form.fn(dest.data(), src.data(), o, step, k);
#if defined(__SSE2__)
                    // The count is pinned down just for SSE2 builds. The checks below hold for
                    // whatever count comes back, including 0.
                    EXPECT_TRUE(form.did_right(done, k)) << done << " of " << k;
#endif
                    for (int32_t i = 0; i < done; ++i)
                        ASSERT_EQ(dest[i], plain_interpolation(src.data(), o + i * step))
                            << "inc " << step << " frame " << i << " of " << k;
                    EXPECT_EQ(dest[done], 0x5A5A) << "wrote past what it did";
                }
            }
        }
    }
}

// A stretch whose source holds just the frames the plain loop reads (its
// highest offset's pair): no form may read past them (the sanitizer build
// checks every load), forwards or backwards, whatever the step.
TEST(MidiSimd, InterpolationReadsNoFrameThePlainLoopDoesNot)
{
    using Fn = int32_t (*)(int16_t *, const int16_t *, int32_t, int32_t, int32_t);
    std::mt19937 rng(12);
    for (const auto &form : forms<Fn>(midi_simd::interpolate, midi_simd::interpolate_sse2,
                                      midi_simd::interpolate_avx2, 8, 16, true)) {
        SCOPED_TRACE(form.name);
        for (int32_t inc : {1, 2047, 4096, 5000, 8191, 8192, 12000}) {
            for (int32_t k : {16, 31, 32, 100, 1000}) {
                for (int32_t sign : {1, -1}) {
                    const int32_t step = sign * inc;
                    const int32_t low = 1000 << MIDI_FRACTION_BITS;
                    // Both directions cover the same offsets, from low + 77 up to high; the
                    // backward walk simply starts at the top.
                    const int32_t o = sign > 0 ? low + 77 : low + (k - 1) * inc + 77;
                    const int32_t high = sign > 0 ? o + (k - 1) * inc : o;
                    // The last pair is frame high >> 12 and the one after it, hence the + 2. With
                    // a step of 4096 and k = 16, high is in frame 1015 and the source holds 1017
                    // frames. No spare frames are added, so one frame too far leaves the
                    // allocation.
                    const auto src = random_frames(rng, size_t(high >> MIDI_FRACTION_BITS) + 2);
                    std::vector<int16_t> dest(k, 0x5A5A);
                    const int32_t done = form.fn(dest.data(), src.data(), o, step, k);
                    for (int32_t i = 0; i < done; ++i)
                        ASSERT_EQ(dest[i], plain_interpolation(src.data(), o + i * step))
                            << "inc " << step << " frame " << i << " of " << k;
                }
            }
        }
    }
}

TEST(MidiSimd, MixingMatchesThePlainLoop)
{
    using Stereo = int32_t (*)(int32_t *, const int16_t *, int32_t, int32_t, int32_t);
    using Mono = int32_t (*)(int32_t *, const int16_t *, int32_t, int32_t);
    const auto stereo_forms = forms<Stereo>(midi_simd::mix_stereo, midi_simd::mix_stereo_sse2,
                                            midi_simd::mix_stereo_avx2, 8, 16);
    const auto mono_forms =
        forms<Mono>(midi_simd::mix_mono, midi_simd::mix_mono_sse2, midi_simd::mix_mono_avx2, 8, 16);
    // One index serves both lists, because forms builds them in the same order and length; the
    // stereo form's name fits the mono one too.
    for (size_t f = 0; f < stereo_forms.size(); ++f) {
        SCOPED_TRACE(stereo_forms[f].name);
        std::mt19937 rng(9);
        const auto s = random_frames(rng, 301);
        // The largest product, 8191 * 32768, is just under 1 << 28. Added to a base within 1 << 28
        // it stays below 1 << 29, so neither the kernels nor the plain loop overflow.
        std::uniform_int_distribution<int32_t> base(-(1 << 28), 1 << 28);
        const std::pair<int32_t, int32_t> gains[] = {{0, 0}, {8191, 0}, {0, 8191}, {8191, 8191}, {1, 4567}, {300, 2}};
        for (auto [m, n] : gains) {
            for (int32_t count : {0, 5, 8, 16, 17, 33, 301}) {
                // One frame more than count is allocated in each buffer, and whole buffers are
                // compared, so a write past the count shows as a difference.
                std::vector<int32_t> stereo(2 * count + 2), mono(count + 1);
                for (auto &v : stereo)
                    v = base(rng);
                for (auto &v : mono)
                    v = base(rng);
                auto want_stereo = stereo, want_mono = mono;
                const int32_t ds = stereo_forms[f].fn(stereo.data(), s.data(), count, m, n);
                const int32_t dm = mono_forms[f].fn(mono.data(), s.data(), count, m);
#if defined(__SSE2__)
                // Mixing kernels may not stop short: for 301 frames the 8-frame forms do 296 and
                // the 16-frame form 288, and 5 frames give 0.
                EXPECT_EQ(ds, count / stereo_forms[f].unit * stereo_forms[f].unit);
                EXPECT_EQ(dm, count / mono_forms[f].unit * mono_forms[f].unit);
#endif
                // Just the frames reported as done are added to the expected copy, so the rest
                // must still hold their starting values. Gain m goes to the even slots and n to
                // the odd ones.
                for (int32_t i = 0; i < ds; ++i) {
                    want_stereo[2 * i] += m * s[i];
                    want_stereo[2 * i + 1] += n * s[i];
                }
                for (int32_t i = 0; i < dm; ++i)
                    want_mono[i] += m * s[i];
                EXPECT_EQ(stereo, want_stereo) << m << " " << n << " " << count;
                EXPECT_EQ(mono, want_mono) << m << " " << count;
            }
        }
    }
}

TEST(MidiSimd, PairMixingMatchesThePlainLoop)
{
    using Pair = int32_t (*)(int32_t *, const int16_t *, const int16_t *, int32_t, int32_t, int32_t, int32_t, int32_t);
    for (const auto &form : forms<Pair>(midi_simd::mix_stereo_pair, midi_simd::mix_stereo_pair_sse2,
                                        midi_simd::mix_stereo_pair_avx2, 8, 16)) {
        SCOPED_TRACE(form.name);
        std::mt19937 rng(11);
        // The voices get different random frames, so swapping them shows. Their planted extremes
        // fall on the same frames, which drives both products to full size at once.
        const auto a = random_frames(rng, 301), b = random_frames(rng, 301);
        std::uniform_int_distribution<int32_t> base(-(1 << 28), 1 << 28);
        // Gains at the top, at zero, one side silent, and unlike on every
        // side, where a gain paired with the wrong voice or side shows.
        const int32_t gains[][4] = {{0, 0, 0, 0},       {8191, 8191, 8191, 8191}, {8191, 0, 0, 8191},
                                    {1, 4567, 300, 2}, {77, 0, 8191, 5},        {0, 8191, 0, 1}};
        for (const auto &g : gains) {
            for (int32_t count : {0, 5, 8, 16, 17, 33, 301}) {
                std::vector<int32_t> buf(2 * count + 2);
                for (auto &v : buf)
                    v = base(rng);
                auto want = buf;
                // The first two gains are voice a's for the even and odd slots, the last two voice
                // b's. With both voices at full gain, the base and two products stay below 3 <<
                // 28, which fits 32 bits.
                const int32_t done = form.fn(buf.data(), a.data(), b.data(), count, g[0], g[1], g[2], g[3]);
#if defined(__SSE2__)
                EXPECT_EQ(done, count / form.unit * form.unit);
#endif
                for (int32_t i = 0; i < done; ++i) {
                    want[2 * i] += g[0] * a[i] + g[2] * b[i];
                    want[2 * i + 1] += g[1] * a[i] + g[3] * b[i];
                }
                EXPECT_EQ(buf, want) << g[0] << " " << g[1] << " " << g[2] << " " << g[3] << " " << count;
            }
        }
    }
}

// Each input is clamped before the addition and the sum is clamped again. INT32_MAX with -lim must
// give lim - lim = 0; clamping just the sum would give lim.
TEST(MidiSimd, FoldSaturatesLikeThePlainLoop)
{
    // Two values clamped to this limit add up to at most 2^31 - 2, so the sum cannot overflow 32
    // bits.
    constexpr int32_t lim = (1 << 30) - 1;
    const int32_t edges[] = {0, 1, -1, lim, -lim, lim + 1, -lim - 1, INT32_MAX, INT32_MIN, 1 << 29, -(1 << 29)};
    std::vector<int32_t> dest, group;
    for (int32_t a : edges)
        for (int32_t b : edges) {
            dest.push_back(a);
            group.push_back(b);
        }
    std::mt19937 rng(10);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    // The 121 edge pairs and these 203 make 324 elements: a whole number of fours, but four too
    // many for vectors of eight, so the AVX2 form has a remainder to leave.
    for (int i = 0; i < 203; ++i) {
        dest.push_back(any(rng));
        group.push_back(any(rng));
    }
    std::vector<int32_t> want(dest.size());
    for (size_t i = 0; i < dest.size(); ++i)
        want[i] = std::clamp(std::clamp(dest[i], -lim, lim) + std::clamp(group[i], -lim, lim), -lim, lim);
    auto whole = dest;
    // This call must finish every element, remainder included, whereas the kernels below return
    // how many they did.
    midi_fold_group(whole.data(), group.data(), int32_t(dest.size()));
    EXPECT_EQ(whole, want);
    using Fn = int32_t (*)(int32_t *, const int32_t *, int32_t, int32_t);
    for (const auto &form : forms<Fn>(midi_simd::fold, midi_simd::fold_sse2, midi_simd::fold_avx2, 4, 8)) {
        SCOPED_TRACE(form.name);
        auto got = dest;
        const int32_t done = form.fn(got.data(), group.data(), int32_t(got.size()), lim);
        ASSERT_GT(done, int32_t(got.size()) - form.unit);
        // Elements past the returned count must still hold their original values, since they are
        // left to the caller.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], int32_t(i) < done ? want[i] : dest[i]) << i;
    }
}

TEST(MidiSimd, SixteenBitConvertersClipLikeThePlainLoop)
{
    // The values straddle each rounding and clipping edge: 8191 gives 0 and 8192 gives 1, -8193
    // rounds down to -2, 0x0FFFFFFF gives 32767 without clipping, and -0x10000000 is the lowest
    // value that does not clip.
    std::vector<int32_t> in = {0,           1,           -1,          8191,       8192,      -8192,    -8193,
                               0x0FFFFFFF,  0x10000000,  -0x10000000, -0x10000001, INT32_MAX, INT32_MIN};
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> wide(-(1 << 29), 1 << 29);
    // With the 13 above this makes 114 values, two more than a multiple of 16, so the tail after
    // the last whole vector is tested too. The range is twice what 16 bits can hold, so about half
    // of these clip.
    for (int i = 0; i < 101; ++i)
        in.push_back(wide(rng));
    auto plain = [](int32_t v) -> uint16_t {
        if (v >= 0x10000000)
            return 0x7FFF;
        if (v < -0x10000000)
            return 0x8000;
        return static_cast<uint16_t>(v >> 13);
    };
    auto swap = [](uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); };
    struct Case {
        midi_output_fn fn;
        // Flipping the top bit turns signed samples into unsigned ones: 0 becomes 0x8000 and
        // -32768 becomes 0.
        uint16_t flip;
        bool swapped;
    };
    const Case cases[] = {{midi_out_s16, 0, false},
                          {midi_out_u16, 0x8000, false},
                          {midi_out_s16_swapped, 0, true},
                          {midi_out_u16_swapped, 0x8000, true}};
    for (const Case &c : cases) {
        // One byte in, so that the converters also write unaligned.
        std::vector<uint8_t> out(2 * in.size() + 1);
        c.fn(out.data() + 1, in.data(), int32_t(in.size()));
        for (size_t i = 0; i < in.size(); ++i) {
            // The flip must come before the swap, while the sign is still the top bit of the word;
            // afterwards the same mask would hit the other byte.
            uint16_t want = plain(in[i]) ^ c.flip;
            if (c.swapped)
                want = swap(want);
            // The bytes are joined low byte first by hand, which avoids an unaligned 16-bit read
            // and does not depend on the host's byte order.
            ASSERT_EQ(uint16_t(out[1 + 2 * i] | out[2 + 2 * i] << 8), want) << "value " << in[i];
        }
    }
}

}  // namespace

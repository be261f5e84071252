// Every form of the converter and mixer kernels, called directly (the filters
// only ever reach the widest one this processor has), against the plain
// sample arithmetic, on noise whose length leaves an odd tail.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/audio/audio_simd.h"
#include "tests/platform/audio/audio_noise.h"

namespace {

namespace simd = qel::audio::simd;
using qeltest::Noise;
using Bytes = std::vector<uint8_t>;

// Odd, and no multiple of a vector width: 1003 = 62 * 16 + 11 = 31 * 32 + 11, so steps of 16 or 32
// units leave a remainder.
constexpr size_t kUnits = 1003;

// Puts the sample together from single bytes, so the host's byte order and the alignment do not
// matter; the cast restores the sign.
int16_t LE(const Bytes &b, size_t i) { return static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8)); }

// One kernel under test. When runs is false the processor lacks the instructions, and calling fn
// would fault, so each test checks it first.
template <typename Fn>
struct Form {
    const char *name;
    Fn fn;
    bool runs;
};

template <typename Fn>
std::vector<Form<Fn>> Forms(Fn sse2, Fn avx2)
{
    return {{"SSE2", sse2, true}, {"AVX2", avx2, simd::HasAvx2()}};
}

// The output is twice as long as the input and shares its buffer, so the kernel works from the end
// backwards to avoid overwriting bytes it has yet to read. It returns how many units it finished;
// the rest, at the front, must stay as they were for another loop to handle. With 992 done, bytes
// 0 to 10 are unchanged and output starts at byte 22.
TEST(AudioSimd, WideningFormsGiveTheSampleInTheHighByte)
{
    using Fn = size_t (*)(uint8_t *, size_t, bool, uint8_t);
    for (const auto &form : Forms<Fn>(simd::Widen8To16FromEndSse2, simd::Widen8To16FromEndAvx2)) {
        if (!form.runs)
            continue;
        for (bool big : {false, true})
            for (uint8_t flip : {0x00, 0x80}) {
                SCOPED_TRACE(testing::Message() << form.name << " big " << big << " flip " << int(flip));
                const Bytes in = Noise(kUnits, 7);
                Bytes buf = in;
                buf.resize(2 * kUnits);
                const size_t done = form.fn(buf.data(), kUnits, big, flip);
                ASSERT_GT(done, 0u);
                ASSERT_LE(done, kUnits);
                const size_t left = kUnits - done;
                EXPECT_TRUE(Bytes(buf.begin(), buf.begin() + long(left)) == Bytes(in.begin(), in.begin() + long(left)));
                for (size_t i = left; i < kUnits; ++i) {
                    // The sample, with its sign bit flipped when flip is 0x80, lands in the high
                    // byte: first for big-endian output, second for little-endian. The low byte is
                    // zero.
                    ASSERT_EQ(buf[2 * i + (big ? 0 : 1)], in[i] ^ flip) << i;
                    ASSERT_EQ(buf[2 * i + (big ? 1 : 0)], 0) << i;
                }
            }
    }
}

TEST(AudioSimd, StereoToMonoFormsAverageTowardsZero)
{
    using Fn = size_t (*)(uint8_t *, size_t);
    // The captureless lambda converts to Fn, which gives both forms the same two-argument type.
    auto sse2 = [](uint8_t *p, size_t pairs) { return simd::StereoToMonoS16LSBSse2(p, pairs); };
    for (const auto &form : Forms<Fn>(sse2, simd::StereoToMonoS16LSBAvx2)) {
        if (!form.runs)
            continue;
        SCOPED_TRACE(form.name);
        Bytes in = Noise(4 * kUnits, 9);
        // The corners: both extremes, and odd negative sums.
        const int16_t corners[] = {-32768, -32768, 32767, 32767, -32768, 32767, -3, 0, -1, 0, 5, -6};
        // Twelve values make six stereo pairs at the front of the buffer, inside the part the
        // kernel is required to finish. The pair of -32768 sums to -65536, which does not fit in
        // 16 bits; -3 and 0 must give -1, where an arithmetic shift would give -2.
        for (size_t i = 0; i < sizeof corners / 2; ++i) {
            in[2 * i] = uint8_t(corners[i]);
            in[2 * i + 1] = uint8_t(uint16_t(corners[i]) >> 8);
        }
        Bytes buf = in;
        const size_t done = form.fn(buf.data(), kUnits);
        ASSERT_GT(done, kUnits / 2);
        for (size_t i = 0; i < done; ++i)
            ASSERT_EQ(LE(buf, i), (LE(in, 2 * i) + LE(in, 2 * i + 1)) / 2) << i;
    }
}

// Works from the end for the same reason as widening. Frame f is written to places 2f and 2f + 1:
// with 4-byte frames, frame 10 is read from bytes 40 to 43 and fills bytes 80 to 87.
TEST(AudioSimd, RepeatingFormsWriteEachFrameTwice)
{
    using Fn = size_t (*)(uint8_t *, size_t, int);
    for (const auto &form : Forms<Fn>(simd::RepeatFramesFromEndSse2, simd::RepeatFramesFromEndAvx2)) {
        if (!form.runs)
            continue;
        for (int fb : {2, 4}) {
            SCOPED_TRACE(testing::Message() << form.name << " frames of " << fb);
            const size_t frame = size_t(fb);
            const Bytes in = Noise(frame * kUnits, 11);
            Bytes buf = in;
            buf.resize(2 * in.size());
            const size_t done = form.fn(buf.data(), kUnits, fb);
            ASSERT_GT(done, 0u);
            const size_t left = kUnits - done;
            // Frames the kernel did not reach must still hold their input.
            for (size_t i = 0; i < left * frame; ++i)
                ASSERT_EQ(buf[i], in[i]) << i;
            for (size_t f = left; f < kUnits; ++f)
                for (size_t b = 0; b < frame; ++b) {
                    ASSERT_EQ(buf[2 * f * frame + b], in[f * frame + b]) << f;
                    ASSERT_EQ(buf[(2 * f + 1) * frame + b], in[f * frame + b]) << f;
                }
        }
    }
}

TEST(AudioSimd, MixingFormsScaleTowardsZeroAndSaturate)
{
    using Fn = size_t (*)(uint8_t *, const uint8_t *, size_t, int);
    for (const auto &form : Forms<Fn>(simd::MixS16LSBSse2, simd::MixS16LSBAvx2)) {
        if (!form.runs)
            continue;
        // Direct calls stay between 1 and 128; volumes outside that range are tested through
        // QEL_MixAudio.
        for (int volume : {1, 5, 64, 100, 127, 128}) {
            SCOPED_TRACE(testing::Message() << form.name << " volume " << volume);
            Bytes src = Noise(2 * kUnits, 13);
            const Bytes dst = Noise(2 * kUnits, 17);
            // -32768 at every volume, and small negatives whose product is inexact.
            for (size_t i : {0, 1, 2, 40}) {
                src[2 * i] = 0x00;
                src[2 * i + 1] = 0x80;
            }
            // Sample 3 becomes -1. At volume 64 it scales to -64 / 128 = 0, where rounding down
            // would give -1.
            src[6] = 0xFF;
            src[7] = 0xFF;
            Bytes out = dst;
            const size_t done = form.fn(out.data(), src.data(), kUnits, volume);
            ASSERT_GT(done, kUnits / 2);
            for (size_t i = 0; i < done; ++i) {
                // The source is scaled and truncated first, then added, and only the sum is
                // clamped: at volume 128, -20000 + -32768 = -52768 becomes -32768.
                int v = LE(dst, i) + LE(src, i) * volume / 128;
                v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
                ASSERT_EQ(LE(out, i), v) << i;
            }
        }
    }
}

// The length counts bytes here, while the pattern covers two: its low byte applies at even offsets
// and its high byte at odd ones. So 0x8000 flips the sign bit of little-endian 16-bit samples,
// 0x0080 that of big-endian ones, and 0x8080 the top bit of every byte.
TEST(AudioSimd, XorFormsFlipThePatternBits)
{
    using Fn = size_t (*)(uint8_t *, size_t, uint16_t);
    for (const auto &form : Forms<Fn>(simd::XorPattern16Sse2, simd::XorPattern16Avx2)) {
        if (!form.runs)
            continue;
        for (uint16_t pattern : {uint16_t(0x8000), uint16_t(0x0080), uint16_t(0x8080)}) {
            SCOPED_TRACE(testing::Message() << form.name << " pattern " << pattern);
            const Bytes in = Noise(kUnits, 19);
            Bytes buf = in;
            const size_t done = form.fn(buf.data(), kUnits, pattern);
            ASSERT_GT(done, kUnits / 2);
            // Runs to the end of the buffer, past done, to show that the tail is left alone.
            for (size_t i = 0; i < kUnits; ++i)
                ASSERT_EQ(buf[i], i < done ? in[i] ^ uint8_t(pattern >> (8 * (i & 1))) : in[i]) << i;
        }
    }
}

} // namespace

// The library's converter: the plans it builds, the refused plans, and what
// its filters do to known data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/core/cvt_filters.h"
#include "sound/support/sound_test_support.h"

namespace {

using vantu::RateFilter;
using vantu::RateFilterFor;
using vantu_test::Bytes;

// One conversion request and the plan it must yield. An empty filters list means there is nothing
// to do, and the build then has to return 0 instead of 1. len_mult is the factor by which the
// buffer must be able to grow while the chain runs, len_ratio the factor from input to output
// length, and rate_incr the step of the free-ratio filter, 0.0 when the chain has none.
struct PlanCase {
    const char *name;
    uint16_t src_format;
    uint8_t src_channels;
    uint32_t src_rate;
    uint16_t dst_format;
    uint8_t dst_channels;
    uint32_t dst_rate;
    std::vector<Vantu_AudioFilter> filters;
    int len_mult;
    double len_ratio;
    double rate_incr;
};

class ConverterPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ConverterPlan, BuildsTheExpectedChain)
{
    const PlanCase &c = GetParam();
    Vantu_AudioCVT cvt;
    // Garbage instead of zeros, so that a field the build leaves unwritten fails the checks below
    // rather than passing as 0 or null.
    std::memset(&cvt, 0xAB, sizeof cvt);
    const int result = Vantu_BuildAudioCVT(&cvt, c.src_format, c.src_channels, c.src_rate, c.dst_format,
                                           c.dst_channels, c.dst_rate, 4096);
    EXPECT_EQ(result, c.filters.empty() ? 0 : 1);
    EXPECT_EQ(cvt.needed, c.filters.empty() ? 0 : 1);
    size_t i = 0;
    for (; i < c.filters.size(); ++i)
        EXPECT_EQ(cvt.filters[i], c.filters[i]) << "slot " << i;
    // i has stopped one past the last expected filter. That slot must hold the null that ends the
    // chain; for an empty plan it is slot 0.
    EXPECT_EQ(cvt.filters[i], nullptr);
    EXPECT_EQ(cvt.len_mult, c.len_mult);
    EXPECT_DOUBLE_EQ(cvt.len_ratio, c.len_ratio);
    EXPECT_DOUBLE_EQ(cvt.rate_incr, c.rate_incr);
    // Compared only when there is work to do; what a plan without filters leaves in these fields
    // is not pinned down here.
    if (!c.filters.empty()) {
        EXPECT_EQ(cvt.buf, nullptr);
        EXPECT_EQ(cvt.len, 0);
        EXPECT_EQ(cvt.src_format, c.src_format);
        EXPECT_EQ(cvt.dst_format, c.dst_format);
    }
}

// The second argument is the channel count. A rate step needs the filter for the channels the data
// has by the time that step runs.
const Vantu_AudioFilter kDouble1 = RateFilterFor(RateFilter::double_rate, 1);
const Vantu_AudioFilter kDouble2 = RateFilterFor(RateFilter::double_rate, 2);
const Vantu_AudioFilter kHalve2 = RateFilterFor(RateFilter::halve_rate, 2);
const Vantu_AudioFilter kFree1 = RateFilterFor(RateFilter::arbitrary, 1);
const Vantu_AudioFilter kFree2 = RateFilterFor(RateFilter::arbitrary, 2);

// Rates are compared in whole hundreds: 22050 and 22099 both give 220, so nothing is done. 8000 to
// 44100 doubles to 16000 and 32000, then steps by 32000/44100 = 0.7256; three growing steps make
// len_mult 8, while len_ratio is 4 / 0.7256 = 5.5125. 48000 to 22050 halves once to 24000 and
// steps by 24000/22050 = 1.0884, so len_ratio is 0.5 / 1.0884 = 0.459375 and len_mult stays 1. In
// the huge case the doubled rate, 2147483648, no longer fits a signed 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Plans, ConverterPlan,
    ::testing::Values(
        PlanCase{"Nothing", QEL_AUDIO_S16LSB, 2, 44100, QEL_AUDIO_S16LSB, 2, 44100, {}, 1, 1.0, 0.0},
        PlanCase{"SameHundreds", QEL_AUDIO_U8, 1, 22050, QEL_AUDIO_U8, 1, 22099, {}, 1, 1.0, 0.0},
        PlanCase{"S16MsbToU8", QEL_AUDIO_S16MSB, 1, 8000, QEL_AUDIO_U8, 1, 8000,
                 {Vantu_CvtSwapBytes, Vantu_CvtToggleSign, Vantu_Cvt16To8}, 1, 0.5, 0.0},
        PlanCase{"U8ToS16Lsb", QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000,
                 {Vantu_CvtToggleSign, Vantu_Cvt8To16LSB}, 2, 2.0, 0.0},
        PlanCase{"U8ToS16MsbNeedsNoSwap", QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16MSB, 1, 8000,
                 {Vantu_CvtToggleSign, Vantu_Cvt8To16MSB}, 2, 2.0, 0.0},
        PlanCase{"S16ToU16Msb", QEL_AUDIO_S16LSB, 1, 8000, QEL_AUDIO_U16MSB, 1, 8000,
                 {Vantu_CvtSwapBytes, Vantu_CvtToggleSign}, 1, 1.0, 0.0},
        PlanCase{"MonoToStereo", QEL_AUDIO_S16LSB, 1, 8000, QEL_AUDIO_S16LSB, 2, 8000, {Vantu_CvtMonoToStereo}, 2,
                 2.0, 0.0},
        PlanCase{"MonoToFour", QEL_AUDIO_S8, 1, 8000, QEL_AUDIO_S8, 4, 8000,
                 {Vantu_CvtMonoToStereo, Vantu_CvtMonoToStereo}, 4, 4.0, 0.0},
        PlanCase{"StereoToMono", QEL_AUDIO_S16LSB, 2, 8000, QEL_AUDIO_S16LSB, 1, 8000, {Vantu_CvtStereoToMono}, 1,
                 0.5, 0.0},
        PlanCase{"DoubleRate", QEL_AUDIO_S16LSB, 1, 22050, QEL_AUDIO_S16LSB, 1, 44100, {kDouble1}, 2, 2.0, 0.0},
        PlanCase{"TwoHalvings", QEL_AUDIO_S16LSB, 2, 44100, QEL_AUDIO_S16LSB, 2, 11025, {kHalve2, kHalve2}, 1,
                 0.25, 0.0},
        PlanCase{"DoublingsThenFreeRatio", QEL_AUDIO_S16LSB, 1, 8000, QEL_AUDIO_S16LSB, 1, 44100,
                 {kDouble1, kDouble1, kFree1}, 8, 4.0 / (32000.0 / 44100.0), 32000.0 / 44100.0},
        PlanCase{"HalvingThenFreeRatio", QEL_AUDIO_S16LSB, 2, 48000, QEL_AUDIO_S16LSB, 2, 22050, {kHalve2, kFree2}, 1,
                 0.459375, 48000.0 / 44100.0},
        PlanCase{"RateStepsUseTheFinalChannels", QEL_AUDIO_S16LSB, 1, 11025, QEL_AUDIO_S16LSB, 2, 22050,
                 {Vantu_CvtMonoToStereo, kDouble2}, 4, 4.0, 0.0},
        PlanCase{"HugeRatesDoNotWrap", QEL_AUDIO_U8, 1, 1073741824, QEL_AUDIO_U8, 1, 2147483647, {kDouble1}, 2,
                 2.0, 0.0}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase {
    const char *name;
    uint8_t src_channels;
    uint32_t src_rate;
    uint8_t dst_channels;
    uint32_t dst_rate;
};

class ConverterRefusal : public ::testing::TestWithParam<RefusedCase> {};

// The struct starts zeroed, so the len_mult of 1 can only come from the build itself: a refused
// plan is still filled in as an empty one.
TEST_P(ConverterRefusal, ReturnsMinusOneWithAnEmptyChain)
{
    const RefusedCase &c = GetParam();
    Vantu_AudioCVT cvt{};
    // Cleared first, so that a text read at the end belongs to this refusal. It is read through
    // QEL_GetError, and this test does not start the library.
    QEL_ClearError();
    EXPECT_EQ(Vantu_BuildAudioCVT(&cvt, QEL_AUDIO_S16LSB, c.src_channels, c.src_rate, QEL_AUDIO_S16LSB,
                                  c.dst_channels, c.dst_rate, 4096),
              -1);
    EXPECT_EQ(cvt.needed, 0);
    EXPECT_EQ(cvt.filters[0], nullptr);
    EXPECT_EQ(cvt.len_mult, 1);
    EXPECT_STRNE(QEL_GetError(), "");
}

// 0x80000000 is 2147483648, one more than INT_MAX. Doubling 1 gives 2, 4 and 8 but not 6, and
// halving 6 gives 3, not 2. From 100 Hz, 24 doublings reach 1677721600 Hz, still short of
// 2147483647. The last case splits the load: 7 doublings take 1 channel to 128 and 17 take 100 Hz
// to 13107200, so channel and rate steps count towards one limit.
INSTANTIATE_TEST_SUITE_P(Refusals, ConverterRefusal,
                         ::testing::Values(RefusedCase{"SourceRateZero", 2, 0, 2, 44100},
                                           RefusedCase{"DestinationRateZero", 2, 44100, 2, 0},
                                           RefusedCase{"RateAboveIntMax", 2, 0x80000000u, 2, 44100},
                                           RefusedCase{"SourceChannelsZero", 0, 44100, 2, 44100},
                                           RefusedCase{"DestinationChannelsZero", 2, 44100, 0, 44100},
                                           RefusedCase{"OneToSixChannels", 1, 44100, 6, 44100},
                                           RefusedCase{"SixToTwoChannels", 6, 44100, 2, 44100},
                                           RefusedCase{"TooManyRateSteps", 1, 100, 1, 2147483647},
                                           RefusedCase{"TooManyStepsInAll", 1, 100, 128, 20000000}),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs a plan over the bytes in a buffer of len * len_mult bytes.
Bytes Convert(uint16_t src_format, uint8_t src_channels, uint32_t src_rate, uint16_t dst_format,
              uint8_t dst_channels, uint32_t dst_rate, const Bytes &in)
{
    Vantu_AudioCVT cvt;
    // 0 is accepted as well as 1, since a plan without work can still be run; a refusal, -1, fails
    // the test.
    EXPECT_GE(Vantu_BuildAudioCVT(&cvt, src_format, src_channels, src_rate, dst_format, dst_channels, dst_rate, 0),
              0);
    // The extra last byte is a guard. The chain works inside this one buffer and may use len *
    // len_mult bytes: 3 bytes of U8 going to S16 get 6 bytes and then the guard.
    std::vector<uint8_t> buffer(in.size() * cvt.len_mult + 1, 0xEE);
    std::memcpy(buffer.data(), in.data(), in.size());
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(in.size());
    EXPECT_EQ(Vantu_ConvertAudio(&cvt), 0);
    EXPECT_EQ(buffer.back(), 0xEE) << "wrote past len * len_mult";
    // Only the first len_cvt bytes are the result; what lies behind them is left over from the
    // conversion or the initial fill.
    return Bytes(buffer.begin(), buffer.begin() + cvt.len_cvt);
}

TEST(ConverterFilters, S16BigEndianToU8KeepsTheHighByteWithItsSignFlipped)
{
    // 0x1234 keeps 0x12, which becomes 0x92 with its top bit flipped. The lowest sample, 0x8000,
    // lands on 0x00 and the highest, 0x7FFF, on 0xFF.
    EXPECT_EQ(Convert(QEL_AUDIO_S16MSB, 1, 8000, QEL_AUDIO_U8, 1, 8000, {0x12, 0x34, 0x80, 0x00, 0x7F, 0xFF}),
              (Bytes{0x92, 0x00, 0xFF}));
}

TEST(ConverterFilters, U8ToS16PutsTheByteHigh)
{
    // The sign flip turns 0x80, 0xFF and 0x00 into 0x00, 0x7F and 0x80. Each then becomes the high
    // byte over a zero low byte, which comes first in little-endian order and last in the
    // big-endian case below.
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, {0x80, 0xFF, 0x00}),
              (Bytes{0x00, 0x00, 0x00, 0x7F, 0x00, 0x80}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16MSB, 1, 8000, {0x81}), (Bytes{0x01, 0x00}));
}

TEST(ConverterFilters, StereoToMonoSumsSignedAndAveragesUnsigned)
{
    // Signed 16-bit stereo to signed 8-bit mono: high bytes 100 + 100 clip to 127.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 8000, QEL_AUDIO_S8, 1, 8000, {0x00, 100, 0x00, 100}), (Bytes{127}));
    // Signed 16-bit sums clip at both ends.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 8000, QEL_AUDIO_S16LSB, 1, 8000,
                      {0x00, 0x60, 0x00, 0x60, 0x00, 0xA0, 0x00, 0xA0, 0x10, 0x00, 0x20, 0x00}),
              (Bytes{0xFF, 0x7F, 0x00, 0x80, 0x30, 0x00}));
    // 0x6000 + 0x6000 is 49152 and clips to 32767, stored high byte first. Reading the bytes in
    // the wrong order would give another sum.
    EXPECT_EQ(Convert(QEL_AUDIO_S16MSB, 2, 8000, QEL_AUDIO_S16MSB, 1, 8000, {0x60, 0x00, 0x60, 0x00}),
              (Bytes{0x7F, 0xFF}));
    // Unsigned data is averaged: silence stays silence.
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 2, 8000, QEL_AUDIO_U8, 1, 8000, {0x80, 0x80, 0xFF, 0x00}), (Bytes{0x80, 0x7F}));
    // (65535 + 1) / 2 is 32768, or 0x8000. The sum needs more than 16 bits; wrapped to 16 it would
    // average to 0.
    EXPECT_EQ(Convert(QEL_AUDIO_U16MSB, 2, 8000, QEL_AUDIO_U16MSB, 1, 8000, {0xFF, 0xFF, 0x00, 0x01}),
              (Bytes{0x80, 0x00}));
}

TEST(ConverterFilters, DoublingTheRateKeepsFramesTogether)
{
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 22050, QEL_AUDIO_U8, 1, 44100, {1, 2, 3}), (Bytes{1, 1, 2, 2, 3, 3}));
    // A frame here is 4 bytes, two channels of 2 bytes, and is repeated as a unit. Repeating
    // single samples would mix up left and right.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 2, 44100, {1, 2, 3, 4, 5, 6, 7, 8}),
              (Bytes{1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}));
}

TEST(ConverterFilters, HalvingTheRateDropsEveryOtherFrameAndAnOddLastOne)
{
    // Five stereo frames: the first and third are kept, the second and fourth dropped, and the
    // fifth has no partner and goes too.
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 2, 44100, QEL_AUDIO_U8, 2, 22050, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
              (Bytes{1, 2, 5, 6}));
}

TEST(ConverterFilters, PartialFramesAreDroppedNotSplit)
{
    // Five bytes of 16-bit stereo data hold one whole frame.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 2, 44100, {1, 2, 3, 4, 5}),
              (Bytes{1, 2, 3, 4, 1, 2, 3, 4}));
}

// The free-ratio step against its own definition: fewer frames walk forward
// from position 0, more frames walk backward from the input length.
Bytes FreeRatioModel(const Bytes &in, double incr)
{
    // One byte counts as one frame, so the model fits only 8-bit mono data. The count is cut down
    // to a whole number: 200 frames at 1.0884 give 183.
    const int out_frames = static_cast<int>(in.size() / incr);
    Bytes out(out_frames);
    if (incr > 1.0) {
        double p = 0.0;
        for (int i = 0; i < out_frames; ++i, p += incr)
            out[i] = in[static_cast<size_t>(p)];
    } else {
        // The step is taken before the read, because the input length itself is one past the last
        // index: 1600 - 0.7256 reads index 1599. The clamp catches a position that rounding pushes
        // just below 0, which could not be converted to size_t.
        double p = static_cast<double>(in.size());
        for (int i = out_frames - 1; i >= 0; --i) {
            p -= incr;
            out[i] = in[static_cast<size_t>(p < 0 ? 0 : p)];
        }
    }
    return out;
}

TEST(ConverterFilters, FreeRatioStepPicksFramesByPosition)
{
    Bytes ramp(400);
    // Steps of 7 wrap at 256 but keep neighbours different, so a position off by one frame shows
    // up in the output.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i * 7);
    // 8000 to 44100: two doublings (32000 Hz), then 32000/44100.
    Bytes doubled;
    // Two doublings leave each byte four times in a row.
    for (uint8_t b : ramp)
        doubled.insert(doubled.end(), 4, b);
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_U8, 1, 44100, ramp), FreeRatioModel(doubled, 32000.0 / 44100.0));
    // 48000 to 22050: one halving (24000 Hz), then 48000/44100.
    Bytes halved;
    // The halving keeps the first frame of each whole pair, hence the i + 1 bound.
    for (size_t i = 0; i + 1 < ramp.size(); i += 2)
        halved.push_back(ramp[i]);
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 48000, QEL_AUDIO_U8, 1, 22050, ramp), FreeRatioModel(halved, 48000.0 / 44100.0));
}

TEST(ConverterFilters, EqualFormatsOnlyCopyTheLength)
{
    Vantu_AudioCVT cvt;
    ASSERT_EQ(Vantu_BuildAudioCVT(&cvt, QEL_AUDIO_S16LSB, 2, 44100, QEL_AUDIO_S16LSB, 2, 44100, 0), 0);
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    cvt.buf = data;
    cvt.len = 8;
    // Zeroed so that the 8 expected below has to be written by the conversion call.
    cvt.len_cvt = 0;
    EXPECT_EQ(Vantu_ConvertAudio(&cvt), 0);
    EXPECT_EQ(cvt.len_cvt, 8);
}

// Needs the running library, because Vantu_GetError answers "Not initialized" while it is stopped.
class ConverterWithLibrary : public vantu_test::LibraryTest {};

TEST_F(ConverterWithLibrary, ConvertingWithoutABufferFails)
{
    Vantu_AudioCVT cvt;
    // The build sets cvt.buf to null and the test leaves it so, although the plan has filters to
    // run.
    ASSERT_EQ(Vantu_BuildAudioCVT(&cvt, QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, 0), 1);
    EXPECT_EQ(Vantu_ConvertAudio(&cvt), -1);
    EXPECT_STREQ(Vantu_GetError(), "No buffer allocated for conversion");
}

} // namespace

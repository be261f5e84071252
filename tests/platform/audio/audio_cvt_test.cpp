// The converter's plans (which filters, in which order, with which length
// factors) and the exact bytes each filter produces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/audio_filters.h"
#include "qel_audio.h"
#include "tests/platform/audio/audio_noise.h"
#include "qel_error.h"

namespace {

// One planning request and what must come back: result is 0 when nothing is to be done and 1 when
// filters were placed, and filters lists them in running order.
struct PlanCase {
    const char *name;
    uint16_t src_format;
    uint8_t src_channels;
    int src_rate;
    uint16_t dst_format;
    uint8_t dst_channels;
    int dst_rate;
    int result;
    std::vector<QEL_AudioFilter> filters;
    // len_mult grows with each step that lengthens the data and never drops below 1, since it
    // sizes the buffer; len_ratio follows shrinking steps too, so S16 to U8 has 1 and 0.5.
    int len_mult;
    double len_ratio;
};

// Stops at the first empty slot. Of the ten slots the last is kept for the null that ends the
// chain, so a plan has at most nine filters.
std::vector<QEL_AudioFilter> Filters(const QEL_AudioCVT &cvt)
{
    std::vector<QEL_AudioFilter> out;
    for (int i = 0; i < 10 && cvt.filters[i]; ++i)
        out.push_back(cvt.filters[i]);
    return out;
}

TEST(AudioCvtPlan, FiltersAndLengthFactorsFollowTheFormats)
{
    // Format steps come first, then channels, then rate. In the third case widening gives 2, mono
    // to stereo 2 and two doublings 4, so both factors are 16. Six to mono passes through stereo,
    // 1/3 * 1/2 = 1/6. A rate change of less than a factor of two, such as 48000 to 44100, places
    // no filter.
    const PlanCase cases[] = {
        {"same format", QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 2, 22050, 0, {}, 1, 1.0},
        {"S16 to U8", QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_U8, 2, 22050, 1,
         {QEL_CvtFlipSign, QEL_Cvt16To8}, 1, 0.5},
        {"U8 mono 11025 to S16 stereo 44100", QEL_AUDIO_U8, 1, 11025, QEL_AUDIO_S16LSB, 2, 44100, 1,
         {QEL_CvtFlipSign, QEL_Cvt8To16LSB, QEL_CvtDuplicateSamples, QEL_CvtDoubleRate2, QEL_CvtDoubleRate2}, 16,
         16.0},
        {"byte order only", QEL_AUDIO_S16MSB, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, 1, {QEL_CvtSwapBytes}, 1, 1.0},
        {"U16MSB to S16LSB", QEL_AUDIO_U16MSB, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, 1,
         {QEL_CvtSwapBytes, QEL_CvtFlipSign}, 1, 1.0},
        {"U8 to S16MSB", QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16MSB, 1, 8000, 1, {QEL_CvtFlipSign, QEL_Cvt8To16MSB}, 2,
         2.0},
        {"S8 to U16LSB", QEL_AUDIO_S8, 1, 8000, QEL_AUDIO_U16LSB, 1, 8000, 1, {QEL_CvtFlipSign, QEL_Cvt8To16LSB}, 2,
         2.0},
        {"stereo to six", QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 6, 22050, 1, {QEL_CvtStereoToSix}, 3, 3.0},
        {"stereo to four", QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 4, 22050, 1, {QEL_CvtStereoToFour}, 2, 2.0},
        {"mono to six", QEL_AUDIO_U8, 1, 22050, QEL_AUDIO_U8, 6, 22050, 1,
         {QEL_CvtDuplicateSamples, QEL_CvtStereoToSix}, 6, 6.0},
        {"six to mono", QEL_AUDIO_S16LSB, 6, 22050, QEL_AUDIO_S16LSB, 1, 22050, 1,
         {QEL_CvtSixToStereo, QEL_CvtStereoToMono}, 1, 1.0 / 6.0},
        {"six to four keeps whole frames", QEL_AUDIO_S16LSB, 6, 22050, QEL_AUDIO_S16LSB, 4, 22050, 1,
         {QEL_CvtSixToFour}, 1, 2.0 / 3.0},
        {"four to mono", QEL_AUDIO_S16LSB, 4, 22050, QEL_AUDIO_S16LSB, 1, 22050, 1,
         {QEL_CvtStereoToMono, QEL_CvtStereoToMono}, 1, 0.25},
        {"three channels stay", QEL_AUDIO_S16LSB, 3, 22050, QEL_AUDIO_S16LSB, 1, 22050, 0, {}, 1, 1.0},
        {"44100 to 22050", QEL_AUDIO_S16LSB, 2, 44100, QEL_AUDIO_S16LSB, 2, 22050, 1, {QEL_CvtHalveRate2}, 1, 0.5},
        {"44100 to 11025", QEL_AUDIO_S16LSB, 1, 44100, QEL_AUDIO_S16LSB, 1, 11025, 1,
         {QEL_CvtHalveRate1, QEL_CvtHalveRate1}, 1, 0.25},
        {"22050 to 44100 with six channels", QEL_AUDIO_S16LSB, 6, 22050, QEL_AUDIO_S16LSB, 6, 44100, 1,
         {QEL_CvtDoubleRate6}, 2, 2.0},
        {"halving four channels", QEL_AUDIO_U8, 4, 48000, QEL_AUDIO_U8, 4, 24000, 1, {QEL_CvtHalveRate4}, 1, 0.5},
        {"48000 to 44100 is not converted", QEL_AUDIO_S16LSB, 2, 48000, QEL_AUDIO_S16LSB, 2, 44100, 0, {}, 1, 1.0},
        {"44100 to 48000 is not converted", QEL_AUDIO_S16LSB, 2, 44100, QEL_AUDIO_S16LSB, 2, 48000, 0, {}, 1, 1.0},
        {"rates equal in 100 Hz units", QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 2, 22099, 0, {}, 1, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QEL_AudioCVT cvt{};
        EXPECT_EQ(QEL_BuildAudioCVT(&cvt, c.src_format, c.src_channels, c.src_rate, c.dst_format, c.dst_channels,
                                    c.dst_rate),
                  c.result);
        EXPECT_EQ(Filters(cvt), c.filters);
        EXPECT_EQ(cvt.needed, c.result);
        EXPECT_EQ(cvt.len_mult, c.len_mult);
        // Ratios such as 1/6 may come from several multiplications, so this comparison allows the
        // last bits to differ.
        EXPECT_DOUBLE_EQ(cvt.len_ratio, c.len_ratio);
        EXPECT_EQ(cvt.rate_incr, 0.0);
        if (c.result == 1) {
            EXPECT_EQ(cvt.src_format, c.src_format);
            EXPECT_EQ(cvt.dst_format, c.dst_format);
            EXPECT_EQ(cvt.buf, nullptr);
            EXPECT_EQ(cvt.len, 0);
        }
    }
}

TEST(AudioCvtPlan, RefusesWhatItCannotPlan)
{
    // The last case starts at 100 Hz: eight doublings reach 25600 and a ninth would pass 48000.
    // Going from U8 to S16 adds a sign flip and a widening, which makes ten steps.
    struct Case {
        const char *name;
        uint8_t src_channels;
        int src_rate;
        int dst_rate;
        const char *error;
    } cases[] = {
        {"three channels, lower rate", 3, 44100, 22050, "Invalid src_channels: 3"},
        {"three channels, higher rate", 3, 22050, 44100, "Invalid src_channels: 3"},
        {"zero rate", 2, 0, 22050, "Invalid audio rate: 0 Hz to 22050 Hz"},
        {"negative rate", 2, 22050, -1, "Invalid audio rate: 22050 Hz to -1 Hz"},
        // Eight doublings and two format steps leave no slot to end the chain.
        {"too many steps", 2, 100, 48000, "Audio conversion needs more than 9 steps"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QEL_AudioCVT cvt{};
        QEL_ClearError();
        EXPECT_EQ(QEL_BuildAudioCVT(&cvt, QEL_AUDIO_U8, c.src_channels, c.src_rate, QEL_AUDIO_S16LSB, c.src_channels,
                                    c.dst_rate),
                  -1);
        EXPECT_STREQ(QEL_GetError(), c.error);
        // The chain is empty after a refusal, although the format change alone would need two
        // filters.
        EXPECT_EQ(cvt.filters[0], nullptr);
    }
}

TEST(AudioCvtPlan, RaisingTheRateOfThreeChannelsSaysSoOnStandardOutput)
{
    QEL_AudioCVT cvt{};
    // Each capture ends when its text is fetched, so the two directions are checked apart: raising
    // the rate prints the message, lowering it returns the same -1 and prints nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(QEL_BuildAudioCVT(&cvt, QEL_AUDIO_S16LSB, 3, 11025, QEL_AUDIO_S16LSB, 3, 22050), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid src_channels: 3\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(QEL_BuildAudioCVT(&cvt, QEL_AUDIO_S16LSB, 3, 22050, QEL_AUDIO_S16LSB, 3, 11025), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Runs the plan from src to dst over the given bytes.
std::vector<uint8_t> Convert(uint16_t sf, uint8_t sc, int sr, uint16_t df, uint8_t dc, int dr,
                             const std::vector<uint8_t> &in)
{
    QEL_AudioCVT cvt{};
    EXPECT_GE(QEL_BuildAudioCVT(&cvt, sf, sc, sr, df, dc, dr), 0);
    // The filters work in place, so the buffer holds len_mult times the input plus one guard byte.
    // Five bytes widened to 16 bits take 5 * 2 + 1 = 11, and buf[10] must still be 0xEE
    // afterwards.
    std::vector<uint8_t> buf(in.size() * cvt.len_mult + 1, 0xEE);
    std::copy(in.begin(), in.end(), buf.begin());
    cvt.buf = buf.data();
    cvt.len = static_cast<int>(in.size());
    EXPECT_EQ(QEL_ConvertAudio(&cvt), 0);
    EXPECT_EQ(buf.back(), 0xEE) << "wrote past len * len_mult";
    return {buf.begin(), buf.begin() + cvt.len_cvt};
}

// Each value is reduced modulo 65536, so signed and unsigned samples can share the helper: -2
// becomes 0xFFFE and 65535 becomes 0xFFFF. big puts the high byte first.
std::vector<uint8_t> S16(std::initializer_list<int> values, bool big = false)
{
    std::vector<uint8_t> out;
    for (int v : values) {
        const auto u = static_cast<uint16_t>(v);
        if (big) {
            out.push_back(static_cast<uint8_t>(u >> 8));
            out.push_back(static_cast<uint8_t>(u));
        } else {
            out.push_back(static_cast<uint8_t>(u));
            out.push_back(static_cast<uint8_t>(u >> 8));
        }
    }
    return out;
}

using Bytes = std::vector<uint8_t>;

// The byte 0x77 is half a sample: swapping leaves it in place and still counts it in the result.
TEST(AudioCvtFilters, SampleLayoutFiltersGiveExactBytes)
{
    // Byte swap, sign flip on the most significant byte of either order.
    EXPECT_EQ(Convert(QEL_AUDIO_S16MSB, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, Bytes{0x12, 0x34, 0xAB, 0xCD, 0x77}),
              (Bytes{0x34, 0x12, 0xCD, 0xAB, 0x77}));
    // Flipping the top bit moves the middle of the range: 0x8000 becomes 0, and 0x7FFF becomes
    // 0xFFFF, which is -1. In little-endian order that bit is in the second byte.
    EXPECT_EQ(Convert(QEL_AUDIO_U16LSB, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, Bytes{0x00, 0x80, 0xFF, 0x7F}),
              (Bytes{0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(Convert(QEL_AUDIO_U16MSB, 1, 8000, QEL_AUDIO_S16MSB, 1, 8000, Bytes{0x80, 0x01}), (Bytes{0x00, 0x01}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S8, 1, 8000, Bytes{0x00, 0x80, 0xFF}),
              (Bytes{0x80, 0x00, 0x7F}));
    // 8 to 16 bits puts the sample in the most significant byte.
    EXPECT_EQ(Convert(QEL_AUDIO_S8, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, Bytes{0x7F, 0x80}),
              (Bytes{0x00, 0x7F, 0x00, 0x80}));
    EXPECT_EQ(Convert(QEL_AUDIO_S8, 1, 8000, QEL_AUDIO_S16MSB, 1, 8000, Bytes{0x7F, 0x80}),
              (Bytes{0x7F, 0x00, 0x80, 0x00}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, Bytes{0xFF, 0x00}),
              (Bytes{0x00, 0x7F, 0x00, 0x80}));
    // 16 to 8 bits keeps the most significant byte.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 1, 8000, QEL_AUDIO_S8, 1, 8000, S16({0x1234, -2})), (Bytes{0x12, 0xFF}));
    EXPECT_EQ(Convert(QEL_AUDIO_S16MSB, 1, 8000, QEL_AUDIO_S8, 1, 8000, S16({0x1234, -2}, true)),
              (Bytes{0x12, 0xFF}));
    // The sign is flipped in the high byte and the low byte is dropped: 256 is 0x0100, so 0x01
    // becomes 0x81, and -32768 goes from 0x80 to 0x00.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_U8, 2, 22050, S16({0, 32767, -32768, 256})),
              (Bytes{0x80, 0xFF, 0x00, 0x81}));
}

TEST(AudioCvtFilters, S16ToU8Of4096BytesGives2048)
{
    QEL_AudioCVT cvt{};
    ASSERT_EQ(QEL_BuildAudioCVT(&cvt, QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_U8, 2, 22050), 1);
    std::vector<uint8_t> buf(4096 * cvt.len_mult);
    cvt.buf = buf.data();
    cvt.len = 4096;
    ASSERT_EQ(QEL_ConvertAudio(&cvt), 0);
    EXPECT_EQ(cvt.len_cvt, 2048);
    EXPECT_EQ(cvt.len_cvt, static_cast<int>(cvt.len * cvt.len_ratio));
}

TEST(AudioCvtFilters, ChannelFiltersGiveExactSamples)
{
    // Mono to stereo.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 1, 8000, QEL_AUDIO_S16LSB, 2, 8000, S16({1, -2})), S16({1, 1, -2, -2}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_U8, 2, 8000, Bytes{1, 2}), (Bytes{1, 1, 2, 2}));
    // Stereo to mono averages by the format's sign, towards zero.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 8000, QEL_AUDIO_S16LSB, 1, 8000, S16({32767, 32767, -3, 0, 5, -6})),
              S16({32767, -1, 0}));
    // 65535 + 65533 does not fit in 16 bits, so the sum has to be formed in a wider type before
    // halving to 65534.
    EXPECT_EQ(Convert(QEL_AUDIO_U16MSB, 2, 8000, QEL_AUDIO_U16MSB, 1, 8000, S16({65535, 65533}, true)),
              S16({65534}, true));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 2, 8000, QEL_AUDIO_U8, 1, 8000, Bytes{255, 254, 0, 3, 9}), (Bytes{254, 1}));
    // As signed bytes these are (-128 - 128) / 2 = -128 and (-1 + 0) / 2 = 0; rounding down would
    // give -1 for the second.
    EXPECT_EQ(Convert(QEL_AUDIO_S8, 2, 8000, QEL_AUDIO_S8, 1, 8000, Bytes{0x80, 0x80, 0xFF, 0x00}),
              (Bytes{0x80, 0x00}));
    // Six to stereo and six to four keep the leading channels of whole frames.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 6, 8000, QEL_AUDIO_S16LSB, 2, 8000,
                      S16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})),
              S16({1, 2, 7, 8}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 6, 8000, QEL_AUDIO_U8, 4, 8000, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
              (Bytes{1, 2, 3, 4, 7, 8, 9, 10}));
}

TEST(AudioCvtFilters, StereoSpreadsOverSixAndFourChannels)
{
    // The centre is L / 2 + R / 2 = 500 - 1000 = -500 and fills the last two channels. In the
    // 16-bit formats here the third channel is R - centre = -1500 and the fourth L - centre =
    // 1500.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 8000, QEL_AUDIO_S16LSB, 6, 8000, S16({1000, -2000})),
              S16({1000, -2000, -1500, 1500, -500, -500}));
    // In 8-bit formats the two differences stand the other way round: with a centre of 150 the
    // third channel is 200 - 150 = 50 and the fourth 100 - 150 = -50, stored as 206.
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 2, 8000, QEL_AUDIO_U8, 6, 8000, Bytes{200, 100}),
              (Bytes{200, 100, 50, 206, 150, 150}));
    // Exactly two frames in, twelve bytes out.
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 2, 8000, QEL_AUDIO_U8, 6, 8000, Bytes{200, 100, 10, 20}),
              (Bytes{200, 100, 50, 206, 150, 150, 10, 20, 251, 5, 15, 15}));
    EXPECT_EQ(Convert(QEL_AUDIO_S16MSB, 2, 8000, QEL_AUDIO_S16MSB, 4, 8000, S16({1000, -2000}, true)),
              S16({1000, -2000, -1500, 1500}, true));
    // The halves are rounded towards zero one by one: 16 / 2 + -15 / 2 = 8 - 7 = 1, so the
    // differences are 15 and -16. Halving the sum would give a centre of 0.
    EXPECT_EQ(Convert(QEL_AUDIO_S8, 2, 8000, QEL_AUDIO_S8, 4, 8000, Bytes{0x10, 0xF1}),
              (Bytes{0x10, 0xF1, 0x0F, 0xF0}));
    // Here 1001 / 2 + 3 / 2 = 500 + 1 = 501, and 3 - 501 = -498 wraps to 65038.
    EXPECT_EQ(Convert(QEL_AUDIO_U16LSB, 2, 8000, QEL_AUDIO_U16LSB, 4, 8000, S16({1001, 3})),
              S16({1001, 3, 65038, 500}));
}

TEST(AudioCvtFilters, RateFiltersRepeatAndDropWholeFrames)
{
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 1, 11025, QEL_AUDIO_S16LSB, 1, 22050, S16({1, 2})), S16({1, 1, 2, 2}));
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 11025, QEL_AUDIO_S16LSB, 2, 22050, S16({1, 2, 3, 4})),
              S16({1, 2, 1, 2, 3, 4, 3, 4}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 4, 11025, QEL_AUDIO_U8, 4, 22050, Bytes{1, 2, 3, 4}),
              (Bytes{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 6, 11025, QEL_AUDIO_U8, 6, 44100, Bytes{1, 2, 3, 4, 5, 6}),
              (Bytes{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 1, 22050, QEL_AUDIO_U8, 1, 11025, Bytes{1, 2, 3, 4, 5}), (Bytes{1, 3}));
    // Frames are taken in pairs and the first of each is kept: of five frames, the first and third
    // remain and the unpaired fifth is lost.
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 2, 11025, S16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
              S16({1, 2, 5, 6}));
    EXPECT_EQ(Convert(QEL_AUDIO_U8, 4, 22050, QEL_AUDIO_U8, 4, 11025, Bytes{1, 2, 3, 4, 5, 6, 7, 8}),
              (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Convert(QEL_AUDIO_S16LSB, 6, 22050, QEL_AUDIO_S16LSB, 6, 11025,
                      S16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
              S16({1, 2, 3, 4, 5, 6}));
}

// Filters that no plan places, driven through a hand-made chain.
std::vector<uint8_t> RunFilter(QEL_AudioFilter filter, uint16_t format, std::vector<uint8_t> bytes, double rate_incr = 0,
                               size_t room = 0)
{
    // Zeroing leaves filters[1] null, which ends the chain after one step. needed stays 0 too, so
    // QEL_ConvertAudio goes by the filter slots and not by that field.
    QEL_AudioCVT cvt{};
    cvt.filters[0] = filter;
    cvt.src_format = format;
    cvt.rate_incr = rate_incr;
    const size_t len = bytes.size();
    // Room is added before data() is taken, since resizing may move the storage, and is not
    // counted in len. A filter that lengthens the data needs it.
    bytes.resize(len + room);
    cvt.buf = bytes.data();
    cvt.len = static_cast<int>(len);
    EXPECT_EQ(QEL_ConvertAudio(&cvt), 0);
    bytes.resize(static_cast<size_t>(cvt.len_cvt));
    return bytes;
}

// At step 2, six bytes give 6 / 2 = 3, rounded down to an even 2, which is why the sample 5 is not
// in the result.
TEST(AudioCvtFilters, KeepTwoOfFourAndAnyRate)
{
    EXPECT_EQ(RunFilter(QEL_CvtKeepTwoOfFour, QEL_AUDIO_S16LSB, S16({1, 2, 3, 4, 5, 6, 7, 8})), S16({1, 2, 5, 6}));
    // Step 2 keeps every second sample; step 0.5 doubles them (working backwards).
    EXPECT_EQ(RunFilter(QEL_CvtAnyRate, QEL_AUDIO_U8, Bytes{1, 2, 3, 4, 5, 6}, 2.0), (Bytes{1, 3}));
    EXPECT_EQ(RunFilter(QEL_CvtAnyRate, QEL_AUDIO_S16LSB, S16({10, 20}), 0.5, 4), S16({10, 10, 20, 20}));
    // An odd byte count is rounded down to even.
    EXPECT_EQ(RunFilter(QEL_CvtAnyRate, QEL_AUDIO_U8, Bytes{1, 2, 3, 4, 5, 6, 7}, 2.0), (Bytes{1, 3}));
}

TEST(AudioCvtConvert, NeedsABufferAndCopiesTheLengthWithoutFilters)
{
    QEL_AudioCVT cvt{};
    ASSERT_EQ(QEL_BuildAudioCVT(&cvt, QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 2, 22050), 0);
    // The buffer is checked before the filters are, so even a plan with nothing to do fails
    // without one.
    EXPECT_EQ(QEL_ConvertAudio(&cvt), -1);
    EXPECT_STREQ(QEL_GetError(), "No buffer allocated for conversion");
    uint8_t data[8] = {};
    cvt.buf = data;
    cvt.len = 8;
    cvt.len_cvt = 0;
    EXPECT_EQ(QEL_ConvertAudio(&cvt), 0);
    EXPECT_EQ(cvt.len_cvt, 8);
}

} // namespace

namespace {

using qeltest::Noise;

// Takes a sample index, not a byte index. The cast to int16_t restores the sign of the combined
// bytes, so 0xFFFE reads as -2.
int LE(const std::vector<uint8_t> &b, size_t i) { return static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8)); }

// Every whole frame of in written twice, what doubling the rate gives.
std::vector<uint8_t> EachFrameTwice(const std::vector<uint8_t> &in, size_t frame)
{
    std::vector<uint8_t> doubled;
    for (size_t i = 0; i + frame <= in.size(); i += frame)
        for (int twice = 0; twice < 2; ++twice)
            doubled.insert(doubled.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + frame));
    return doubled;
}

// Long buffers go through the wide loops; the result must equal the
// sample-by-sample definition, including the odd tail.
TEST(AudioCvtFilters, LongBuffersFollowTheSampleArithmetic)
{
    // 4006 bytes are 1001 stereo frames and two bytes over, and not a multiple of 16 or 32, so the
    // code after a wide loop runs as well.
    const std::vector<uint8_t> in = Noise(4 * 1001 + 2, 3);

    std::vector<uint8_t> swapped(in.size());
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        swapped[i] = in[i + 1];
        swapped[i + 1] = in[i];
    }
    EXPECT_TRUE(Convert(QEL_AUDIO_S16MSB, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, in) == swapped);

    std::vector<uint8_t> flipped16 = in, flipped8 = in;
    for (size_t i = 0; i < in.size(); ++i) {
        flipped8[i] ^= 0x80;
        if (i & 1)
            flipped16[i] ^= 0x80;
    }
    EXPECT_TRUE(Convert(QEL_AUDIO_U16LSB, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, in) == flipped16);
    EXPECT_TRUE(Convert(QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S8, 1, 8000, in) == flipped8);

    // Widening, with the sign flipped in the same pass or not, either order.
    const struct {
        uint16_t from, to;
        // 0x80 where source and target differ in signedness, 0x00 where they agree and the sample
        // is only moved.
        uint8_t flip;
        bool big;
    } widenings[] = {{QEL_AUDIO_U8, QEL_AUDIO_S16LSB, 0x80, false}, {QEL_AUDIO_U8, QEL_AUDIO_S16MSB, 0x80, true},
                     {QEL_AUDIO_S8, QEL_AUDIO_U16LSB, 0x80, false}, {QEL_AUDIO_S8, QEL_AUDIO_U16MSB, 0x80, true},
                     {QEL_AUDIO_S8, QEL_AUDIO_S16LSB, 0x00, false}, {QEL_AUDIO_U8, QEL_AUDIO_U16MSB, 0x00, true}};
    for (const auto &w : widenings) {
        SCOPED_TRACE(testing::Message() << std::hex << w.from << " to " << w.to);
        std::vector<uint8_t> widened;
        for (uint8_t s : in) {
            widened.push_back(w.big ? s ^ w.flip : 0);
            widened.push_back(w.big ? 0 : s ^ w.flip);
        }
        EXPECT_TRUE(Convert(w.from, 1, 8000, w.to, 1, 8000, in) == widened);
    }

    std::vector<uint8_t> mono;
    // The bound needs all four bytes of a frame, so 4006 bytes give 1001 samples and the last two
    // bytes are ignored.
    for (size_t i = 0; 4 * i + 3 < in.size(); ++i) {
        const int m = (LE(in, 2 * i) + LE(in, 2 * i + 1)) / 2;
        mono.push_back(static_cast<uint8_t>(m));
        mono.push_back(static_cast<uint8_t>(static_cast<uint16_t>(m) >> 8));
    }
    EXPECT_TRUE(Convert(QEL_AUDIO_S16LSB, 2, 8000, QEL_AUDIO_S16LSB, 1, 8000, in) == mono);

    for (size_t frame : {2, 4}) {
        const uint8_t channels = static_cast<uint8_t>(frame / 2);
        EXPECT_TRUE(Convert(QEL_AUDIO_S16LSB, channels, 11025, QEL_AUDIO_S16LSB, channels, 22050, in) ==
                    EachFrameTwice(in, frame));
    }
}

} // namespace

namespace {

// The filters that double the data in place (widening, repeating frames)
// must read every part of the buffer before they write over it: every
// length, from below one vector to a megabyte and with any tail, gives the
// plain result.
TEST(AudioCvtFilters, DoublingInPlaceHoldsForEveryLength)
{
    // Lengths sit on and just beside 32, 64 and 128, where a wide loop would start or end. Length
    // 0 still gives Convert a buffer of one guard byte, so its pointer is not null.
    for (size_t len : {0, 1, 31, 32, 33, 63, 64, 65, 96, 100, 127, 128, 129, 192, 1000, 1024, 1056, 16384 + 96 + 4,
                       40000, 300004, (1 << 20) + 12}) {
        SCOPED_TRACE(len);
        const std::vector<uint8_t> in = qeltest::Noise(len, 5);

        std::vector<uint8_t> widened;
        for (uint8_t s : in) {
            widened.push_back(0);
            widened.push_back(s ^ 0x80);
        }
        // Working forwards would fail here: sample 1 is written to bytes 2 and 3, over samples 2
        // and 3 before they are read. ASSERT stops at the first bad length.
        ASSERT_TRUE(Convert(QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16LSB, 1, 8000, in) == widened);

        for (size_t frame : {2, 4}) {
            SCOPED_TRACE(frame);
            const auto channels = static_cast<uint8_t>(frame / 2);
            ASSERT_TRUE(Convert(QEL_AUDIO_S16LSB, channels, 11025, QEL_AUDIO_S16LSB, channels, 22050, in) ==
                        EachFrameTwice(in, frame));
        }
    }
}

} // namespace

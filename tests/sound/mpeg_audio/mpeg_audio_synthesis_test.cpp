// The synthesis filterbank against a direct double-precision evaluation of
// the standard's matrixing and windowing, and its conversion to 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "sound/mp3/tables/mpeg_audio_tables.h"
#include "sound/mpeg/audio/mpeg_audio_decoder.h"

namespace {

// The standard's filter: V shifted by 64 per slot, U gathered from V, each
// output the sum of 16 windowed values of U.
class ReferenceSynthesis {
public:
    int16_t Out(int j) const { return out_[j]; }
    void Slot(const float *s)
    {
        // The shift runs from the top down so that each value is read before it is overwritten;
        // going upward would spread the newest 64 values through the whole array. V holds 1024 /
        // 64 = 16 slots, and the oldest falls off the end.
        for (int i = 1023; i >= 64; --i)
            v_[i] = v_[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            // Each of the 64 new values is a full sum over the 32 subbands, with no fast transform
            // whose own error could hide one in the decoder. At i = 16 the angle is an odd
            // multiple of pi / 2, so that value is zero up to rounding.
            for (int k = 0; k < 32; ++k)
                sum += s[k] * std::cos((16 + i) * (2 * k + 1) * M_PI / 64.0);
            v_[i] = sum;
        }
        for (int j = 0; j < 32; ++j) {
            double x = 0.0;
            // U is never stored: its even blocks of 32 come from the start of each 128-value
            // stretch of V, its odd ones from 96 further on. At i = 7 and j = 31 the second term
            // reaches window entry 511 and V entry 1023, the last of both.
            for (int i = 0; i < 8; ++i) {
                x += D(64 * i + j) * v_[128 * i + j];
                x += D(64 * i + 32 + j) * v_[128 * i + 96 + j];
            }
            // Truncation goes toward zero, and the clamp comes before the cast because a double
            // outside the range of int16_t has no defined conversion. An x of 1.0 scales to 32768
            // and is stored as 32767.
            double y = std::trunc(x * 32768.0);
            y = y > 32767.0 ? 32767.0 : y < -32768.0 ? -32768.0 : y;
            out_[j] = static_cast<int16_t>(y);
        }
    }

private:
    static double D(int i) { return mpeg_audio::synthesis_window_x65536[i] / 65536.0; }
    double v_[1024] = {};
    int16_t out_[32] = {};
};

std::unique_ptr<MPEGaudioDecoder> Synthesis(bool stereo)
{
    auto dec = std::make_unique<MPEGaudioDecoder>();
    dec->InitializeDecoder();
    dec->output_stereo_ = stereo ? 1 : 0;
    return dec;
}

TEST(Synthesis, MatchesDirectEvaluationWithinOneStep)
{
    auto dec = Synthesis(true);
    ReferenceSynthesis left, right;
    std::mt19937 rng(314);
    std::uniform_real_distribution<float> amp(-0.03f, 0.03f);
    std::vector<int16_t> pcm(64);
    int worst = 0;
    for (int slot = 0; slot < 200; ++slot) {
        float l[32], r[32];
        for (int k = 0; k < 32; ++k) {
            // Louder at the bottom, as music is, so that sums come near full scale.
            l[k] = amp(rng) * (k < 4 ? 12.0f : 1.0f);
            r[k] = amp(rng);
        }
        // Setting the output anew for every slot puts the samples back at the start of pcm, so the
        // count is 64 each time: 32 for each of two channels, left at the even places.
        dec->SetOutput(pcm.data(), 64);
        dec->Synthesize(l, r);
        ASSERT_EQ(dec->OutputCount(), 64);
        left.Slot(l);
        right.Slot(r);
        for (int j = 0; j < 32; ++j) {
            worst = std::max(worst, std::abs(pcm[2 * j] - left.Out(j)));
            worst = std::max(worst, std::abs(pcm[2 * j + 1] - right.Out(j)));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(Synthesis, ClipsAndTruncatesInsteadOfWrapping)
{
    auto dec = Synthesis(false);
    std::vector<int16_t> pcm(32 * 40);
    float loud[32] = {}, quiet[32] = {};
    // Only the lowest subband is driven, and its sign changes every four slots: slots 0 to 3 are
    // positive, 4 to 7 negative. The output thus has time to reach both limits.
    loud[0] = 40.0f;
    // The output is set once here, so successive calls append. Forty calls of 32 mono samples fill
    // the 1280 places exactly, and slot n starts at 32 * n.
    dec->SetOutput(pcm.data(), static_cast<int>(pcm.size()));
    ReferenceSynthesis ref;
    bool high = false, low = false;
    for (int slot = 0; slot < 40; ++slot) {
        const float sign = (slot / 4) % 2 ? -1.0f : 1.0f;
        float s[32];
        for (int k = 0; k < 32; ++k)
            s[k] = loud[k] * sign + quiet[k];
        dec->Synthesize(s, s);
        ref.Slot(s);
        for (int j = 0; j < 32; ++j) {
            const int16_t got = pcm[32 * slot + j];
            EXPECT_LE(std::abs(got - ref.Out(j)), 1) << "slot " << slot << " sample " << j;
            high |= got == 32767;
            low |= got == -32768;
        }
    }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
}

TEST(Synthesis, SilenceGivesZerosAndCountsPerMode)
{
    struct Mode {
        bool stereo, half;
        int per_call;
    } modes[] = {{false, false, 32}, {true, false, 64}, {false, true, 16}, {true, true, 32}};
    for (const Mode &m : modes) {
        auto dec = Synthesis(m.stereo);
        dec->half_rate_ = m.half;
        // The fill value 7 tells a zero that was written from a place that was left alone.
        std::vector<int16_t> pcm(64, 7);
        const float zero[32] = {};
        dec->SetOutput(pcm.data(), 64);
        dec->Synthesize(zero, zero);
        ASSERT_EQ(dec->OutputCount(), m.per_call);
        for (int i = 0; i < m.per_call; ++i)
            EXPECT_EQ(pcm[i], 0);
        // In the modes giving fewer than 64 samples this looks at the first place after them.
        // Full-rate stereo fills the buffer, so there the last sample is looked at instead.
        EXPECT_EQ(pcm[m.per_call == 64 ? 63 : m.per_call], m.per_call == 64 ? 0 : 7) << "nothing past the call's samples";
    }
}

TEST(Synthesis, HalfRateIsEveryOtherFullRateSample)
{
    // Each decoder carries its own filter history, so both must get the same slots in the same
    // order for their outputs to stay comparable.
    auto full = Synthesis(false);
    auto half = Synthesis(false);
    half->half_rate_ = true;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> amp(-0.02f, 0.02f);
    for (int slot = 0; slot < 30; ++slot) {
        float s[32] = {};
        for (int k = 0; k < 16; ++k)
            s[k] = amp(rng);
        int16_t a[32], b[16];
        full->SetOutput(a, 32);
        half->SetOutput(b, 16);
        full->Synthesize(s, s);
        half->Synthesize(s, s);
        for (int j = 0; j < 16; ++j)
            EXPECT_LE(std::abs(b[j] - a[2 * j]), 1);
    }
}

TEST(Synthesis, FullSlotTakesNoMoreSamples)
{
    auto dec = Synthesis(true);
    int16_t pcm[100];
    const float s[32] = {};
    // The first call takes 64 of the 100 places; the 36 left are too few for another 64.
    dec->SetOutput(pcm, 100);
    dec->Synthesize(s, s);
    dec->Synthesize(s, s);
    EXPECT_EQ(dec->OutputCount(), 64) << "a second call would pass the slot's end";
    EXPECT_EQ(dec->calc_offset_, 0 + 1) << "the filter state still advances";
}

}  // namespace

// The synthesis filterbank against a direct double-precision evaluation of
// the standard's matrixing and window, and its output stage (truncation toward
// zero, clipping, NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

#include "sound/mp3/mp3_synth.h"
#include "sound/mp3/mp3_tables.h"
#include "sound/mp3/mp3dec.h"
#include "sound/mp3/tables/mpeg_audio_tables.h"

namespace {

// The standard's procedure, literally: a 1024-value shift register V per
// channel, U built from it, windowed by D and summed.  D carries the output
// scale of 32767.
class DirectSynthesis {
public:
    // Takes one slot of 32 subband samples and returns 32 output values before truncation. The
    // result depends on the slots before it, so each channel needs its own object, fed in order.
    std::vector<double> Slot(const float *s) {
        // Goes from the top down, so that each value is moved before its place is overwritten.
        for (int i = 1023; i >= 64; i--)
            v_[i] = v_[i - 64];
        for (int i = 0; i < 64; i++) {
            double sum = 0.0;
            for (int k = 0; k < 32; k++)
                sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64.0) * double(s[k]);
            v_[i] = sum;
        }
        double u[512];
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 32; j++) {
                // Takes the first and last 32 values of each 128. For i = 1, U[64..95] comes from
                // V[128..159] and U[96..127] from V[224..255].
                u[i * 64 + j] = v_[i * 128 + j];
                u[i * 64 + 32 + j] = v_[i * 128 + 96 + j];
            }
        std::vector<double> out(32, 0.0);
        for (int j = 0; j < 32; j++)
            for (int i = 0; i < 16; i++) {
                // The table holds the window as integers scaled by 65536.
                const double d = mpeg_audio::synthesis_window_x65536[size_t(j + 32 * i)] / 65536.0;
                out[size_t(j)] += u[j + 32 * i] * d * 32767.0;
            }
        return out;
    }

private:
    // Sixteen slots of 64 values, silent at the start.
    double v_[1024] = {};
};

// Limits first, because converting a value out of range is undefined. The cast then drops the
// fraction: -0.9 becomes 0.
int16_t Truncated(double x) {
    if (x > 32767.0)
        return 32767;
    if (x < -32768.0)
        return -32768;
    return int16_t(x);
}

class Mp3Synthesis : public ::testing::TestWithParam<Mp3Form> {
protected:
    void SetUp() override {
        state = std::make_unique<mp3_state>();
        mp3_init(state.get());
        // The forms are ordered from plain to widest, so a greater value is one this processor
        // cannot run.
        if (GetParam() > mp3_best_form())
            GTEST_SKIP() << "the processor lacks this form";
        mp3_use_form(GetParam());
    }
    // The chosen form is not part of the state, so it would carry over into later tests.
    void TearDown() override { mp3_use_wide(true); }
    std::unique_ptr<mp3_state> state;
};

TEST_P(Mp3Synthesis, MatchesTheStandardsProcedureWithinOneStep) {
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.15f);
    DirectSynthesis left, right;
    int worst = 0;
    // Far more than the 16 slots of history, so old values are also seen leaving it.
    for (int slot = 0; slot < 200; slot++) {
        float l[32], r[32];
        for (int k = 0; k < 32; k++) {
            l[k] = noise(rng) / float(1 + k / 4);
            // A strong signal in a single subband, which moves on each slot and so visits all 32.
            r[k] = (k == slot % 32) ? 0.9f : 0.0f;
        }
        int16_t out[64];
        mp3_synth_stereo(state.get(), l, r, out);
        const std::vector<double> want_l = left.Slot(l), want_r = right.Slot(r);
        for (int j = 0; j < 32; j++) {
            worst = std::max(worst, std::abs(out[2 * j] - Truncated(want_l[size_t(j)])));
            worst = std::max(worst, std::abs(out[2 * j + 1] - Truncated(want_r[size_t(j)])));
        }
    }
    // Float and double sums can fall on either side of a whole number: 99.9999 truncates to 99 and
    // 100.0001 to 100.
    EXPECT_LE(worst, 1);
}

TEST_P(Mp3Synthesis, MonoWritesOneChannelConsecutively) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    DirectSynthesis direct;
    int worst = 0;
    for (int slot = 0; slot < 64; slot++) {
        float s[32];
        for (float &x : s)
            x = u(rng);
        // Room for exactly one channel, with no gaps left for a second.
        int16_t out[32];
        mp3_synth_mono(state.get(), s, out);
        const std::vector<double> want = direct.Slot(s);
        for (int j = 0; j < 32; j++)
            worst = std::max(worst, std::abs(out[j] - Truncated(want[size_t(j)])));
    }
    EXPECT_LE(worst, 1);
}

TEST_P(Mp3Synthesis, OutputClipsAndMapsNanToZero) {
    float loud[32] = {}, quiet[32] = {};
    loud[0] = 40.0f;   // far beyond full scale: every sample clips
    int16_t out[64];
    // 20 slots fill the whole history with the loud input.
    for (int slot = 0; slot < 20; slot++)
        mp3_synth_stereo(state.get(), loud, quiet, out);
    int clipped = 0;
    for (int j = 0; j < 32; j++) {
        EXPECT_TRUE(out[2 * j] >= -32768 && out[2 * j] <= 32767);
        clipped += out[2 * j] == 32767 || out[2 * j] == -32768;
        // The silent channel stays at 0, so nothing leaks over from the clipped one.
        EXPECT_EQ(out[2 * j + 1], 0);
    }
    EXPECT_GT(clipped, 0);

    // Damage spreads over the whole history; the samples it reaches are 0.
    mp3_init(state.get());
    float bad[32] = {};
    bad[5] = std::numeric_limits<float>::quiet_NaN();
    // Infinity turns into NaN as soon as it is multiplied by 0 or meets its opposite in a sum, so
    // both kinds of damage are mixed here.
    bad[6] = std::numeric_limits<float>::infinity();
    for (int slot = 0; slot < 3; slot++) {
        mp3_synth_stereo(state.get(), bad, bad, out);
        for (int j = 0; j < 64; j++)
            EXPECT_EQ(out[j], 0) << "slot " << slot << " sample " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Mp3Synthesis, ::testing::Values(MP3_FORM_PLAIN, MP3_FORM_AVX2, MP3_FORM_AVX512),
                         [](const auto &info) {
                             // The plain form runs under the name Sse2.
                             return info.param == MP3_FORM_PLAIN ? "Sse2" : info.param == MP3_FORM_AVX2 ? "Avx2" : "Avx512";
                         });

}  // namespace

// Joint stereo of the layer III decoder on spectra made by hand: MS sums and
// differences, and intensity stereo by band and window with the MPEG-1 and
// lower-sampling-frequency ratios, illegal positions and the last band.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_tables.h"
#include "sound/mp3/tables/mpeg_audio_tables.h"

namespace {

class Mp3Stereo : public ::testing::Test {
protected:
    // Each left line has its own nonzero value, so a line scaled with the wrong band's ratio or
    // written to the wrong place shows. Tests with several passes call this again, because the
    // stereo routines work in place.
    void SetUp() override {
        mp3_build_tables();
        for (int i = 0; i < 576; i++) {
            left[i] = 1.0f + float(i);
            right[i] = 0.0f;
        }
    }
    // Lines of long band b at 44100 Hz (or of the rate given).
    static std::pair<int, int> Band(int b, int rate = 0) {
        // First line and one past the last.
        return {mpeg_audio::sfb_long[rate][b], mpeg_audio::sfb_long[rate][b + 1]};
    }
    float left[576], right[576];
};

TEST_F(Mp3Stereo, MsGivesSumAndDifferenceUpToTheSubbandsInUse) {
    for (int i = 0; i < 576; i++)
        right[i] = 0.5f * float(i % 7);
    std::vector<float> a(left, left + 576), b(right, right + 576);
    l3_ms_stereo(left, right, 20);
    for (int i = 0; i < 576; i++) {
        if (i < 360) {
            ASSERT_EQ(left[i], a[i] + b[i]) << i;
            ASSERT_EQ(right[i], a[i] - b[i]) << i;
        } else {
            ASSERT_EQ(left[i], a[i]) << i;
            ASSERT_EQ(right[i], b[i]) << i;
        }
    }
}

TEST_F(Mp3Stereo, Mpeg1IntensityRatiosByBand) {
    for (bool ms : {false, true}) {
        SetUp();
        L3Granule g{};
        // Band 5 is the last with coded right-channel values, so intensity stereo begins at band
        // 6.
        g.max_band_long = 5;
        for (int i = 0; i < Band(5).second; i++)
            right[i] = 2.0f;
        L3Scalefactors sf{};
        for (int b = 0; b < 22; b++)
            sf.illegal_l[b] = 7;
        // Bands 6 to 8 try all right, equal halves and all left. Bands 9 and 10 hold 7 and 9, at
        // and above the illegal position. Band 21 has a 0 that must be ignored in favour of band
        // 20's 4.
        const uint8_t pos[22] = {1, 1, 1, 1, 1, 1, 0, 3, 6, 7, 9, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 0};
        std::copy(pos, pos + 22, sf.l);
        l3_intensity_stereo(g, sf, 0, false, ms, left, right);

        // In MS frames the ratios are larger by the square root of 2. Bands that are not intensity
        // coded stay as they are here even then: the sums and differences belong to l3_ms_stereo.
        const double scale = ms ? std::sqrt(2.0) : 1.0;
        for (int b = 0; b < 22; b++) {
            const int p = b == 21 ? pos[20] : pos[b];   // the last band repeats the one before
            for (int i = Band(b).first; i < Band(b).second; i++) {
                const double v = 1.0 + i;
                double want_l = v, want_r = b <= 5 ? 2.0 : 0.0;
                if (b > 5 && p != 7 && p != 9) {
                    // Position 3 gives a tangent of 1 and so two halves; at 6 the tangent is huge
                    // and the left channel takes practically everything.
                    const double t = std::tan(p * std::numbers::pi / 12.0);
                    want_l = v * t / (1.0 + t) * scale;
                    want_r = v / (1.0 + t) * scale;
                }
                ASSERT_NEAR(left[i], want_l, 1e-5 * v) << "band " << b << " line " << i << " ms " << ms;
                ASSERT_NEAR(right[i], want_r, 1e-5 * v) << "band " << b << " line " << i << " ms " << ms;
            }
        }
    }
}

TEST_F(Mp3Stereo, ShortBlocksStartAboveEachWindowsLastBand) {
    L3Granule g{};
    g.window_switching = 1;
    g.block_type = 2;
    // Each window has its own start: window 0 at band 3, window 1 at band 0 because -1 means no
    // coded band, and window 2 at band 12 alone.
    g.max_band_short[0] = 2;
    g.max_band_short[1] = -1;
    g.max_band_short[2] = 11;
    L3Scalefactors sf{};
    for (int b = 0; b < 13; b++) {
        sf.illegal_s[b] = 7;
        for (int w = 0; w < 3; w++)
            sf.s[b][w] = 3;   // equal halves
    }
    sf.s[11][2] = 0;          // window 2, band 12 takes band 11's position 0
    l3_intensity_stereo(g, sf, 0, false, false, left, right);

    const int16_t *bands = mpeg_audio::sfb_short[0];
    for (int w = 0; w < 3; w++)
        for (int b = 0; b < 13; b++)
            for (int f = bands[b]; f < bands[b + 1]; f++) {
                const int i = (f / 6) * 18 + w * 6 + f % 6;
                const float v = 1.0f + float(i);
                // True where intensity stereo applies.
                const bool coded = b > g.max_band_short[w];
                const float want_l = !coded ? v : (w == 2 ? 0.0f : v / 2);
                const float want_r = !coded ? 0.0f : (w == 2 ? v : v / 2);
                ASSERT_NEAR(left[i], want_l, 1e-4f) << "window " << w << " band " << b;
                ASSERT_NEAR(right[i], want_r, 1e-4f) << "window " << w << " band " << b;
            }
}

TEST_F(Mp3Stereo, LowerRatesUsePowersOfTwoAndThePartitionMaximum) {
    for (int scale = 0; scale < 2; scale++) {
        SetUp();
        L3Granule g{};
        g.max_band_long = -1;
        g.intensity_scale = scale;
        L3Scalefactors sf{};
        const uint8_t pos[22] = {0, 1, 2, 3, 4, 5, 6, 7, 15, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 0};
        // Three partitions with maxima 15, 7 and 3. A position equal to its maximum is illegal, as
        // in bands 8, 16 and 20, and band 21 follows band 20.
        const uint8_t illegal[22] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 7, 7, 7, 7, 7, 7, 7, 7,
                                     3,  3,  3,  3,  0};
        std::copy(pos, pos + 22, sf.l);
        std::copy(illegal, illegal + 22, sf.illegal_l);
        l3_intensity_stereo(g, sf, 3, true, false, left, right);

        // One step is 2 to the power -1/4 at scale 0 and -1/2 at scale 1.
        const double io = std::pow(2.0, -0.25 * (scale + 1));
        for (int b = 0; b < 22; b++) {
            const int p = pos[b == 21 ? 20 : b];
            const int bad = illegal[b == 21 ? 20 : b];
            for (int i = Band(b, 3).first; i < Band(b, 3).second; i++) {
                const double v = 1.0 + i;
                double want_l = v, want_r = 0.0;
                if (p < bad) {
                    // Odd positions weaken the left channel and even ones the right. At scale 0,
                    // position 3 gives left two steps, about 0.707, and leaves right whole;
                    // position 4 does the reverse.
                    want_l = (p & 1) ? v * std::pow(io, (p + 1) / 2) : v;
                    want_r = (p & 1) || p == 0 ? v : v * std::pow(io, p / 2);
                }
                ASSERT_NEAR(left[i], want_l, 1e-5 * v) << "band " << b << " scale " << scale;
                ASSERT_NEAR(right[i], want_r, 1e-5 * v) << "band " << b << " scale " << scale;
            }
        }
    }
}

}  // namespace

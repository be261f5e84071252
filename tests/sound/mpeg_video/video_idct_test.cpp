// The video decoder's inverse DCT against a model of its arithmetic written
// here independently: 64-bit products and sums cut to 32 bits after every
// step, the general odd-part formula for rows with all four odd inputs, and
// the per-set constants for the others.  Results must be equal, not close.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "sound/mpeg/video/video_idct.h"

namespace {

using Block = std::array<int16_t, 64>;

// Keeps the low 32 bits, so a result past the int32_t range wraps modulo 2^32. Going through
// unsigned types avoids signed overflow, which would be undefined.
int32_t W(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Odd constants for the sets with a zero odd input: set index bit 0 d1,
// bit 1 d3, bit 2 d5, bit 3 d7; per input its constants for p0..p3.
const int kSets[15][4][4] = {
    {{0}},
    {{11362, 9633, 6436, 2260}},
    {{0}, {9633, -2260, -11362, -6436}},
    {{11362, 9633, 6436, 2261}, {9633, -2260, -11363, -6436}},
    {{0}, {0}, {6436, -11362, 2260, 9633}},
    {{11362, 9633, 6436, 2260}, {0}, {6436, -11362, 2260, 9633}},
    {{0}, {9633, -2260, -11362, -6436}, {6437, -11362, 2260, 9633}},
    {{11363, 9633, 6437, 2260}, {9633, -2259, -11362, -6436}, {6437, -11362, 2261, 9633}},
    {{0}, {0}, {0}, {2260, -6436, 9633, -11362}},
    {{11362, 9633, 6437, 2260}, {0}, {0}, {2260, -6436, 9633, -11362}},
    {{0}, {9633, -2260, -11362, -6436}, {0}, {2260, -6436, 9633, -11362}},
    {{11363, 9633, 6437, 2260}, {9633, -2259, -11362, -6436}, {0}, {2260, -6436, 9633, -11363}},
    {{0}, {0}, {6437, -11362, 2261, 9633}, {2260, -6436, 9633, -11362}},
    {{11363, 9633, 6437, 2260}, {0}, {6437, -11362, 2261, 9633}, {2260, -6436, 9633, -11363}},
    {{0}, {9633, -2259, -11362, -6436}, {6437, -11362, 2261, 9633}, {2260, -6436, 9633, -11363}},
};

// Transforms one row or column in place. Even inputs give e10 to e13, odd inputs p[0] to p[3];
// their sums and differences, scaled by 2^13, are rounded and shifted right by n.
void Model1D(int64_t d[8], int n)
{
    // All inputs are copied first because the last loop overwrites d.
    const int64_t d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3], d4 = d[4], d5 = d[5], d6 = d[6], d7 = d[7];
    const int32_t tmp0 = W((d0 + d4) * 8192), tmp1 = W((d0 - d4) * 8192);
    int32_t tmp2 = 0, tmp3 = 0;
    // The three branches can't be merged, as their constants differ slightly. With d2 = 100 and d6
    // = 0 the general formula would give 100 * (4433 + 6270) = 1070300, while the d2 branch gives
    // 1070350.
    if (d2 && d6) {
        const int32_t z1 = W((d2 + d6) * 4433);
        tmp2 = W(z1 - 15137 * d6);
        tmp3 = W(z1 + 6270 * d2);
    } else if (d2) {
        tmp2 = W(4433 * d2);
        // The conversion from double drops the fraction toward zero: d2 = 1 gives 10703 and d2 =
        // -1 gives -10703.
        tmp3 = int32_t(double(d2) * 10703.5);
    } else if (d6) {
        tmp2 = W(-10703 * d6);
        tmp3 = W(4433 * d6);
    }
    const int32_t e10 = W(int64_t(tmp0) + tmp3), e13 = W(int64_t(tmp0) - tmp3);
    const int32_t e11 = W(int64_t(tmp1) + tmp2), e12 = W(int64_t(tmp1) - tmp2);
    int32_t p[4] = {0, 0, 0, 0};
    // Set 15 must take the formula, since kSets ends at 14. Set 0 leaves p all zero.
    const int set = (d1 != 0) | (d3 != 0) << 1 | (d5 != 0) << 2 | (d7 != 0) << 3;
    if (set == 15) {
        const int32_t z1 = W(d7 + d1), z2 = W(d5 + d3), z3 = W(d7 + d3), z4 = W(d5 + d1);
        const int32_t z5 = W((int64_t(z3) + z4) * 9633);
        const int32_t z3p = W(z5 - 16069 * int64_t(z3)), z4p = W(z5 - 3196 * int64_t(z4));
        // Collecting the terms of d1 gives 12299 - 7373 + 9633 - 3196 = 11363, its weight in p[0].
        p[0] = W(W(W(12299 * d1) - W(7373 * int64_t(z1))) + int64_t(z4p));
        p[1] = W(W(W(25172 * d3) - W(20995 * int64_t(z2))) + int64_t(z3p));
        p[2] = W(W(W(16819 * d5) - W(20995 * int64_t(z2))) + int64_t(z4p));
        p[3] = W(W(W(2446 * d7) - W(7373 * int64_t(z1))) + int64_t(z3p));
    } else {
        const int64_t in[4] = {d1, d3, d5, d7};
        // The weight of an input depends on which others are present: d1 adds 2260 * d1 to p[3]
        // when alone, but 2261 * d1 when d3 is also non-zero.
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < 4; i++)
                if (in[i])
                    p[k] = W(p[k] + int64_t(kSets[set][i][k]) * in[i]);
    }
    // Outputs i and 7 - i share the same even and odd parts, once added and once subtracted.
    const int32_t pre[8] = {W(int64_t(e10) + p[0]), W(int64_t(e11) + p[1]), W(int64_t(e12) + p[2]),
                            W(int64_t(e13) + p[3]), W(int64_t(e13) - p[3]), W(int64_t(e12) - p[2]),
                            W(int64_t(e11) - p[1]), W(int64_t(e10) - p[0])};
    // Half of 2^n is added before the shift, so halves round up. The result is then cut to 16
    // bits, not clamped.
    for (int i = 0; i < 8; i++)
        d[i] = int16_t(W(int64_t(pre[i]) + (int64_t(1) << (n - 1))) >> n);
}

// Rows first, then columns on the stored 16-bit row results. The shifts 12 and 17 add up to 29: 13
// bits of constant scale for each pass and 3 for the division by 8. Swapping the passes would
// change the rounding.
Block ModelIdct(Block b)
{
    for (int r = 0; r < 8; r++) {
        int64_t d[8];
        bool ac = false;
        for (int c = 0; c < 8; c++) {
            d[c] = b[size_t(8 * r + c)];
            ac = ac || (c > 0 && d[c] != 0);
        }
        // A row with only d[0] gives what Model1D would, (d[0] * 8192 + 2048) >> 12 = 2 * d[0],
        // with the same cut to 16 bits.
        if (!ac) {
            const int16_t doubled = int16_t(d[0] * 2);
            for (int c = 0; c < 8; c++)
                d[c] = doubled;
        } else {
            Model1D(d, 12);
        }
        for (int c = 0; c < 8; c++)
            b[size_t(8 * r + c)] = int16_t(d[c]);
    }
    for (int c = 0; c < 8; c++) {
        int64_t d[8];
        for (int r = 0; r < 8; r++)
            d[r] = b[size_t(8 * r + c)];
        Model1D(d, 17);
        for (int r = 0; r < 8; r++)
            b[size_t(8 * r + c)] = int16_t(d[r]);
    }
    return b;
}

// The block is taken by value, so the in-place transform leaves the caller's copy unchanged for
// the next comparison.
Block Idct(Block b)
{
    InverseDct(b.data());
    return b;
}

Block Sparse(Block b, int position)
{
    InverseDctSparse(b.data(), position);
    return b;
}

// The index is 8 * row + column, so 37 is row 4, column 5.
Block Only(int index, int16_t value)
{
    Block b{};
    b[size_t(index)] = value;
    return b;
}

// A failed ASSERT leaves only this helper; the calling test goes on with its next check.
void ExpectEverywhere(const Block &b, int16_t v, const char *what)
{
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(b[size_t(i)], v) << what << " at " << i;
}

TEST(VideoIdct, DcOnlyBlocksThroughBothTransforms)
{
    struct Case {
        int16_t dc, full, shortcut;
    };
    // The shortcut rounds halves away from zero; the full transform takes
    // floor((v + 4) / 8); 32767 doubles to 65534 in the row pass, which wraps.
    const Case cases[] = {{80, 10, 10}, {-4, 0, -1}, {-12, -1, -2}, {12, 2, 2}, {32767, 0, 4096}, {0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dc);
        ExpectEverywhere(Idct(Only(0, c.dc)), c.full, "full");
        ExpectEverywhere(Sparse(Only(0, c.dc), 0), c.shortcut, "shortcut");
        EXPECT_EQ(Idct(Only(0, c.dc)), ModelIdct(Only(0, c.dc)));
    }
    // The lowest value is an exception to the shortcut's rounding: 4095 is expected, not -4096.
    ExpectEverywhere(Sparse(Only(0, -32768), 0), 4095, "shortcut of -32768");
}

TEST(VideoIdct, SingleHorizontalFrequenciesGiveTheirRows)
{
    // For 100 at index 1, the row pass gives (1136200 + 2048) >> 12 = 277 in column 0, and the
    // column pass (277 * 8192 + 65536) >> 17 = 17. Only row 0 holds input, so all eight rows come
    // out alike.
    const int16_t first[8] = {17, 15, 10, 3, -3, -10, -15, -17};
    const int16_t second[8] = {16, 7, -7, -16, -16, -7, 7, 16};
    const Block one = Idct(Only(1, 100)), two = Idct(Only(2, 100));
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            EXPECT_EQ(one[size_t(8 * r + c)], first[c]) << r << "," << c;
            EXPECT_EQ(two[size_t(8 * r + c)], second[c]) << r << "," << c;
        }
    // Away from position 0 the sparse entry is the full transform.
    EXPECT_EQ(Sparse(Only(1, 100), 1), one);
    EXPECT_EQ(Sparse(Only(37, -900), 37), Idct(Only(37, -900)));
}

// Coefficients drawn so that every set of zero and non-zero inputs comes up
// in rows and columns, at small, typical and extreme magnitudes.
TEST(VideoIdct, RandomBlocksEqualTheModel)
{
    // The fixed seed makes a failing trial number reproducible.
    std::mt19937 rng(20240521);
    const int16_t magnitudes[] = {4, 64, 2048, 32767};
    for (int trial = 0; trial < 40000; trial++) {
        const int16_t m = magnitudes[trial % 4];
        // Only the largest magnitude extends the lower bound by one, to reach -32768.
        std::uniform_int_distribution<int> value(-m - (m == 32767), m);
        // Magnitude and density step separately, so 20 trials cover every pairing. Trial 27 has
        // magnitude 32767 (27 % 4 = 3) and density 1/4 (27 / 4 % 5 = 1).
        const double density = (trial / 4 % 5) / 4.0;   // 0, 1/4, ... all
        // Density 0 would give only empty blocks, so it becomes 1/64, one coefficient per block on
        // average.
        std::bernoulli_distribution present(density == 0 ? 1.0 / 64 : density);
        Block b{};
        for (int i = 0; i < 64; i++)
            if (present(rng))
                b[size_t(i)] = int16_t(value(rng));
        const Block expected = ModelIdct(b);
        ASSERT_EQ(Idct(b), expected) << "trial " << trial;
        Block portable = b;
        // The portable entry must match the same model bit for bit, so both entries are held to
        // identical results.
        InverseDctPortable(portable.data());
        ASSERT_EQ(portable, expected) << "trial " << trial;
    }
}

} // namespace

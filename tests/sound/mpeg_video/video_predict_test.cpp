// The decoder's prediction rules on hand-made pictures: half-pel steps (the
// diagonal neighbour alone when both are set), the edge rule of
// single-reference blocks, whole-pixel bidirectional prediction with a
// truncating average, skipped macroblocks, residual clamping and motion
// vector reconstruction.  Expected pixels are computed from the decoded
// reference pictures.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "sound/mpeg/video/video_decoder.h"
#include "video_stream_writer.h"
#include "video_test_support.h"

namespace {

using namespace video_test;

// The pixel of a shown picture at (x, y) clamped into the picture.
int Clamped(const Decoder &d, size_t frame, int x, int y)
{
    x = x < 0 ? 0 : x >= d.width ? d.width - 1 : x;
    y = y < 0 ? 0 : y >= d.height ? d.height - 1 : y;
    return Luma(d, frame, x, y);
}

// Intra macroblocks whose blocks carry a DC step and two AC coefficients,
// so that neighbouring pixels differ; `type` is the picture's.
void PatternedIntraPicture(StreamWriter &w, int mb_width, int mb_height, int type, int seed, int temporal)
{
    std::mt19937 rng{uint32_t(seed)};
    std::uniform_int_distribution<int> dc(-12, 12), level(1, 6), sign(0, 1);
    w.Picture(type, temporal);
    for (int row = 0; row < mb_height; row++) {
        w.Slice(row + 1, 4);
        for (int col = 0; col < mb_width; col++) {
            w.Increment(1);
            w.Type(type, false, false, false, false, true);
            for (int b = 0; b < 6; b++) {
                w.Dc(b, (col == 0 && (b == 0 || b >= 4)) ? 0 : dc(rng));
                w.Coefficient(0, sign(rng) ? level(rng) : -level(rng));
                w.Coefficient(1, sign(rng) ? level(rng) : -level(rng));
                w.EndOfBlock();
            }
        }
    }
}

Bytes PatternedReference(int seed)
{
    StreamWriter w;
    w.Sequence(64, 48);
    w.Gop(true);
    PatternedIntraPicture(w, 4, 3, 1, seed, 0);
    return w.Bytes();
}

// A P picture whose macroblock 5 (at 16, 16) is predicted with the vector
// (half-pels, f = 1) and no residual; macroblock 4 before it is skipped.
Bytes PredictedOver(const Bytes &reference, int right, int down)
{
    StreamWriter w;
    w.Append(reference);
    w.Picture(2, 1);
    w.Slice(2, 4);
    w.Increment(2);
    w.Type(2, false, true, false, false, false);
    w.Motion(right);
    w.Motion(down);
    w.End();
    return w.Bytes();
}

TEST(VideoPredict, FlatIntraPicturesDecodeToTheirValues)
{
    StreamWriter w;
    w.Sequence(32, 32);
    w.Gop(true);
    FlatIntraPicture(w, 2, 2, 100);
    FlatIntraPicture(w, 2, 2, 50, 1);
    w.End();
    auto d = DecodeAll(w.Bytes());
    ASSERT_EQ(d->sink->frames.size(), 2u);
    EXPECT_TRUE(AllLuma(*d, 0, 0, 0, 32, 32, 100));
    EXPECT_TRUE(AllLuma(*d, 1, 0, 0, 32, 32, 50));
    for (size_t i = 32 * 32; i < d->sink->frames[0].yuv.size(); i++)
        ASSERT_EQ(d->sink->frames[0].yuv[i], 128);
}

TEST(VideoPredict, HalfPelStepsAverageWithOneNeighbour)
{
    const Bytes reference = PatternedReference(7);
    struct Case {
        const char *what;
        int right, down;
    };
    const Case cases[] = {{"whole pixels", 4, -2}, {"right half", 3, 0}, {"down half", 0, 5},
                          {"both halves: the diagonal only", 1, 1}, {"both halves, negative", -3, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto d = DecodeAll(PredictedOver(reference, c.right, c.down));
        ASSERT_EQ(d->sink->frames.size(), 2u);
        const int dx = c.right >> 1, dy = c.down >> 1, hx = c.right & 1, hy = c.down & 1;
        for (int y = 16; y < 32; y++)
            for (int x = 16; x < 32; x++) {
                const int a = Luma(*d, 0, x + dx, y + dy), b = Luma(*d, 0, x + dx + hx, y + dy + hy);
                ASSERT_EQ(Luma(*d, 1, x, y), (hx | hy) ? (a + b + 1) >> 1 : a) << x << "," << y;
            }
        // The skipped macroblock before it is a copy of the reference.
        for (int y = 16; y < 32; y++)
            for (int x = 0; x < 16; x++)
                ASSERT_EQ(Luma(*d, 1, x, y), Luma(*d, 0, x, y));
    }
}

TEST(VideoPredict, BlocksReachingPastTheEdgeRepeatItsPixels)
{
    struct Case {
        const char *what;
        int address;        // macroblock of the 4 x 3 picture
        int right, down;    // half-pels
    };
    const Case cases[] = {{"three pixels above the top", 1, 1, -6}, {"left of the picture", 4, -9, 2},
                          {"below the bottom", 9, 0, 9}, {"right of the picture", 7, 11, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StreamWriter w;
        w.Append(PatternedReference(11));
        w.Picture(2, 1);
        w.Slice(c.address / 4 + 1, 4);
        w.Increment(c.address % 4 + 1);
        w.Type(2, false, true, false, false, false);
        w.Motion(c.right);
        w.Motion(c.down);
        w.End();
        auto d = DecodeAll(w.Bytes());
        ASSERT_EQ(d->sink->frames.size(), 2u);
        const int mx = 16 * (c.address % 4), my = 16 * (c.address / 4);
        const int dx = c.right >> 1, dy = c.down >> 1, hx = c.right & 1, hy = c.down & 1;
        for (int by = my; by < my + 16; by += 8)
            for (int bx = mx; bx < mx + 16; bx += 8) {
                // Each 8 x 8 block takes the edge rule on its own: then the
                // half-pel steps are not taken.
                const bool edge = by + dy + hy + 7 > 47 || by + dy < 0 || bx + dx + hx + 7 > 63 || bx + dx < 0;
                for (int y = by; y < by + 8; y++)
                    for (int x = bx; x < bx + 8; x++) {
                        const int a = Clamped(*d, 0, x + dx, y + dy);
                        const int expected =
                            edge || !(hx | hy) ? a : (a + Luma(*d, 0, x + dx + hx, y + dy + hy) + 1) >> 1;
                        ASSERT_EQ(Luma(*d, 1, x, y), expected) << x << "," << y << (edge ? " edge" : "");
                    }
            }
    }
}

TEST(VideoPredict, SkippedMacroblocksOfAPPictureCopyTheReference)
{
    StreamWriter w;
    w.Append(PatternedReference(3));
    w.Picture(2, 1);
    w.Slice(1, 4);
    FlatIntraMacroblock(w, 2, 70, true, 3);   // macroblocks 0 and 1 skipped
    w.End();
    auto d = DecodeAll(w.Bytes());
    ASSERT_EQ(d->sink->frames.size(), 2u);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(Luma(*d, 1, x, y), Luma(*d, 0, x, y));
    EXPECT_TRUE(AllLuma(*d, 1, 32, 0, 16, 16, 70));
}

TEST(VideoPredict, ResidualsAreClampedToThePixelRange)
{
    StreamWriter w;
    w.Sequence(16, 16);
    w.Gop(true);
    FlatIntraPicture(w, 1, 1, 200);
    w.Picture(2, 1);
    w.Slice(1, 31);
    w.Increment(1);
    w.Type(2, false, false, false, true, false);   // no motion, coded blocks
    w.Pattern(32 | 16);
    w.Coefficient(0, 40, true);
    w.EndOfBlock();
    w.Coefficient(0, -90, true);
    w.EndOfBlock();
    w.End();
    auto d = DecodeAll(w.Bytes());
    ASSERT_EQ(d->sink->frames.size(), 2u);
    EXPECT_TRUE(AllLuma(*d, 1, 0, 0, 8, 8, 255));
    EXPECT_TRUE(AllLuma(*d, 1, 8, 0, 8, 8, 0));
    EXPECT_TRUE(AllLuma(*d, 1, 0, 8, 16, 8, 200));
}

// I, then a P of intra macroblocks, then a B between them (display order
// I, B, P).
Bytes BetweenTwo(int seed, const Bytes &b_picture)
{
    StreamWriter w;
    w.Append(PatternedReference(seed));
    PatternedIntraPicture(w, 4, 3, 2, seed + 1, 2);
    w.Append(b_picture);
    w.End();
    return w.Bytes();
}

TEST(VideoPredict, BidirectionalBlocksUseWholePixelsAndTruncate)
{
    StreamWriter b;
    b.Picture(3, 1);
    b.Slice(2, 4);
    b.Increment(2);                             // macroblock (16, 16)
    b.Type(3, false, true, true, false, false);
    b.Motion(3);                                // forward 1.5 right
    b.Motion(1);                                // 0.5 down
    b.Motion(-3);                               // backward 1.5 left
    b.Motion(2);                                // 1 down
    auto d = DecodeAll(BetweenTwo(21, b.Bytes()));
    ASSERT_EQ(d->sink->frames.size(), 3u);
    for (int y = 16; y < 32; y++)
        for (int x = 16; x < 32; x++) {
            const int f = Luma(*d, 0, x + 1, y), k = Luma(*d, 2, x - 2, y + 1);
            ASSERT_EQ(Luma(*d, 1, x, y), (f + k) >> 1) << x << "," << y;
        }
}

TEST(VideoPredict, SkippedBMacroblocksFollowTheLastVectorsAndLimits)
{
    // Macroblock 4 predicts both ways, 5 to 7 are skipped: they reuse its
    // directions and vectors (whole pixels plus half flags, truncating), the
    // last one pulled inside the picture.
    StreamWriter b;
    b.Picture(3, 1);
    b.Slice(2, 4);
    b.Increment(1);
    b.Type(3, false, true, true, false, false);
    b.Motion(5);                                // forward 2.5 right
    b.Motion(0);
    b.Motion(2);                                // backward 1 right, 0.5 down
    b.Motion(1);
    b.Increment(4);                             // skips 5, 6, 7... up to 8
    b.Type(3, false, true, false, false, false);
    b.Motion(0);
    b.Motion(0);
    auto d = DecodeAll(BetweenTwo(5, b.Bytes()));
    ASSERT_EQ(d->sink->frames.size(), 3u);
    for (int mb = 5; mb <= 7; mb++) {
        const int mx = 16 * (mb % 4), my = 16 * (mb / 4);
        // Forward: 2 right with a half step; backward: 1 right, half down.
        int fdx = 2, fhx = 1, bdx = 1, bdy = 0, bhy = 1;
        if (mx + fdx + 15 > 63)
            fdx = 63 - mx - 15;
        if (mx + fdx + 15 + fhx > 63)
            fhx = 0;
        if (mx + bdx + 15 > 63)
            bdx = 63 - mx - 15;
        for (int y = my; y < my + 16; y++)
            for (int x = mx; x < mx + 16; x++) {
                const int f = (Luma(*d, 0, x + fdx, y) + Luma(*d, 0, x + fdx + fhx, y)) >> 1;
                const int k = (Luma(*d, 2, x + bdx, y + bdy) + Luma(*d, 2, x + bdx, y + bdy + bhy)) >> 1;
                ASSERT_EQ(Luma(*d, 1, x, y), (f + k) >> 1) << "macroblock " << mb << " at " << x << "," << y;
            }
    }
}

// The motion vector rule of the standard at the edges of f = 4's range
// (-64 to 63), with the predictor carried from one to the next.
TEST(VideoPredict, MotionVectorsWrapAroundTheirRange)
{
    VidStream *vs = NewVidStream(VID_BUFFER_BYTES);
    ASSERT_NE(vs, nullptr);
    vs->forw_f = 4;
    vs->forw_r_size = 2;
    struct Step {
        int code, residual, full_pel, expected;
    };
    const Step steps[] = {
        {3, 1, 0, 10},      // 3 * 4 - (4 - 1 - 1)
        {14, 0, 0, 63},     // 10 + 56 - 3: the top of the range
        {1, 0, 0, -64},     // 63 + 1 is out of range: wraps by 128
        {-1, 0, 0, 63},     // -64 - 1 wraps the other way
        {0, 2, 1, 126},     // a zero code keeps the predictor, doubled at full pel
        {-2, 3, 1, 110},    // 63 - 8: the predictor is not doubled
    };
    for (const Step &s : steps) {
        vs->motion_h_forw_code = s.code;
        vs->motion_h_forw_r = s.residual;
        vs->motion_v_forw_code = vs->motion_v_forw_r = 0;
        vs->full_pel_forw_vector = s.full_pel;
        int right = 0, down = 0;
        ForwardMotionVector(&right, &down, vs);
        EXPECT_EQ(right, s.expected) << "code " << s.code;
    }
    DestroyVidStream(vs);
}

} // namespace

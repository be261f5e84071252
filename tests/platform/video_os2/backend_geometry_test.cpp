// The back ends' update arithmetic: DIVE's line marks and VMAN's blit block.
#include <gtest/gtest.h>

#include <vector>

#include "platform/video/os2/backend_geometry.h"

namespace {

// Any nonzero byte counts as a mark, and the line numbers come out in ascending order, so the
// result compares directly with Range.
std::vector<int> MarkedLines(const std::vector<uint8_t> &marks)
{
    std::vector<int> lines;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i])
            lines.push_back(static_cast<int>(i));
    return lines;
}

// Both ends are included: Range(35, 39) gives five lines.
std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

TEST(DiveMarkLines, OverlapsJoinAndEdgesAreCut)
{
    // lines is compared only when whole is false, so the whole-image cases leave it empty.
    struct Case {
        const char *what;
        std::vector<QEL_Rect> rects;
        bool whole;
        std::vector<int> lines;
    };
    const int h = 40;
    const std::vector<Case> cases = {
        {"overlapping rectangles mark their union", {{5, 10, 3, 10}, {0, 15, 9, 15}}, false, Range(10, 29)},
        {"x and width do not matter", {{100, 2, 0, 1}}, false, {2}},
        {"a rectangle below the surface is passed over", {{0, 40, 10, 5}, {0, 3, 1, 1}}, false, {3}},
        {"a negative y reads as far below", {{0, -2, 10, 5}}, false, {}},
        {"one reaching past the bottom is cut", {{0, 35, 10, 20}}, false, Range(35, 39)},
        {"all zeros means the whole image", {{0, 1, 1, 1}, {0, 0, 0, 0}}, true, {}},
        {"covering every line means the whole image", {{3, 0, 1, 40}}, true, {}},
        {"reaching every line after the cut too", {{3, 0, 1, 400}}, true, {}},
    };
    for (const auto &c : cases) {
        // Filled with 7 rather than 0 because a byte the function leaves untouched then counts as
        // a marked line.
        std::vector<uint8_t> marks(h, 7);
        const bool whole = QEL_DiveMarkLines(h, static_cast<int>(c.rects.size()), c.rects.data(), marks.data());
        EXPECT_EQ(whole, c.whole) << c.what;
        if (!c.whole) {
            EXPECT_EQ(MarkedLines(marks), c.lines) << c.what;
        }
    }
}

TEST(VmanComputeBlit, PointsDestinationsExclusionsAndBounds)
{
    // A 100-line surface in a window whose client's top-left corner lies at
    // (200, 50) on a 768-line screen, layout offset (4, 6).
    const QEL_Rect layout{4, 6, 320, 100};
    const QEL_Rect rects[] = {{10, 20, 30, 40}, {50, 0, 5, 5}};
    QEL_VmanPoint points[2];
    QEL_VmanBlitRect dests[2];
    QEL_VmanRect excl[2];
    // g only points at the three arrays; the results land there, one entry per rectangle.
    QEL_VmanBlitGeometry g{points, dests, excl, {}, {}};
    ASSERT_TRUE(QEL_VmanComputeBlit(100, 200, 50, layout, 768, 2, rects, &g));
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[0].y, 20);
    // 200 + 4 + 10 across and 50 + 6 + 20 down.
    EXPECT_EQ(dests[0].x, 214);
    EXPECT_EQ(dests[0].y, 76);
    EXPECT_EQ(dests[0].w, 30);
    EXPECT_EQ(dests[0].h, 40);
    // Surface terms, upward and inclusive: bottom 100 - 20 - 40 + 1, top 80;
    // moved by (204, 768 - 56).
    EXPECT_EQ(excl[0].left, 214);
    EXPECT_EQ(excl[0].bottom, 41 + 712);
    EXPECT_EQ(excl[0].right, 39 + 204);
    EXPECT_EQ(excl[0].top, 80 + 712);
    // The union of both rectangles before the move: left and bottom come from the first, right (50
    // + 5 - 1) and top (100 - 0) from the second. screen_bound is the same box moved by (204,
    // 712).
    EXPECT_EQ(g.bound.left, 10);
    EXPECT_EQ(g.bound.bottom, 41);
    EXPECT_EQ(g.bound.right, 54);
    EXPECT_EQ(g.bound.top, 100);
    EXPECT_EQ(g.screen_bound.left, 214);
    EXPECT_EQ(g.screen_bound.top, 812);
    // With no rectangles there is nothing to blit, and the result is false.
    EXPECT_FALSE(QEL_VmanComputeBlit(100, 0, 0, layout, 768, 0, rects, &g));
}

} // namespace

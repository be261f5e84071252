// Regions: the band arithmetic against a pixel-by-pixel reference, the GPI
// calls over it (batched queries counted from 0), and visible regions with
// covers and frames above a window.
#include <random>

#include "pm/region.h"
#include "pm_fixture.h"

namespace {

using namespace pmtest;
using os2emu::pm::Rect;
using os2emu::pm::Region;
using os2emu::pm::RegionOp;
using os2emu::pm::RectOrder;

// Random coordinates run from -2 to 26, so rectangles also stick out past the edges of this grid.
constexpr int kGrid = 24;

using Pixels = std::vector<bool>;

// The slow but obvious reference. Rectangles are half open: left and bottom are inside, right and
// top are not, so {1, 1, 3, 2} paints x 1 and 2 in row 1. Overlaps paint a pixel once, empty
// rectangles paint nothing, and whatever lies outside the grid is clipped and so not compared.
Pixels Paint(const std::vector<Rect> &rects)
{
    Pixels p(kGrid * kGrid, false);
    for (const Rect &r : rects)
        for (int y = std::max(0, r.bottom); y < std::min(kGrid, r.top); ++y)
            for (int x = std::max(0, r.left); x < std::min(kGrid, r.right); ++x)
                p[static_cast<size_t>(y * kGrid + x)] = true;
    return p;
}

TEST(Region, MatchesAPixelReferenceForEveryOperation)
{
    // A fixed seed repeats the same rounds on each run, so the round number in a failure message
    // leads back to the same input.
    std::mt19937 rng(1234);
    // A count of 0 is possible, which brings empty regions into the combinations.
    std::uniform_int_distribution<int> coord(-2, kGrid + 2), count(0, 40);
    auto random_rects = [&] {
        std::vector<Rect> rects(static_cast<size_t>(count(rng)));
        for (Rect &r : rects) {
            int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
            // Sorting the ends keeps left <= right and bottom <= top. Equal ends still occur and
            // give rectangles without pixels, which FromRects has to cope with.
            r = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        }
        return rects;
    };
    for (int round = 0; round < 400; ++round) {
        const auto ra = random_rects(), rb = random_rects();
        const Region a = Region::FromRects(ra), b = Region::FromRects(rb);
        const Pixels pa = Paint(ra), pb = Paint(rb);
        // Building is checked before combining, so a mistake in FromRects stops the test here and
        // is not taken for one in Combine.
        ASSERT_EQ(Paint(a.Rects()), pa) << "round " << round;
        for (RegionOp op : {RegionOp::Or, RegionOp::And, RegionOp::Xor, RegionOp::Diff}) {
            const Region c = Region::Combine(a, b, op);
            Pixels want(pa.size());
            for (size_t i = 0; i < pa.size(); ++i) {
                switch (op) {
                case RegionOp::Or: want[i] = pa[i] || pb[i]; break;
                case RegionOp::And: want[i] = pa[i] && pb[i]; break;
                case RegionOp::Xor: want[i] = pa[i] != pb[i]; break;
                case RegionOp::Diff: want[i] = pa[i] && !pb[i]; break;
                }
            }
            const auto rects = c.Rects();
            ASSERT_EQ(Paint(rects), want) << "round " << round << " op " << static_cast<int>(op);
            // Disjoint, listed top band first and left to right.
            EXPECT_EQ(c.Count(), rects.size());
            // Within a band the next piece must start strictly beyond the previous one: [0, 5) and
            // [5, 8) have to be listed as [0, 8). Bands themselves may touch, since neighbours
            // with different pieces cannot be joined, hence >= between them.
            for (size_t i = 1; i < rects.size(); ++i) {
                const Rect &p = rects[i - 1], &q = rects[i];
                const bool same_band = p.top == q.top;
                EXPECT_TRUE(same_band ? p.right < q.left : p.bottom >= q.top) << "round " << round;
            }
            // Canonical: built another way, the same pixels give the same region.
            EXPECT_EQ(Region::FromRects(rects), c);
        }
    }
}

TEST(Region, OrdersAndBounds)
{
    // Two bands: a wide one on top, two pieces below.
    const std::vector<Rect> rects = {{0, 10, 30, 20}, {0, 0, 10, 10}, {20, 0, 30, 10}};
    // The bands touch at y = 10 but cover different x ranges, so they must stay apart and the
    // count stays 3. The input is already in top-down, left-to-right order, which lets it serve as
    // the expected list below.
    const Region r = Region::FromRects(rects);
    EXPECT_EQ(r.Count(), 3u);
    EXPECT_EQ(r.Bounds(), (Rect{0, 0, 30, 20}));
    EXPECT_EQ(r.Rects(RectOrder::LeftRightTopDown), rects);
    // Both directions turn round: the lower band comes first, and in it the right piece before the
    // left.
    EXPECT_EQ(r.Rects(RectOrder::RightLeftBottomUp),
              (std::vector<Rect>{{20, 0, 30, 10}, {0, 0, 10, 10}, {0, 10, 30, 20}}));
    // Both x bounds grow by 5 and both y bounds drop by 5, so negative coordinates are allowed.
    EXPECT_EQ(r.Moved(5, -5).Bounds(), (Rect{5, -5, 35, 15}));
    EXPECT_TRUE(Region(Rect{3, 3, 3, 9}).Empty()) << "no width, no pixels";
}

using Gpi = PmTest;

TEST_F(Gpi, RegionCallsQueryInBatchesFromIndexZero)
{
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    ASSERT_NE(hps, 0u);
    // Five separate squares in one row, and a bar under them.
    std::vector<RECTL> squares;
    // The squares start at x = 0, 20, 40, 60 and 80, each 10 wide, so gaps keep them separate. The
    // bar ends at y = 10, well below them, and the union has six rectangles.
    for (int i = 0; i < 5; ++i)
        squares.push_back({i * 20, 50, i * 20 + 10, 60});
    HRGN a = GpiCreateRegion(hps, 5, squares.data());
    RECTL bar{0, 0, 100, 10};
    HRGN b = GpiCreateRegion(hps, 1, &bar);
    // A count of 0 with no array makes an empty region, the usual way here to get a destination
    // for a result.
    HRGN dest = GpiCreateRegion(hps, 0, nullptr);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(dest, 0u);
    EXPECT_EQ(GpiCombineRegion(hps, dest, a, b, CRGN_OR), RGN_COMPLEX);

    // The fields are the first index, the room in the array, the number returned and the
    // direction. With a null array, the number returned is the total.
    RGNRECT ctl{0, 0, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(hps, dest, nullptr, &ctl, nullptr));
    EXPECT_EQ(ctl.crcReturned, 6u) << "a null array asks how many";
    std::vector<RECTL> all;
    // Six rectangles come in batches of 2, 2, 2 and 0. A full batch cannot tell whether more
    // follow, so the loop ends only on a short one, here the empty batch at index 6.
    for (ULONG start = 0;; start += 2) {
        RECTL batch[2];
        ctl = RGNRECT{start, 2, 0, RECTDIR_LFRT_TOPBOT};
        ASSERT_TRUE(GpiQueryRegionRects(hps, dest, nullptr, &ctl, batch));
        all.insert(all.end(), batch, batch + ctl.crcReturned);
        if (ctl.crcReturned < 2)
            break;
    }
    ASSERT_EQ(all.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(all[static_cast<size_t>(i)].xLeft, i * 20) << "the top row first, left to right";
    EXPECT_EQ(all[5].yTop, 10);

    // AND with the bar leaves the bar; a bound cuts the query.
    EXPECT_EQ(GpiCombineRegion(hps, dest, dest, b, CRGN_AND), RGN_RECT);
    // The bound covers x from 40 up to but not including 60. The square at 40 lies inside, and the
    // one starting at 60 only touches the edge and is left out.
    RECTL bound{40, 0, 60, 100}, out[4];
    ctl = RGNRECT{0, 4, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(hps, a, &bound, &ctl, out));
    ASSERT_EQ(ctl.crcReturned, 1u);
    EXPECT_EQ(out[0].xLeft, 40);
    EXPECT_EQ(out[0].xRight, 50);
    // Taking a region from itself leaves nothing. The copy that follows then replaces that empty
    // result, and it accepts 0 as its second source.
    EXPECT_EQ(GpiCombineRegion(hps, dest, a, a, CRGN_DIFF), RGN_NULL);
    EXPECT_EQ(GpiCombineRegion(hps, dest, b, 0, CRGN_COPY), RGN_RECT);

    EXPECT_TRUE(GpiDestroyRegion(hps, a));
    EXPECT_FALSE(GpiDestroyRegion(hps, a));
    EXPECT_TRUE(WinReleasePS(hps));
}

TEST_F(Gpi, BadArgumentsAreRefused)
{
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    RECTL r{0, 0, 1, 1};
    HRGN rgn = GpiCreateRegion(hps, 1, &r);
    RGNRECT ctl{0, 1, 0, RECTDIR_LFRT_TOPBOT};
    RECTL out;
    // The limit applies to the number of rectangles passed in, not to what they merge into: 8192
    // copies of one unit square are accepted although they cover a single pixel, and 8193 are
    // refused.
    std::vector<RECTL> many(8193, r);

    EXPECT_EQ(GpiCreateRegion(0, 1, &r), 0u) << "no space";
    EXPECT_EQ(GpiCreateRegion(hps, -1, &r), 0u);
    EXPECT_EQ(GpiCreateRegion(hps, 3, nullptr), 0u);
    EXPECT_EQ(GpiCreateRegion(hps, 8193, many.data()), 0u) << "more rectangles than a region takes";
    HRGN big = GpiCreateRegion(hps, 8192, many.data());
    EXPECT_NE(big, 0u);
    GpiDestroyRegion(hps, big);
    EXPECT_EQ(GpiCombineRegion(hps, rgn, rgn, rgn, 5), RGN_ERROR) << "no such mode";
    EXPECT_EQ(GpiCombineRegion(hps, rgn, rgn, 0x1234, CRGN_AND), RGN_ERROR);
    EXPECT_EQ(GpiCombineRegion(0, rgn, rgn, rgn, CRGN_AND), RGN_ERROR);
    ctl.ulDirection = 9;
    EXPECT_FALSE(GpiQueryRegionRects(hps, rgn, nullptr, &ctl, &out));
    // The bad direction is put right before the next checks, so each of them has one bad argument.
    ctl = RGNRECT{0, 1, 0, RECTDIR_LFRT_TOPBOT};
    EXPECT_FALSE(GpiQueryRegionRects(hps, rgn, nullptr, nullptr, &out));
    EXPECT_FALSE(GpiQueryRegionRects(hps, 0, nullptr, &ctl, &out));
    // A start index past the end is no error: the call succeeds and returns no rectangles.
    ctl.ircStart = 7;
    ASSERT_TRUE(GpiQueryRegionRects(hps, rgn, nullptr, &ctl, &out));
    EXPECT_EQ(ctl.crcReturned, 0u) << "past the end";
    EXPECT_EQ(WinQueryVisibleRegion(0x7777, rgn), RGN_ERROR);
    WinReleasePS(hps);
    EXPECT_EQ(GpiCreateRegion(hps, 1, &r), 0u) << "a released space";
}

TEST_F(Gpi, TheVisibleRegionLeavesOutCoversAndFramesAbove)
{
    WindowThread below, above;
    // Client of `below` at (104, 104) size 200 x 100; `above` overlaps its
    // right part; a cover takes a notch out of its bottom-left corner.
    WinSetWindowPos(below.frame, HWND_TOP, 100, 100, 208, 128, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    WinSetWindowPos(above.frame, HWND_TOP, 250, 0, 300, 400, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    os2emu_PmCover(80, 80, 44, 44);
    // Both windows have their own threads, so the test waits for the placements and the cover to
    // be dealt with before it asks for the region.
    ASSERT_EQ(os2emu_PmSync(0, kTimeoutMs), 1);

    HPS hps = WinGetPS(below.client);
    HRGN rgn = GpiCreateRegion(hps, 0, nullptr);
    EXPECT_EQ(WinQueryVisibleRegion(below.client, rgn), RGN_COMPLEX);
    RECTL out[8];
    RGNRECT ctl{0, 8, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(hps, rgn, nullptr, &ctl, out));
    // In client coordinates: x 0..146 (the frame above starts at desktop 250),
    // less 20 x 20 at the bottom left (the cover ends at desktop 124).
    ASSERT_EQ(ctl.crcReturned, 2u);
    // The cover's notch splits the region at y = 20. The upper band has the full width up to 250 -
    // 104 = 146, and the lower one starts at 124 - 104 = 20.
    EXPECT_EQ((std::vector<LONG>{out[0].xLeft, out[0].yBottom, out[0].xRight, out[0].yTop}),
              (std::vector<LONG>{0, 20, 146, 100}));
    EXPECT_EQ((std::vector<LONG>{out[1].xLeft, out[1].yBottom, out[1].xRight, out[1].yTop}),
              (std::vector<LONG>{20, 0, 146, 20}));

    // The frame's own region leaves its client out.
    HRGN frame_rgn = GpiCreateRegion(hps, 0, nullptr);
    // Taking a client out of its frame leaves a strip above it, one at each side and one below,
    // four rectangles in all. The query passes no array, as only the count matters.
    WinQueryVisibleRegion(above.frame, frame_rgn);
    ctl = RGNRECT{0, 0, 0, RECTDIR_LFRT_TOPBOT};
    GpiQueryRegionRects(hps, frame_rgn, nullptr, &ctl, nullptr);
    EXPECT_EQ(ctl.crcReturned, 4u) << "title and border around the client";

    // Minimised, nothing shows.
    os2emu_PmMinimize(below.frame);
    ASSERT_EQ(os2emu_PmSync(0, kTimeoutMs), 1);
    // The query overwrites the region from before, which held two rectangles, with an empty one.
    EXPECT_EQ(WinQueryVisibleRegion(below.client, rgn), RGN_NULL);
    WinReleasePS(hps);
}

} // namespace

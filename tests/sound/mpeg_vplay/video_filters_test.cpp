// The post-filters on small pictures: what each copies and changes, the
// deblocking weights, and regions at the picture's borders and below two
// pixels, with guard bytes around every plane of the overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "sound/mpeg/video/video_filters.h"
#include "yv12_image.h"

namespace {

using vplay_test::Yv12Image;

struct FilterDeleter {
    void operator()(MOVLA_Filter *f) const { f->destroy(f); }
};
using FilterPtr = std::unique_ptr<MOVLA_Filter, FilterDeleter>;

// A picture whose every byte tells where it came from.
void FillPattern(Yv12Image &p)
{
    p.Fill(0, [](int x, int y) { return (x * 7 + y * 13) & 0xFF; });
    p.Fill(1, [](int x, int y) { return (x * 5 + y * 3 + 1) & 0xFF; });
    p.Fill(2, [](int x, int y) { return (x * 11 + y * 17 + 2) & 0xFF; });
}

void RunFilter(MOVLA_Filter *f, Yv12Image &dest, Yv12Image &source, QEL_Rect region, MOVLA_FilterInfo *info = nullptr)
{
    MOVLA_FilterInfo none{};
    f->run(dest.overlay(), source.overlay(), &region, info ? info : &none, f->data);
}

// Chrominance is the source's at (x / 2, y / 2), a row for each even
// luminance row, for every filter.
void ExpectChromaCopied(Yv12Image &dest, Yv12Image &source, QEL_Rect r, int w, int h)
{
    for (int p = 1; p <= 2; ++p)
        for (int i = 0; i < (h + 1) / 2; ++i)
            for (int j = 0; j < w / 2; ++j)
                ASSERT_EQ(dest.At(p, j, i), source.At(p, r.x / 2 + j, r.y / 2 + i)) << "plane " << p << " at " << j
                                                                                    << ", " << i;
}

TEST(VideoFilters, NullFilterCopiesTheRegionOfEveryPlane)
{
    Yv12Image source(352, 240);
    FillPattern(source);
    const QEL_Rect regions[] = {{8, 16, 32, 32}, {0, 0, 352, 240}, {336, 224, 16, 16}, {3, 5, 7, 5}};
    FilterPtr f(MOVLA_CreateNullFilter());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->flags, 0u);
    EXPECT_EQ(f->data, nullptr);
    for (const QEL_Rect &r : regions) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        Yv12Image dest(r.w, r.h, 0xEE, 0xEE, 0xEE);
        RunFilter(f.get(), dest, source, r);
        for (int i = 0; i < r.h; ++i)
            for (int j = 0; j < r.w; ++j)
                ASSERT_EQ(dest.Y(j, i), source.Y(r.x + j, r.y + i)) << j << ", " << i;
        ExpectChromaCopied(dest, source, r, r.w, r.h);
        EXPECT_TRUE(dest.GuardsIntact());
    }
}

TEST(VideoFilters, SmoothingKeepsFlatAreasAndTheRegionsEdges)
{
    Yv12Image source(64, 32, 77);
    FillPattern(source);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            source.Y(x, y) = 77;
    // One bright pixel inside, one on the region's first column.
    source.Y(20, 10) = 255;
    source.Y(4, 12) = 255;
    const QEL_Rect r{4, 2, 40, 20};
    FilterPtr f(MOVLA_CreateSmoothingFilter());
    ASSERT_TRUE(f);
    Yv12Image dest(r.w, r.h);
    RunFilter(f.get(), dest, source, r);

    auto out = [&](int X, int Y) { return int(dest.Y(X - r.x, Y - r.y)); };
    EXPECT_EQ(out(30, 15), 77);                       // (v + 4v + v + v + v) >> 3
    EXPECT_EQ(out(20, 10), (4 * 255 + 4 * 77) >> 3);  // the peak is spread ...
    EXPECT_EQ(out(21, 10), (255 + 7 * 77) >> 3);      // ... onto its neighbours
    EXPECT_EQ(out(20, 9), (255 + 7 * 77) >> 3);
    EXPECT_EQ(out(21, 11), 77);                       // but not diagonally
    EXPECT_EQ(out(4, 12), 255);                       // the first column is copied
    EXPECT_EQ(out(5, 12), (255 + 7 * 77) >> 3);
    ExpectChromaCopied(dest, source, r, r.w, r.h);
    EXPECT_TRUE(dest.GuardsIntact());
}

TEST(VideoFilters, DeblockingWeightTable)
{
    std::unique_ptr<uint16_t, decltype(&std::free)> t(MOVLA_BuildDeblockingTable(), &std::free);
    ASSERT_TRUE(t);
    const uint16_t *T = t.get();
    // Entries worked out by hand from q^2 and d^2: 9 at the block borders
    // (positions 0 and 7), 5 next to them, 1 inside.
    struct Entry {
        int q, d, p;
        uint16_t value;
    };
    const Entry entries[] = {
        {1, 1, 0, 58982},   // 9 * 65536 / 10
        {1, 1, 7, 58982},
        {2, 3, 1, 45197},   // 5 * 4 * 65536 / 29
        {2, -3, 6, 45197},
        {5, -20, 3, 3855},  // 25 * 65536 / 425
        {31, 255, 0, 7693},
        {31, 255, 4, 954},
        {1, 255, 0, 9},     // a hard edge is left nearly alone
        {7, 0, 0, 0},       // 65536, kept in 16 bits
        {7, 0, 4, 0},
    };
    for (const Entry &e : entries)
        EXPECT_EQ(T[DeblockingIndex(e.q, e.d, e.p)], e.value) << e.q << " " << e.d << " " << e.p;
    for (int d = -256; d < 256; ++d)
        for (int p = 0; p < 8; ++p)
            ASSERT_EQ(T[DeblockingIndex(0, d, p)], 0) << "quantiser 0 must not filter";
    // Weights fall as the difference grows, rise with the quantiser and
    // toward the borders.
    for (int q = 1; q < 32; ++q)
        for (int d = 2; d < 256; ++d) {
            ASSERT_LE(T[DeblockingIndex(q, d, 0)], T[DeblockingIndex(q, d - 1, 0)]);
            ASSERT_EQ(T[DeblockingIndex(q, d, 2)], T[DeblockingIndex(q, -d, 2)]);
            ASSERT_GE(T[DeblockingIndex(q, d, 0)], T[DeblockingIndex(q, d, 1)]);
            ASSERT_GE(T[DeblockingIndex(q, d, 1)], T[DeblockingIndex(q, d, 3)]);
            if (q > 1) {
                ASSERT_GE(T[DeblockingIndex(q, d, 0)], T[DeblockingIndex(q - 1, d, 0)]);
            }
        }
}

// A 48 x 32 picture of six macroblocks: the left column intra (quantiser
// 0), the others coded with quantiser 31.  An 8-pixel block at (24, 8)
// stands 6 above the flat 100 around it; a hard edge of 0 against 255
// runs between columns 35 and 36, inside their blocks.
struct DeblockFixture {
    DeblockFixture() : source(48, 32, 100)
    {
        source.Fill(0, [](int x, int y) {
            if (x >= 36)
                return 255;
            if (x >= 32)
                return 0;
            return (x >= 24 && x < 32 && y >= 8 && y < 16) || (x < 8 && y >= 8 && y < 16) ? 106 : 100;
        });
    }
    Yv12Image source;
    std::vector<uint16_t> qscale{0, 31, 31, 0, 31, 31};
};

TEST(VideoFilters, DeblockingSmoothsSmallStepsInCodedMacroblocksOnly)
{
    DeblockFixture fx;
    FilterPtr f(MOVLA_CreateDeblockingFilter());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->flags, uint32_t(MOVLA_FILTER_WANTS_QSCALE));
    ASSERT_NE(f->data, nullptr);
    MOVLA_FilterInfo info{fx.qscale.data(), nullptr};
    const QEL_Rect r{0, 0, 48, 32};
    Yv12Image dest(48, 32);
    RunFilter(f.get(), dest, fx.source, r, &info);

    // In the intra macroblock the same step is left as it is.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(dest.Y(x, y), fx.source.Y(x, y)) << x << ", " << y;
    // The step's border pixels move toward their neighbours on both sides.
    EXPECT_LT(dest.Y(24, 12), 106);
    EXPECT_GT(dest.Y(23, 12), 100);
    EXPECT_LT(dest.Y(27, 8), 106);
    EXPECT_GT(dest.Y(27, 7), 100);
    // The flat area inside a block stays flat.
    EXPECT_EQ(dest.Y(20, 28), 100);
    // The hard edge stays within one of where it was.
    for (int y = 1; y < 31; ++y) {
        ASSERT_LE(dest.Y(35, y), 1) << y;
        ASSERT_GE(dest.Y(36, y), 254) << y;
    }
    ExpectChromaCopied(dest, fx.source, r, r.w, r.h);
    EXPECT_TRUE(dest.GuardsIntact());

    // Without quantisers (the picture had none) every pixel is copied.
    Yv12Image plain(48, 32);
    RunFilter(f.get(), plain, fx.source, r, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ(plain.Y(x, y), fx.source.Y(x, y));
}

TEST(VideoFilters, DeblockingOnePixelAgainstTheTable)
{
    DeblockFixture fx;
    FilterPtr f(MOVLA_CreateDeblockingFilter());
    ASSERT_TRUE(f);
    MOVLA_FilterInfo info{fx.qscale.data(), nullptr};
    Yv12Image dest(48, 32);
    RunFilter(f.get(), dest, fx.source, QEL_Rect{0, 0, 48, 32}, &info);
    // Pixel (24, 12): e = 106, left 100 (d = 6, position 0), right, up and
    // down 106 (d = 0, weight 0), quantiser 31 (a = 961):
    // wl = 9 * 961 * 65536 / (8649 + 36) = 65264, result
    // (106 * (262144 - 65264) + 65264 * 100) >> 18.
    const uint32_t wl = 9u * 961u * 65536u / (9u * 961u + 36u);
    EXPECT_EQ(dest.Y(24, 12), (106u * (262144u - wl) + wl * 100u) >> 18);
}

// Every filter, on regions at each border of the picture, narrower or lower
// than two pixels, larger than the overlay or reaching past the picture:
// nothing outside the overlay changes, and what lies inside both is the
// source's (the picture here is flat, so every filter copies it).
TEST(VideoFilters, SmallAndBorderRegionsStayInsideTheOverlay)
{
    struct Case {
        QEL_Rect region;
        int overlay_w, overlay_h;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 1, 1},       {{0, 0, 2, 2}, 2, 2},     {{351, 239, 1, 1}, 1, 1},
        {{350, 0, 2, 240}, 2, 240}, {{0, 239, 352, 1}, 352, 1}, {{5, 7, 1, 9}, 1, 9},
        {{100, 100, 3, 3}, 3, 3},   {{0, 0, 352, 240}, 16, 8},  {{340, 230, 32, 32}, 32, 32},
        {{-4, -4, 16, 16}, 16, 16},
    };
    Yv12Image source(352, 240, 90, 60, 200);
    std::vector<uint16_t> qscale(22 * 15, 12);
    MOVLA_FilterInfo info{qscale.data(), nullptr};
    FilterPtr filters[] = {FilterPtr(MOVLA_CreateNullFilter()), FilterPtr(MOVLA_CreateSmoothingFilter()),
                           FilterPtr(MOVLA_CreateDeblockingFilter())};
    for (const FilterPtr &f : filters) {
        ASSERT_TRUE(f);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.region.x << "," << c.region.y << " " << c.region.w << "x"
                                            << c.region.h << " into " << c.overlay_w << "x" << c.overlay_h);
            Yv12Image dest(c.overlay_w, c.overlay_h, 1, 2, 3);
            RunFilter(f.get(), dest, source, c.region, &info);
            EXPECT_TRUE(dest.GuardsIntact());
            const int x0 = std::max<int>(0, c.region.x), y0 = std::max<int>(0, c.region.y);
            const int w = std::min({int(c.region.w), c.overlay_w, 352 - x0});
            const int h = std::min({int(c.region.h), c.overlay_h, 240 - y0});
            for (int i = 0; i < c.overlay_h; ++i)
                for (int j = 0; j < c.overlay_w; ++j)
                    ASSERT_EQ(dest.Y(j, i), (j < w && i < h) ? 90 : 1) << j << ", " << i;
            for (int i = 0; i < dest.chroma_h(); ++i)
                for (int j = 0; j < c.overlay_w / 2; ++j) {
                    const bool inside = j < w / 2 && i < (h + 1) / 2;
                    ASSERT_EQ(dest.V(j, i), inside ? 60 : 2) << j << ", " << i;
                    ASSERT_EQ(dest.U(j, i), inside ? 200 : 3) << j << ", " << i;
                }
        }
    }
}


} // namespace

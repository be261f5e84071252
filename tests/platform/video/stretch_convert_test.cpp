// Nearest-neighbour stretching and conversion of surfaces to other formats.
#include <gtest/gtest.h>

#include "platform/core/subsystems.h"
#include "platform/video/blit_route.h"
#include "platform/video/surface.h"
#include "qel_error.h"
#include "surface_helpers.h"

namespace {

using qeltest::Get;
using qeltest::Put;
using qeltest::SurfacePtr;

// Stretches and converts small surfaces whose pixels have known values, and checks the results
// against positions or colours worked out by hand. Stretching copies raw pixel values by position
// and refuses pairs of different depth, while conversion makes a new surface and carries colours,
// key and alpha over. Refused calls return -1 or null, and the error text tells the reasons apart.
// The numbered picture gives a pixel y * 16 + x + 1, unique and non-zero at the sizes used, so an
// untouched pixel stands out.
SurfacePtr Numbered(int w, int h, int depth)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, w, h, depth, 0, 0, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(s.get(), x, y, uint32_t(y * 16 + x + 1));
    return s;
}

TEST(SoftStretch, NearestNeighbourSampling)
{
    // The source index is the destination index times source size over destination size, rounded
    // down: from 3 to 7 columns, column 5 reads 5 * 3 / 7 = 2.
    struct Case {
        int sw, sh, dw, dh;
        std::vector<int> xs, ys; // source column and row of each destination pixel
    } cases[] = {
        {2, 2, 4, 4, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {4, 4, 2, 2, {0, 2}, {0, 2}},
        {3, 1, 2, 1, {0, 1}, {0}},
        {3, 2, 7, 5, {0, 0, 0, 1, 1, 2, 2}, {0, 0, 0, 1, 1}},
    };
    for (int depth : {8, 16, 24, 32}) {
        for (const Case &c : cases) {
            SurfacePtr src = Numbered(c.sw, c.sh, depth);
            // A border one pixel wide around the target rectangle must stay 0, which catches a
            // write past its edges.
            SurfacePtr dst(QEL_CreateRGBSurface(0, c.dw + 2, c.dh + 2, depth, 0, 0, 0, 0));
            QEL_Rect dr{1, 1, static_cast<uint16_t>(c.dw), static_cast<uint16_t>(c.dh)};
            ASSERT_EQ(QEL_SoftStretch(src.get(), nullptr, dst.get(), &dr), 0);
            for (int y = 0; y < c.dh + 2; ++y)
                for (int x = 0; x < c.dw + 2; ++x) {
                    const bool in = x >= 1 && x <= c.dw && y >= 1 && y <= c.dh;
                    const uint32_t want = in ? Get(src.get(), c.xs[x - 1], c.ys[y - 1]) : 0;
                    EXPECT_EQ(Get(dst.get(), x, y), want) << depth << " bpp " << c.sw << "->" << c.dw << " at " << x << "," << y;
                }
        }
    }
}

TEST(SoftStretch, CopiesBetweenLayoutsOfOneDepthWithoutConversion)
{
    SurfacePtr src(QEL_CreateRGBSurface(0, 2, 1, 16, 0xF800, 0x07E0, 0x001F, 0));
    SurfacePtr dst(QEL_CreateRGBSurface(0, 4, 1, 16, 0x7C00, 0x03E0, 0x001F, 0));
    // The layouts differ but the depth matches, so the bits 0xF81F are copied as they are and now
    // mean another colour.
    Put(src.get(), 0, 0, 0xF81F);
    QEL_Rect sr{0, 0, 1, 1};
    ASSERT_EQ(QEL_SoftStretch(src.get(), &sr, dst.get(), nullptr), 0);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Get(dst.get(), x, 0), 0xF81Fu);
}

TEST(SoftStretch, RefusedCases)
{
    SurfacePtr a = Numbered(4, 4, 32), b = Numbered(4, 4, 16);
    EXPECT_EQ(QEL_SoftStretch(a.get(), nullptr, b.get(), nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Only works with same format surfaces");
    SurfacePtr c = Numbered(4, 4, 32);
    // Columns 1 to 4 do not fit a surface 4 wide, and such a rectangle is refused, not clipped.
    QEL_Rect beyond{1, 0, 4, 4};
    EXPECT_EQ(QEL_SoftStretch(a.get(), &beyond, c.get(), nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Invalid source blit rectangle");
    QEL_Rect negative{-1, 0, 2, 2};
    EXPECT_EQ(QEL_SoftStretch(a.get(), nullptr, c.get(), &negative), -1);
    EXPECT_STREQ(QEL_GetError(), "Invalid destination blit rectangle");
    QEL_Rect empty{0, 0, 0, 3};
    EXPECT_EQ(QEL_SoftStretch(a.get(), nullptr, c.get(), &empty), -1);
    EXPECT_STREQ(QEL_GetError(), "Invalid destination blit rectangle");
    // Below 8 bits a pixel is not a whole byte, and these depths are refused even though both
    // sides match.
    for (int depth : {1, 4}) {
        SurfacePtr x(QEL_CreateRGBSurface(0, 8, 8, depth, 0, 0, 0, 0)), y(QEL_CreateRGBSurface(0, 16, 16, depth, 0, 0, 0, 0));
        EXPECT_EQ(QEL_SoftStretch(x.get(), nullptr, y.get(), nullptr), -1);
    }
}

TEST(ConvertSurface, CarriesTheColourKeyAcross)
{
    SurfacePtr src(QEL_CreateRGBSurface(0, 3, 1, 16, 0xF800, 0x07E0, 0x001F, 0));
    Put(src.get(), 0, 0, 0xF800);
    Put(src.get(), 1, 0, 0x001F);
    QEL_SetColorKey(src.get(), QEL_SURFACE_COLORKEY, 0x001F);
    SurfacePtr fmt(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    SurfacePtr out(QEL_ConvertSurface(src.get(), fmt->format, QEL_SURFACE_RLE_OK));
    ASSERT_TRUE(out);
    // The copy only shifts a component up: red 31 becomes 31 << 3 = 0xF8.
    EXPECT_EQ(Get(out.get(), 0, 0), 0xF80000u);
    EXPECT_EQ(Get(out.get(), 1, 0), 0x0000F8u); // copied while the key was off
    EXPECT_TRUE(out->flags & QEL_SURFACE_COLORKEY);
    EXPECT_TRUE(out->flags & QEL_SURFACE_RLE_OK);
    EXPECT_EQ(out->format->colorkey, 0x0000FFu);
    // The key is switched off for the copy, so the source must get it back unchanged.
    EXPECT_TRUE(src->flags & QEL_SURFACE_COLORKEY);
    EXPECT_EQ(src->format->colorkey, 0x001Fu);
}

TEST(ConvertSurface, PerSurfaceAlphaIsCarriedNotApplied)
{
    SurfacePtr src(QEL_CreateRGBSurface(0, 2, 1, 24, 0, 0, 0, 0));
    Put(src.get(), 0, 0, 0x804020);
    QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 90);
    SurfacePtr fmt(QEL_CreateRGBSurface(0, 1, 1, 16, 0, 0, 0, 0));
    SurfacePtr out(QEL_ConvertSurface(src.get(), fmt->format, 0));
    ASSERT_TRUE(out);
    // The colour is converted without blending: 0x80 >> 3 is 16, 0x40 >> 2 is 16 and 0x20 >> 3 is
    // 4. Alpha 90 ends up on the new surface as a setting.
    EXPECT_EQ(Get(out.get(), 0, 0), (0x80u >> 3 << 11) | (0x40u >> 2 << 5) | (0x20u >> 3));
    EXPECT_TRUE(out->flags & QEL_SURFACE_ALPHA);
    EXPECT_EQ(out->format->alpha, 90);
    EXPECT_EQ(src->format->alpha, 90);
}

TEST(ConvertSurface, PaletteTargetsAndFailures)
{
    SurfacePtr src(QEL_CreateRGBSurface(0, 2, 2, 32, 0, 0, 0, 0));
    Put(src.get(), 1, 1, 0xFFFFFF);
    SurfacePtr pal(QEL_CreateRGBSurface(0, 1, 1, 8, 0, 0, 0, 0));
    EXPECT_EQ(QEL_ConvertSurface(src.get(), pal->format, 0), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Empty destination palette");
    // One colour that is not black is enough for the palette to count as filled; white then maps
    // to index 5.
    pal->format->palette->colors[5] = {255, 255, 255, 0};
    SurfacePtr out(QEL_ConvertSurface(src.get(), pal->format, 0));
    ASSERT_TRUE(out);
    EXPECT_EQ(Get(out.get(), 1, 1), 5u);
    EXPECT_EQ(out->format->palette->colors[5].r, 255);

    // A pair without a routine fails instead of returning a blank surface.
    const int live = QEL_LiveSurfaceCount;
    SurfacePtr nib(QEL_CreateRGBSurface(0, 2, 2, 4, 0, 0, 0, 0));
    SurfacePtr fmt(QEL_CreateRGBSurface(0, 1, 1, 32, 0, 0, 0, 0));
    EXPECT_EQ(QEL_ConvertSurface(nib.get(), fmt->format, 0), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Blit combination not supported");
    // The two added surfaces are nib and fmt, so the failed conversion left no surface behind.
    EXPECT_EQ(QEL_LiveSurfaceCount, live + 2);
}

TEST(FillAlphaChannel, WritesTheAlphaByte)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 3, 2, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    Put(s.get(), 1, 1, 0x123456);
    // Only the top byte changes: 0x00123456 becomes 0x7F123456.
    ASSERT_EQ(QEL_FillAlphaChannel(s.get(), 0x7F), 0);
    EXPECT_EQ(Get(s.get(), 1, 1), 0x7F123456u);
    EXPECT_EQ(Get(s.get(), 0, 0), 0x7F000000u);
    SurfacePtr t(QEL_CreateRGBSurface(0, 3, 2, 16, 0, 0, 0, 0));
    EXPECT_EQ(QEL_FillAlphaChannel(t.get(), 1), -1);
    EXPECT_STREQ(QEL_GetError(), "Unsupported surface alpha mask format");
}

} // namespace

namespace {

TEST(ConvertSurface, KeyStaysInForceOntoAnAlphaFormatUnlessAsked)
{
    SurfacePtr src(QEL_CreateRGBSurface(0, 2, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    Put(src.get(), 0, 0, 0x00FF00);
    Put(src.get(), 1, 0, 0x123456);
    QEL_SetColorKey(src.get(), QEL_SURFACE_COLORKEY, 0x00FF00);
    SurfacePtr fmt(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    // With no flag the key stays in force during the copy: the keyed pixel is skipped and remains
    // 0, the other gets full alpha, and the result carries no key. Asking for the key copies the
    // keyed pixel too, as opaque, and sets the key on the result.
    SurfacePtr out(QEL_ConvertSurface(src.get(), fmt->format, 0));
    ASSERT_TRUE(out);
    EXPECT_EQ(Get(out.get(), 0, 0), 0u); // keyed pixel left clear
    EXPECT_EQ(Get(out.get(), 1, 0), 0xFF123456u);
    EXPECT_FALSE(out->flags & QEL_SURFACE_COLORKEY);
    SurfacePtr keyed(QEL_ConvertSurface(src.get(), fmt->format, QEL_SURFACE_COLORKEY));
    ASSERT_TRUE(keyed);
    EXPECT_EQ(Get(keyed.get(), 0, 0), 0xFF00FF00u);
    EXPECT_TRUE(keyed->flags & QEL_SURFACE_COLORKEY);
}

} // namespace

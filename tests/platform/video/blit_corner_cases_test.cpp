// Routing decisions and the cases the format matrix does not reach: bitmaps,
// sub-byte identity copies, self-blits, table rebuilds and refused pairs.
#include <gtest/gtest.h>

#include "platform/video/blit_route.h"
#include "platform/video/pixel_format.h"
#include "qel_error.h"
#include "surface_helpers.h"

namespace {

using qeltest::Get;
using qeltest::Put;
using qeltest::SurfacePtr;

// Packs one int per pixel, row by row, into a 1-bit surface with the leftmost pixel in the top
// bit: x = 9 lands in byte 1 as 0x40. Bits are set with |= and none are cleared, so it counts on a
// new surface starting as zeros.
SurfacePtr Mono(int w, int h, const std::vector<int> &bits)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, w, h, 1, 0, 0, 0, 0));
    auto *p = static_cast<uint8_t *>(s->pixels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bits[y * w + x])
                p[y * s->pitch + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return s;
}

std::vector<int> Pattern(int n, uint32_t seed)
{
    qeltest::Lcg rng{seed};
    std::vector<int> v(n);
    for (int &b : v)
        b = rng.Next() & 1;
    return v;
}

TEST(MonoBlit, StartsAtTheRightBitAndMapsThroughTheTable)
{
    const auto bits = Pattern(21 * 3, 5);
    SurfacePtr src = Mono(21, 3, bits);
    SurfacePtr dst(QEL_CreateRGBSurface(0, 21, 3, 32, 0, 0, 0, 0));
    // Start columns 0 to 7 try each bit position of the first byte, and 8 and 9 start in the
    // second. Nine pixels from column 9 end at column 17 of 21, so nothing is clipped.
    for (int sx = 0; sx < 10; ++sx) {
        QEL_FillRect(dst.get(), nullptr, 0x123456);
        QEL_Rect sr{static_cast<int16_t>(sx), 0, 9, 3}, dr{2, 0, 0, 0};
        ASSERT_EQ(QEL_UpperBlit(src.get(), &sr, dst.get(), &dr), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(Get(dst.get(), 2 + x, y), bits[y * 21 + sx + x] ? 0u : 0xFFFFFFu) << sx << " " << x;
        // The blit covers columns 2 to 10, so 1 and 11 are its direct neighbours and must keep the
        // fill colour.
        EXPECT_EQ(Get(dst.get(), 1, 0), 0x123456u);
        EXPECT_EQ(Get(dst.get(), 11, 0), 0x123456u);
    }
}

TEST(MonoBlit, KeyedBitmapOntoEightBitsWithoutATable)
{
    // The destination palette starts with white and black, like the bitmap's:
    // the route needs no table and the key routine writes the bit itself.
    const auto bits = Pattern(11 * 2, 9);
    SurfacePtr src = Mono(11, 2, bits);
    SurfacePtr dst(QEL_CreateRGBSurface(0, 11, 2, 8, 0, 0, 0, 0));
    dst->format->palette->colors[0] = {255, 255, 255, 0};
    dst->format->palette->colors[1] = {0, 0, 0, 0};
    QEL_FillRect(dst.get(), nullptr, 9);
    ASSERT_EQ(QEL_UpperBlit(src.get(), nullptr, dst.get(), nullptr), 0);
    EXPECT_EQ(src->map->table, nullptr);
    for (int x = 0; x < 11; ++x)
        EXPECT_EQ(Get(dst.get(), x, 0), uint32_t(bits[x]));
    // With 1 as the key, set bits are transparent and keep the 9 of the fill, while clear bits
    // write index 0. The check reads the second row, whose pattern starts at bits[11].
    QEL_SetColorKey(src.get(), QEL_SURFACE_COLORKEY, 1);
    QEL_FillRect(dst.get(), nullptr, 9);
    ASSERT_EQ(QEL_UpperBlit(src.get(), nullptr, dst.get(), nullptr), 0);
    for (int x = 0; x < 11; ++x)
        EXPECT_EQ(Get(dst.get(), x, 1), bits[11 + x] ? 9u : 0u);
}

TEST(MonoBlit, AlphaBlendsThePaletteColourAndRefusesEightBits)
{
    SurfacePtr src = Mono(4, 1, {1, 0, 1, 0});
    QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 128);
    // Key 0 makes the clear bits transparent, so columns 0 and 2 blend and columns 1 and 3 are
    // left alone.
    QEL_SetColorKey(src.get(), QEL_SURFACE_COLORKEY, 0);
    SurfacePtr dst(QEL_CreateRGBSurface(0, 4, 1, 16, 0, 0, 0, 0));
    // White in 5-6-5 reads back as 248, 252, 248, because the missing low bits come back as zero.
    // Green therefore goes to 252 + ((128 * -252 + 255) >> 8) = 126, and the stored fields are 15,
    // 31 and 15.
    QEL_FillRect(dst.get(), nullptr, 0xFFFF);
    ASSERT_EQ(QEL_UpperBlit(src.get(), nullptr, dst.get(), nullptr), 0);
    // Black over white at 128: 248 + ((128 * -248 + 255) >> 8) = 124.
    EXPECT_EQ(Get(dst.get(), 0, 0), (124u >> 3 << 11) | (126u >> 2 << 5) | (124u >> 3));
    EXPECT_EQ(Get(dst.get(), 1, 0), 0xFFFFu);
    SurfacePtr pal(QEL_CreateRGBSurface(0, 4, 1, 8, 0, 0, 0, 0));
    pal->format->palette->colors[3] = {1, 1, 1, 0};
    EXPECT_EQ(QEL_UpperBlit(src.get(), nullptr, pal.get(), nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Blit combination not supported");
}

TEST(IdentityCopy, SubByteSurfacesCopyBitsNotBytes)
{
    for (int depth : {1, 4}) {
        SurfacePtr src(QEL_CreateRGBSurface(0, 19, 3, depth, 0, 0, 0, 0));
        SurfacePtr dst(QEL_CreateRGBSurface(0, 19, 3, depth, 0, 0, 0, 0));
        qeltest::Lcg rng{uint32_t(depth)};
        for (int i = 0; i < src->pitch * 3; ++i)
            static_cast<uint8_t *>(src->pixels)[i] = uint8_t(rng.Next());
        for (int i = 0; i < dst->pitch * 3; ++i)
            static_cast<uint8_t *>(dst->pixels)[i] = 0xA5;
        std::vector<uint8_t> before(static_cast<uint8_t *>(dst->pixels), static_cast<uint8_t *>(dst->pixels) + dst->pitch * 3);
        // Source column 3 and destination column 6 sit at different places within their bytes at
        // both depths, so the copy has to shift. The rectangle also ends inside a byte whose rest
        // must survive: at 4 bits, column 12 is the high half of byte 6 and column 13 the low
        // half.
        QEL_Rect sr{3, 1, 7, 2}, dr{6, 0, 0, 0};
        ASSERT_EQ(QEL_UpperBlit(src.get(), &sr, dst.get(), &dr), 0);
        const int per = 8 / depth, mask = (1 << depth) - 1;
        // Reads one pixel out of packed bytes, leftmost in the high bits. At 4 bits, x = 3 is in
        // byte 1 with shift 8 - 4 * 2 = 0, the low half; at 1 bit it is in byte 0 with shift 4.
        const auto pix = [&](QEL_Surface *s, const uint8_t *base, int x, int y) {
            return (base[y * s->pitch + x / per] >> (8 - depth * (x % per + 1))) & mask;
        };
        const auto *sp = static_cast<const uint8_t *>(src->pixels);
        const auto *dp = static_cast<const uint8_t *>(dst->pixels);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 19; ++x) {
                const bool in = x >= 6 && x < 13 && y < 2;
                const int want = in ? pix(src.get(), sp, x - 6 + 3, y + 1) : pix(dst.get(), before.data(), x, y);
                EXPECT_EQ(pix(dst.get(), dp, x, y), want) << depth << " bpp at " << x << "," << y;
            }
    }
}

TEST(IdentityCopy, SelfBlitMatchesACopyThroughATemporary)
{
    // dy moves the rectangle along both axes, -1 up and left, 1 down and right. With 1, a plain
    // top-down copy would overwrite row 3 before reading it.
    for (int dy : {-1, 1}) {
        SurfacePtr s(QEL_CreateRGBSurface(0, 8, 8, 32, 0, 0, 0, 0));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                Put(s.get(), x, y, uint32_t(y * 8 + x + 1));
        std::vector<uint32_t> expect(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                expect[y * 8 + x] = Get(s.get(), x, y);
        QEL_Rect sr{1, 2, 6, 5}, dr{static_cast<int16_t>(1 + dy), static_cast<int16_t>(2 + dy), 0, 0};
        // The expected values come from the formula that filled the surface, not from `expect`, so
        // an overwritten pixel cannot feed a later one. The blended self-blits differ: their
        // reference walk does read its own results.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                expect[(2 + dy + y) * 8 + 1 + dy + x] = uint32_t((2 + y) * 8 + 1 + x + 1);
        ASSERT_EQ(QEL_UpperBlit(s.get(), &sr, s.get(), &dr), 0);
        EXPECT_EQ(s->map->choice->blit, &QEL_CopyRowsOverlapped);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(Get(s.get(), i % 8, i / 8), expect[i]) << dy << " at " << i;
    }
}

TEST(BlitRoute, IdentityComparesDepthRedAndAlphaOnly)
{
    SurfacePtr a(QEL_CreateRGBSurface(0, 2, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    SurfacePtr b(QEL_CreateRGBSurface(0, 2, 1, 32, 0xFF0000, 0xFF, 0xFF00, 0));
    Put(a.get(), 0, 0, 0x112233);
    ASSERT_EQ(QEL_UpperBlit(a.get(), nullptr, b.get(), nullptr), 0);
    EXPECT_TRUE(a->map->identity);
    // The masks swap green and blue, yet the raw value arrives unchanged. A conversion by mask
    // would have given 0x113322.
    EXPECT_EQ(Get(b.get(), 0, 0), 0x112233u);
}

TEST(BlitRoute, EightBitPalettesDecideIdentityAndTheRouteFollowsChanges)
{
    SurfacePtr a(QEL_CreateRGBSurface(0, 4, 1, 8, 0, 0, 0, 0));
    SurfacePtr b(QEL_CreateRGBSurface(0, 4, 1, 8, 0, 0, 0, 0));
    Put(a.get(), 0, 0, 5);
    ASSERT_EQ(QEL_UpperBlit(a.get(), nullptr, b.get(), nullptr), 0);
    EXPECT_TRUE(a->map->identity);
    EXPECT_EQ(a->map->table, nullptr);
    EXPECT_EQ(Get(b.get(), 0, 0), 5u);
    // A palette change marked on the destination rebuilds the route.
    b->format->palette->colors[9] = {0, 0, 0, 0};
    b->format->palette->colors[0] = {200, 0, 0, 0};
    // The colours above are written by plain stores into the array, so this call is what announces
    // the change before the next blit.
    QEL_MarkFormatChanged(b.get());
    ASSERT_EQ(QEL_UpperBlit(a.get(), nullptr, b.get(), nullptr), 0);
    EXPECT_FALSE(a->map->identity);
    ASSERT_NE(a->map->table, nullptr);
    EXPECT_EQ(Get(b.get(), 0, 0), 1u); // black is now first at index 1
}

TEST(BlitRoute, PackedOntoSubByteAndNibbleSourcesHaveNoRoutine)
{
    SurfacePtr nib(QEL_CreateRGBSurface(0, 4, 4, 4, 0, 0, 0, 0));
    SurfacePtr rgb(QEL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0));
    EXPECT_EQ(QEL_UpperBlit(nib.get(), nullptr, rgb.get(), nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Blit combination not supported");
    // A refused pair leaves no destination recorded in the source's map.
    EXPECT_EQ(nib->map->dst, nullptr);
    for (uint32_t flag : {0u, QEL_SURFACE_ALPHA}) {
        QEL_SetAlpha(rgb.get(), flag, 100);
        EXPECT_EQ(QEL_UpperBlit(rgb.get(), nullptr, nib.get(), nullptr), -1);
    }
}

TEST(PackedBlit, SpecialRulesAndTheGenericPath)
{
    SurfacePtr s565(QEL_CreateRGBSurface(0, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0));
    Put(s565.get(), 0, 0, 0xFFFF);
    SurfacePtr argb(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    ASSERT_EQ(QEL_UpperBlit(s565.get(), nullptr, argb.get(), nullptr), 0);
    EXPECT_EQ(Get(argb.get(), 0, 0), 0xFFFFFEFFu);
    SurfacePtr xrgb(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    ASSERT_EQ(QEL_UpperBlit(s565.get(), nullptr, xrgb.get(), nullptr), 0);
    // Without an alpha mask in the destination the fields are just shifted up: 31 << 3 is 0xF8 and
    // 63 << 2 is 0xFC. The alpha destination above expects filled-up values instead, with green at
    // 0xFE.
    EXPECT_EQ(Get(xrgb.get(), 0, 0), 0xF8FCF8u);

    SurfacePtr s888(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    Put(s888.get(), 0, 0, 0xFF8040);
    SurfacePtr d565(QEL_CreateRGBSurface(0, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0));
    SurfacePtr d555(QEL_CreateRGBSurface(0, 1, 1, 15, 0x7C00, 0x03E0, 0x001F, 0));
    QEL_UpperBlit(s888.get(), nullptr, d565.get(), nullptr);
    QEL_UpperBlit(s888.get(), nullptr, d555.get(), nullptr);
    // Low bits are dropped: 0x80 gives 128 >> 2 = 32 as six-bit green and 128 >> 3 = 16 as
    // five-bit green, and 0x40 gives 64 >> 3 = 8 as blue.
    EXPECT_EQ(Get(d565.get(), 0, 0), (31u << 11) | (32u << 5) | 8u);
    EXPECT_EQ(Get(d555.get(), 0, 0), (31u << 10) | (16u << 5) | 8u);

    SurfacePtr grid(QEL_CreateRGBSurface(0, 1, 1, 8, 0, 0, 0, 0));
    QEL_FillDitherColors(grid->format->palette->colors, 8);
    ASSERT_EQ(QEL_UpperBlit(s888.get(), nullptr, grid.get(), nullptr), 0);
    // With the grid palette the index follows from the colour's top bits, so no table is expected:
    // red 255 >> 5 = 7, green 128 >> 5 = 4 and blue 64 >> 6 = 1 pack as 7 << 5 | 4 << 2 | 1 =
    // 0xF1.
    EXPECT_EQ(s888->map->table, nullptr);
    EXPECT_EQ(Get(grid.get(), 0, 0), 0xF1u);
}

TEST(AlphaBlit, PinnedRoundings)
{
    // 8-8-8 per-surface blend of red over blue at 100.
    SurfacePtr red(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    SurfacePtr blue(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    Put(red.get(), 0, 0, 0xFF0000);
    Put(blue.get(), 0, 0, 0x0000FF);
    QEL_SetAlpha(red.get(), QEL_SURFACE_ALPHA, 100);
    ASSERT_EQ(QEL_UpperBlit(red.get(), nullptr, blue.get(), nullptr), 0);
    // Red becomes 0 + (25500 >> 8) = 99 = 0x63, and blue 255 + (-25500 >> 8) = 255 - 100 = 0x9B.
    // The top byte is written as 0xFF.
    EXPECT_EQ(Get(blue.get(), 0, 0), 0xFF63009Bu);

    // Generic blend at 255: one more than the source where it is below.
    SurfacePtr s24(QEL_CreateRGBSurface(0, 1, 1, 24, 0, 0, 0, 0));
    SurfacePtr d24(QEL_CreateRGBSurface(0, 1, 1, 24, 0, 0, 0, 0));
    Put(s24.get(), 0, 0, 0x00FF80);
    Put(d24.get(), 0, 0, 0xFF0080);
    s24->flags |= QEL_SURFACE_ALPHA; // alpha 255 but the flag set
    QEL_SetAlpha(s24.get(), QEL_SURFACE_ALPHA, 0);
    ASSERT_EQ(QEL_UpperBlit(s24.get(), nullptr, d24.get(), nullptr), 0);
    EXPECT_EQ(Get(d24.get(), 0, 0), 0xFF0080u); // alpha 0 leaves it alone

    // A key with an alpha mask is ignored by the per-pixel path.
    SurfacePtr argb(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    Put(argb.get(), 0, 0, 0xFF123456);
    QEL_SetColorKey(argb.get(), QEL_SURFACE_COLORKEY, 0x123456);
    SurfacePtr dst(QEL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    ASSERT_EQ(QEL_UpperBlit(argb.get(), nullptr, dst.get(), nullptr), 0);
    // The key equals the pixel's colour bits, so honouring it would have left the destination
    // untouched. The source's alpha of 255 is not carried over into the top byte.
    EXPECT_EQ(Get(dst.get(), 0, 0), 0x123456u);
}

} // namespace

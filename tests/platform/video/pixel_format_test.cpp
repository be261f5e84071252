// Pixel formats, colour mapping and the translation tables.
#include <gtest/gtest.h>

#include "platform/video/pixel_format.h"
#include "qel_error.h"
#include "surface_helpers.h"

namespace {

// Creates pixel formats from a depth and masks, then compares the derived fields, palettes, mapped
// pixels and translation tables with values worked out by hand. Formats sit in a pointer whose
// deleter hands them back to the library, so a test that stops at a failed assertion still
// releases them. The translation tables are plain blocks that the tests free themselves. Palette
// colours are filled in place after creation, and the lookups that follow read them.
struct FormatDeleter {
    void operator()(QEL_PixelFormat *f) const { QEL_DeletePixelFormat(f); }
};
using FormatPtr = std::unique_ptr<QEL_PixelFormat, FormatDeleter>;

TEST(PixelFormat, DefaultLayoutsFollowTheDepth)
{
    // Loss is 8 minus the component's bits and shift is the position of its lowest bit. At depth
    // 16 green is 0x07E0, six bits starting at bit 5, so its loss is 2 and its shift 5.
    struct Case {
        int bpp;
        uint32_t r, g, b;
        uint8_t rloss, gloss, bloss, rshift, gshift, bytes;
    } cases[] = {
        {12, 0x0F00, 0x00F0, 0x000F, 4, 4, 4, 8, 4, 2},
        {15, 0x7C00, 0x03E0, 0x001F, 3, 3, 3, 10, 5, 2},
        {16, 0xF800, 0x07E0, 0x001F, 3, 2, 3, 11, 5, 2},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 16, 8, 3},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 16, 8, 4},
    };
    for (const Case &c : cases) {
        FormatPtr f(QEL_NewPixelFormat(c.bpp, 0, 0, 0, 0));
        ASSERT_TRUE(f);
        SCOPED_TRACE(c.bpp);
        EXPECT_EQ(f->Rmask, c.r);
        EXPECT_EQ(f->Gmask, c.g);
        EXPECT_EQ(f->Bmask, c.b);
        EXPECT_EQ(f->Amask, 0u);
        EXPECT_EQ(f->Rloss, c.rloss);
        EXPECT_EQ(f->Gloss, c.gloss);
        EXPECT_EQ(f->Bloss, c.bloss);
        EXPECT_EQ(f->Rshift, c.rshift);
        EXPECT_EQ(f->Gshift, c.gshift);
        EXPECT_EQ(f->Bshift, 0);
        EXPECT_EQ(f->Aloss, 8);
        EXPECT_EQ(f->BytesPerPixel, c.bytes);
        EXPECT_EQ(f->alpha, 255);
        EXPECT_EQ(f->palette, nullptr);
    }
}

TEST(PixelFormat, AlphaMaskAloneMeansNoMasks)
{
    // Without colour masks the default layout is used and the given alpha mask is dropped, so the
    // 8-bit format still gets a palette.
    FormatPtr f(QEL_NewPixelFormat(32, 0, 0, 0, 0xFF000000));
    EXPECT_EQ(f->Rmask, 0xFF0000u);
    EXPECT_EQ(f->Amask, 0u);
    FormatPtr p(QEL_NewPixelFormat(8, 0, 0, 0, 0xC0));
    EXPECT_EQ(p->Amask, 0u);
    ASSERT_TRUE(p->palette);
}

TEST(PixelFormat, PalettesOfSmallDepths)
{
    FormatPtr mono(QEL_NewPixelFormat(1, 0, 0, 0, 0));
    ASSERT_EQ(mono->palette->ncolors, 2);
    EXPECT_EQ(mono->palette->colors[0].r, 255);
    EXPECT_EQ(mono->palette->colors[0].b, 255);
    EXPECT_EQ(mono->palette->colors[1].g, 0);

    FormatPtr nib(QEL_NewPixelFormat(4, 0, 0, 0, 0));
    ASSERT_EQ(nib->palette->ncolors, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(nib->palette->colors[i].r | nib->palette->colors[i].g | nib->palette->colors[i].b, 0);

    // 3-3-2 masks give exactly the dither table.
    FormatPtr grid(QEL_NewPixelFormat(8, 0xE0, 0x1C, 0x03, 0));
    QEL_Color dither[256] = {};
    QEL_FillDitherColors(dither, 8);
    ASSERT_EQ(grid->palette->ncolors, 256);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grid->palette->colors[i].r, dither[i].r);
        EXPECT_EQ(grid->palette->colors[i].g, dither[i].g);
        EXPECT_EQ(grid->palette->colors[i].b, dither[i].b);
    }
    // The masks give 3, 3 and 2 bits, scaled so that the top value reaches 255: 0x20 is red step 1
    // of 7, 255 / 7 = 36, and 0x01 is blue step 1 of 3, 85.
    EXPECT_EQ(grid->palette->colors[0xE0].r, 255);
    EXPECT_EQ(grid->palette->colors[0x20].r, 36);
    EXPECT_EQ(grid->palette->colors[0x01].b, 85);
}

TEST(PixelFormat, PalettisedFormatWithAZeroMaskDoesNotHang)
{
    // A zero mask has no lowest set bit, so a loop that shifts until it meets one would never end.
    FormatPtr f(QEL_NewPixelFormat(8, 0xE0, 0x1C, 0, 0));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->palette->colors[0xFF].b, 0);
    EXPECT_EQ(f->palette->colors[0xFF].r, 255);
}

TEST(PixelFormat, VersionCounterGrowsAndRestartsAtOne)
{
    QEL_Surface s{};
    // The counter is shared by the whole process, so it is restored afterwards. The step past
    // INT32_MAX must give 1, not 0 or a negative number.
    const int32_t saved = QEL_FormatVersionCounter;
    QEL_FormatVersionCounter = INT32_MAX;
    QEL_MarkFormatChanged(&s);
    EXPECT_EQ(s.format_version, 1u);
    QEL_MarkFormatChanged(&s);
    EXPECT_EQ(s.format_version, 2u);
    QEL_FormatVersionCounter = saved;
}

TEST(PixelFormat, PitchRoundsRowsToWords)
{
    // A row is rounded up to whole bytes and then to a multiple of 4: 33 pixels at 1 bit need 5
    // bytes and get 8, and 3 pixels at 24 bits need 9 and get 12.
    struct Case {
        int bpp, w;
        uint16_t pitch;
    } cases[] = {{1, 3, 4}, {1, 33, 8}, {4, 5, 4}, {4, 9, 8}, {8, 5, 8}, {16, 3, 8}, {24, 3, 12}, {32, 3, 12}};
    for (const Case &c : cases) {
        qeltest::SurfacePtr s(QEL_CreateRGBSurface(0, c.w, 1, c.bpp, 0, 0, 0, 0));
        ASSERT_TRUE(s);
        EXPECT_EQ(QEL_ComputePitch(s.get()), c.pitch) << c.bpp << " bpp, width " << c.w;
        EXPECT_EQ(s->pitch, c.pitch);
    }
}

TEST(ColorMapping, MapRgbSetsTheAlphaBitsMapRgbaPacksThem)
{
    FormatPtr f(QEL_NewPixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    EXPECT_EQ(QEL_MapRGB(f.get(), 0, 0, 0), 0xFF000000u);
    EXPECT_EQ(QEL_MapRGBA(f.get(), 0, 0, 0, 0), 0u);
    EXPECT_EQ(QEL_MapRGBA(f.get(), 0x12, 0x34, 0x56, 0x78), 0x78123456u);
    FormatPtr p565(QEL_NewPixelFormat(16, 0, 0, 0, 0));
    EXPECT_EQ(QEL_MapRGB(p565.get(), 255, 128, 64), (31u << 11) | (32u << 5) | 8u);
}

TEST(ColorMapping, GetRgbWidensComponents)
{
    FormatPtr f565(QEL_NewPixelFormat(16, 0, 0, 0, 0));
    uint8_t r, g, b, a;
    QEL_GetRGBA(0xFFFF, f565.get(), &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(a, 255);
    // The top bits are repeated below the value to fill 8 bits: 16 becomes (16 << 3) | (16 >> 2) =
    // 132, and the 6-bit 32 becomes (32 << 2) | (32 >> 4) = 130.
    QEL_GetRGB(0x8410, f565.get(), &r, &g, &b); // 16, 32, 16
    EXPECT_EQ(r, 132);
    EXPECT_EQ(g, 130);
    EXPECT_EQ(b, 132);

    // A 3-bit component reads back as 224 at its top value.
    FormatPtr f332(QEL_NewPixelFormat(9, 0x1C0, 0x38, 0x07, 0));
    QEL_GetRGB(0x1FF, f332.get(), &r, &g, &b);
    EXPECT_EQ(r, 224);
    EXPECT_EQ(b, 224);

    FormatPtr argb(QEL_NewPixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    QEL_GetRGBA(0x80FF0000u, argb.get(), &r, &g, &b, &a);
    EXPECT_EQ(a, 0x80);
}

TEST(ColorMapping, PalettisedLookupsUseTheNearestFirstColour)
{
    FormatPtr f(QEL_NewPixelFormat(8, 0, 0, 0, 0));
    QEL_Color *c = f->palette->colors;
    c[1] = {10, 10, 10, 0};
    c[2] = {30, 30, 30, 0};
    c[3] = {10, 10, 10, 0};
    // 20 is as far from 10 as from 30: the lower index wins.
    EXPECT_EQ(QEL_MapRGB(f.get(), 20, 20, 20), 1u);
    EXPECT_EQ(QEL_MapRGB(f.get(), 29, 29, 29), 2u);
    EXPECT_EQ(QEL_MapRGBA(f.get(), 0, 0, 0, 7), 0u);
    uint8_t r, g, b, a;
    QEL_GetRGBA(2, f.get(), &r, &g, &b, &a);
    EXPECT_EQ(r, 30);
    EXPECT_EQ(a, 255);
    QEL_Palette empty{0, nullptr};
    EXPECT_EQ(QEL_NearestColorIndex(&empty, 1, 2, 3), 0);
}

TEST(ColorTables, PaletteToPaletteIdentityComparesAllFourBytes)
{
    FormatPtr a(QEL_NewPixelFormat(8, 0, 0, 0, 0)), b(QEL_NewPixelFormat(8, 0, 0, 0, 0));
    for (int i = 0; i < 256; ++i)
        a->palette->colors[i] = b->palette->colors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    int identical = -1;
    // A null table together with identical set to 1 tells the caller to use the indexes as they
    // are.
    EXPECT_EQ(QEL_MapPaletteToPalette(a->palette, b->palette, &identical), nullptr);
    EXPECT_EQ(identical, 1);
    // Only the fourth byte differs now, which is enough to ask for a table, though index 7 still
    // maps to itself because its colour is the same.
    b->palette->colors[7].unused = 1;
    uint8_t *table = QEL_MapPaletteToPalette(a->palette, b->palette, &identical);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(identical, 0);
    EXPECT_EQ(table[7], 7);
    std::free(table);
}

TEST(ColorTables, TablesCoverEveryIndexOfTheDepth)
{
    FormatPtr src(QEL_NewPixelFormat(8, 0, 0, 0, 0));
    // The count shrinks to 3 while the array keeps its 256 entries, so writing entry 200 is valid.
    // The table must still cover 256 indexes, since an 8-bit pixel can hold any of them; those
    // past the count give 0.
    src->palette->ncolors = 3;
    src->palette->colors[0] = {255, 0, 0, 0};
    src->palette->colors[200] = {1, 2, 3, 0}; // beyond ncolors: must not be used
    FormatPtr dst(QEL_NewPixelFormat(32, 0, 0, 0, 0));
    uint8_t *table = QEL_MapPaletteToPixels(src.get(), dst.get());
    ASSERT_NE(table, nullptr);
    uint32_t v;
    std::memcpy(&v, table + 4 * 0, 4);
    EXPECT_EQ(v, 0xFF0000u);
    std::memcpy(&v, table + 4 * 255, 4);
    EXPECT_EQ(v, 0u);
    std::memcpy(&v, table + 4 * 200, 4);
    EXPECT_EQ(v, 0u);
    std::free(table);

    FormatPtr d24(QEL_NewPixelFormat(24, 0xFF, 0xFF00, 0xFF0000, 0));
    table = QEL_MapPaletteToPixels(src.get(), d24.get());
    EXPECT_EQ(table[0], 255); // red at byte 0 in this layout
    EXPECT_EQ(table[1], 0);
    std::free(table);
}

TEST(ColorTables, PixelsToAGridPaletteNeedNoTable)
{
    FormatPtr src(QEL_NewPixelFormat(32, 0, 0, 0, 0));
    FormatPtr grid(QEL_NewPixelFormat(8, 0, 0, 0, 0));
    QEL_FillDitherColors(grid->palette->colors, 8);
    int identical = 0;
    EXPECT_EQ(QEL_MapPixelsToPalette(src.get(), grid.get(), &identical), nullptr);
    EXPECT_EQ(identical, 1);
}

TEST(ColorMapping, GammaRampCorrectsEachComponent)
{
    // The ramp holds 256 entries for red, then green, then blue, and the high byte of an entry is
    // the result: red 10 reads (255 - 10) << 8 and becomes 245, while blue gives 0x80 = 128 for
    // any input. The 99 in the fourth byte must survive.
    uint16_t ramp[768];
    for (int i = 0; i < 256; ++i) {
        ramp[i] = static_cast<uint16_t>((255 - i) << 8);
        ramp[256 + i] = static_cast<uint16_t>(i << 8);
        ramp[512 + i] = 0x8000;
    }
    const QEL_Color in[1] = {{10, 20, 30, 0}};
    QEL_Color out[1] = {{0, 0, 0, 99}};
    QEL_GammaCorrectColors(ramp, in, out, 1);
    EXPECT_EQ(out[0].r, 245);
    EXPECT_EQ(out[0].g, 20);
    EXPECT_EQ(out[0].b, 128);
    EXPECT_EQ(out[0].unused, 99);
}

} // namespace

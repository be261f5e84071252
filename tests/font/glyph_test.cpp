/*
 * glyph_test.cpp - single glyphs against FreeType called directly with the
 * same load flags and render mode, the conversion of packed bitmap strikes,
 * glyph metrics, and what the cache keeps and rebuilds.
 */
#include "font/glyph_cache.h"
#include "krt_support.h"

#include FT_GLYPH_H
#include FT_STROKER_H

using namespace krt_test;

namespace {

using Glyphs = KrtTest;

const QEL_Color kWhite = Colour(255, 255, 255);
const QEL_Color kBlack = Colour(0, 0, 0);

// The coverage of a one-byte-per-pixel FreeType bitmap, or of a mono one
// spread to 0 and 1.
std::vector<uint8_t> Coverage(const FT_Bitmap &bitmap, int columns) {
    // The buffer starts as zeros and may be wider than the bitmap. Solid surfaces pass pitch * 8
    // as columns, so whatever lies right of bitmap.width stays 0. columns must be at least
    // bitmap.width, or the pixels of one row would run into the next.
    std::vector<uint8_t> out(static_cast<size_t>(bitmap.rows) * static_cast<size_t>(columns), 0);
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        // FreeType's pitch is signed, so the row number is made signed before the multiplication.
        // With an unsigned r a negative pitch would be converted to a huge positive one.
        const uint8_t *row = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
        for (unsigned c = 0; c < bitmap.width; ++c) {
            // Mono rows hold eight pixels to a byte with the leftmost in the highest bit. Column
            // 10 is read from byte 1, shifted right by 5.
            out[r * static_cast<size_t>(columns) + c] =
                bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c / 8] >> (7 - c % 8)) & 1 : row[c];
        }
    }
    return out;
}

// Reads the raw 8-bit palette indexes, not colours, and leaves out the padding that pitch adds to
// each row. The result therefore has the same layout as Coverage when columns equals s->w.
std::vector<uint8_t> SurfaceBytes(const QEL_Surface *s) {
    std::vector<uint8_t> out;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            out.push_back(Pixel8(s, x, y));
        }
    }
    return out;
}

// hinting doubles as an index into kLoadFlags, so it has to stay between 0 and 3.
struct OracleCase {
    const char *file;
    int point_size;
    int hinting;  // KRT_HINTING_*
    uint16_t ch;
};

// Indexed by the KRT_HINTING_* value, so the entries must keep the order of those constants.
// SettingsReadBackAsSet also compares the flags stored in the font with this table.
constexpr int kLoadFlags[] = {0, FT_LOAD_TARGET_LIGHT, FT_LOAD_TARGET_MONO, FT_LOAD_NO_HINTING};

// The cases use all four hinting modes, codes both below and above 255, and a collection file
// opened at its first face.
const OracleCase kOracleCases[] = {
    {"DejaVuSans.ttf", 16, KRT_HINTING_NORMAL, 'g'},      {"DejaVuSans.ttf", 16, KRT_HINTING_LIGHT, 'W'},
    {"DejaVuSans.ttf", 11, KRT_HINTING_MONO, '@'},        {"DejaVuSans.ttf", 23, KRT_HINTING_NONE, 0x416},
    {"DejaVuSans-Bold.ttf", 14, KRT_HINTING_NORMAL, 0x20AC}, {"DejaVuSansMono.ttf", 9, KRT_HINTING_NORMAL, 0xE9},
    {"DejaVuSans-Oblique.ttf", 30, KRT_HINTING_LIGHT, 'Q'},  {"krt-pair.ttc", 20, KRT_HINTING_NORMAL, 'A'},
};

TEST_F(Glyphs, ShadedAndSolidGlyphsMatchFreeTypeExactly) {
    for (const OracleCase &c : kOracleCases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.point_size) + " hinting " +
                     std::to_string(c.hinting) + " U+" + std::to_string(c.ch));
        FontPtr font = Open(c.file, c.point_size);
        ASSERT_TRUE(font) << Error();
        // Set before the first render, because the setting decides the load flags with which the
        // glyph is built. The oracle gets the same flags through kLoadFlags.
        KRT_SetFontHinting(font.get(), c.hinting);
        Oracle oracle(c.file, c.point_size);

        SurfacePtr shaded(KRT_RenderGlyph_Shaded(font.get(), c.ch, kWhite, kBlack));
        ASSERT_TRUE(shaded) << Error();
        // The reference points into the oracle's glyph slot, which the next Render overwrites. The
        // Shaded comparison is therefore finished before the mono image is made, and the gray
        // image is rendered a second time for Blended.
        const FT_Bitmap &gray = oracle.Render(c.ch, kLoadFlags[c.hinting], FT_RENDER_MODE_NORMAL);
        ASSERT_EQ(shaded->w, static_cast<int>(gray.width));
        ASSERT_EQ(shaded->h, static_cast<int>(gray.rows));
        EXPECT_EQ(SurfaceBytes(shaded.get()), Coverage(gray, shaded->w));

        SurfacePtr solid(KRT_RenderGlyph_Solid(font.get(), c.ch, kWhite));
        ASSERT_TRUE(solid) << Error();
        const FT_Bitmap &mono = oracle.Render(c.ch, kLoadFlags[c.hinting], FT_RENDER_MODE_MONO);
        // A Solid glyph's surface is as wide as the bitmap's rows are long.
        ASSERT_EQ(solid->w, mono.pitch * 8);
        ASSERT_EQ(solid->h, static_cast<int>(mono.rows));
        // Columns between the bitmap's width and the end of its padded row must be 0 in the
        // surface, since Coverage leaves them 0.
        EXPECT_EQ(SurfaceBytes(solid.get()), Coverage(mono, solid->w));

        SurfacePtr blended(KRT_RenderGlyph_Blended(font.get(), c.ch, Colour(10, 20, 30)));
        ASSERT_TRUE(blended) << Error();
        const FT_Bitmap &again = oracle.Render(c.ch, kLoadFlags[c.hinting], FT_RENDER_MODE_NORMAL);
        const std::vector<uint8_t> expected = Coverage(again, blended->w);
        for (int y = 0; y < blended->h; ++y) {
            for (int x = 0; x < blended->w; ++x) {
                // Coverage goes into the top byte and 10, 20, 30 become 0x0A, 0x14, 0x1E below it,
                // so a pixel without ink is 0x000A141E and not 0. Widening to uint32_t first keeps
                // coverages of 128 and more from being shifted into the sign bit of an int.
                ASSERT_EQ(Pixel32(blended.get(), x, y), uint32_t{expected[y * blended->w + x]} << 24 | 0x0A141E);
            }
        }
    }
}

// Builds the expected image step by step with FreeType's own stroker: load the outline, stroke it,
// then turn it into a bitmap. Each pairing of width and character gets a fresh font, so no cached
// glyph carries over.
TEST_F(Glyphs, OutlinesMatchFreeTypesStroker) {
    for (int outline = 1; outline <= 3; ++outline) {
        for (uint16_t ch : {uint16_t{'O'}, uint16_t{'k'}, uint16_t{0x3A9}}) {
            SCOPED_TRACE(std::to_string(outline) + " U+" + std::to_string(ch));
            FontPtr font = Open("DejaVuSans.ttf", 18);
            ASSERT_TRUE(font) << Error();
            KRT_SetFontOutline(font.get(), outline);
            SurfacePtr shaded(KRT_RenderGlyph_Shaded(font.get(), ch, kWhite, kBlack));
            ASSERT_TRUE(shaded) << Error();

            Oracle oracle("DejaVuSans.ttf", 18);
            ASSERT_EQ(FT_Load_Glyph(oracle.face(), oracle.Index(ch), 0), 0);
            FT_Glyph glyph;
            ASSERT_EQ(FT_Get_Glyph(oracle.face()->glyph, &glyph), 0);
            FT_Stroker stroker;
            ASSERT_EQ(FT_Stroker_New(oracle.face()->glyph->library, &stroker), 0);
            // The radius is in 1/64 pixel, so an outline of 2 is passed as 128 and grows the shape
            // by 2 pixels on every side.
            FT_Stroker_Set(stroker, outline * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            // The last argument makes FreeType destroy the glyph it is given and put the stroked
            // one in its place. The bitmap conversion below does the same, so a single
            // FT_Done_Glyph at the end is enough.
            ASSERT_EQ(FT_Glyph_Stroke(&glyph, stroker, 1), 0);
            FT_Stroker_Done(stroker);
            ASSERT_EQ(FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1), 0);
            // The cast is valid only after the conversion to a bitmap. The bitmap belongs to
            // glyph, so every comparison has to come before FT_Done_Glyph.
            const FT_Bitmap &stroked = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
            EXPECT_EQ(shaded->w, static_cast<int>(stroked.width));
            EXPECT_EQ(shaded->h, static_cast<int>(stroked.rows));
            // Coverage would write outside its buffer if the surface were narrower than the
            // stroked bitmap, so the pixels are compared only when the widths agree. The size
            // checks are EXPECTs, which let the test go on and release the glyph.
            if (shaded->w == static_cast<int>(stroked.width)) {
                EXPECT_EQ(SurfaceBytes(shaded.get()), Coverage(stroked, shaded->w));
            }
            FT_Done_Glyph(glyph);
        }
    }
}

TEST_F(Glyphs, MissingCharacterIsGlyphZero) {
    FontPtr font = Open("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font) << Error();
    SurfacePtr missing(KRT_RenderGlyph_Shaded(font.get(), 0x0FFF, kWhite, kBlack));
    ASSERT_TRUE(missing) << Error();
    // A character that the face lacks is no error: it resolves to index 0 and renders that glyph's
    // image.
    EXPECT_EQ(font->current->index, 0u);
    Oracle oracle("DejaVuSans.ttf", 16);
    // Index 0 is loaded directly, without a character lookup, so the expected image does not
    // depend on how the oracle maps 0x0FFF.
    ASSERT_EQ(FT_Load_Glyph(oracle.face(), 0, 0), 0);
    ASSERT_EQ(FT_Render_Glyph(oracle.face()->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap &notdef = oracle.face()->glyph->bitmap;
    ASSERT_EQ(missing->w, static_cast<int>(notdef.width));
    EXPECT_EQ(SurfaceBytes(missing.get()), Coverage(notdef, missing->w));
}

// The bitmap face's "A" has level (r * 8 + c) mod 2^depth at row r, column c
// in every strike; depths 1, 2, 4 and 8 bits.
TEST_F(Glyphs, PackedStrikesSpreadToFullRangeCoverage) {
    const int depths[] = {1, 2, 4, 8};
    for (int strike = 0; strike < 4; ++strike) {
        const int depth = depths[strike];
        // The highest level a pixel can hold: 1, 3, 15 and 255 for the four depths.
        const int top = (1 << depth) - 1;
        SCOPED_TRACE(depth);
        // For this bitmap face the second argument picks a strike and is not a point size.
        FontPtr font = Open("krt-bitmap.ttf", strike);
        ASSERT_TRUE(font) << Error();
        SurfacePtr shaded(KRT_RenderGlyph_Shaded(font.get(), 'A', kWhite, kBlack));
        SurfacePtr solid(KRT_RenderGlyph_Solid(font.get(), 'A', kWhite));
        ASSERT_TRUE(shaded && solid) << Error();
        ASSERT_EQ(shaded->w, 8);
        ASSERT_EQ(shaded->h, KRT_FontHeight(font.get()));
        for (int y = 0; y < shaded->h; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int level = (y * 8 + x) % (top + 1);
                // Level 0 is kept apart because the formula would give -1. At 2 bits, level 1
                // gives 256 / 3 - 1 = 84 and level 3 gives 255. At 8 bits the level is used as it
                // stands, since the formula would turn level 1 into 0.
                int coverage = level == 0 ? 0 : depth == 1 ? 255 : depth == 8 ? level : level * 256 / top - 1;
                ASSERT_EQ(Pixel8(shaded.get(), x, y), coverage) << x << "," << y;
                // Solid needs strictly more than half of the top level. At 4 bits, level 7 gives
                // 14 > 15 and stays blank, while level 8 gives 16 > 15 and becomes ink.
                ASSERT_EQ(Pixel8(solid.get(), x, y), level * 2 > top ? 1 : 0) << x << "," << y;
            }
        }
    }
    // The three levels of 2 bits, and 4 bits' first and last.
    FontPtr two = Open("krt-bitmap.ttf", 1);
    SurfacePtr ramp(KRT_RenderGlyph_Shaded(two.get(), 'A', kWhite, kBlack));
    ASSERT_TRUE(ramp);
    EXPECT_EQ(Pixel8(ramp.get(), 1, 0), 84);
    EXPECT_EQ(Pixel8(ramp.get(), 2, 0), 169);
    EXPECT_EQ(Pixel8(ramp.get(), 3, 0), 255);
    FontPtr four = Open("krt-bitmap.ttf", 2);
    SurfacePtr ramp4(KRT_RenderGlyph_Shaded(four.get(), 'A', kWhite, kBlack));
    ASSERT_TRUE(ramp4);
    // At 4 bits, column 1 of row 0 has level 1, so 256 / 15 - 1 = 16. Column 7 of row 1 has level
    // 15, which reaches 255.
    EXPECT_EQ(Pixel8(ramp4.get(), 1, 0), 16);
    EXPECT_EQ(Pixel8(ramp4.get(), 7, 1), 255);
}

TEST_F(Glyphs, MetricsFollowFreeTypesAndBoldWidensThem) {
    FontPtr font = Open("DejaVuSans.ttf", 20);
    ASSERT_TRUE(font) << Error();
    Oracle oracle("DejaVuSans.ttf", 20);
    for (uint16_t ch : {uint16_t{'j'}, uint16_t{'T'}, uint16_t{0x301}, uint16_t{0x416}}) {
        SCOPED_TRACE(ch);
        // The previous round left the font bold, so the style is reset before the plain metrics
        // are taken.
        KRT_SetFontStyle(font.get(), KRT_STYLE_NORMAL);
        int minx, maxx, miny, maxy, advance;
        ASSERT_EQ(KRT_GlyphMetrics(font.get(), ch, &minx, &maxx, &miny, &maxy, &advance), 0);
        ASSERT_EQ(FT_Load_Glyph(oracle.face(), oracle.Index(ch), 0), 0);
        const FT_Glyph_Metrics &m = oracle.face()->glyph->metrics;
        // FreeType's metrics are in 1/64 pixel, and the shift rounds towards minus infinity for
        // negative bearings too: -70 becomes -2.
        EXPECT_EQ(minx, m.horiBearingX >> 6);
        EXPECT_EQ(maxy, m.horiBearingY >> 6);
        // The width is rounded up by itself and added to the already rounded minx, so 65/64 of a
        // pixel counts as 2 columns. The height is treated the same way, downwards from maxy.
        EXPECT_EQ(maxx, minx + ((m.width + 63) >> 6));
        EXPECT_EQ(miny, maxy - ((m.height + 63) >> 6));
        EXPECT_EQ(advance, (m.horiAdvance + 63) >> 6);
        // yoffset is the row, counted from the top of the line, where the image starts.
        // KRT_GlyphMetrics leaves current on the glyph just measured, so this is read before the
        // next lookup.
        EXPECT_EQ(font->current->yoffset, KRT_FontAscent(font.get()) - maxy);

        KRT_SetFontStyle(font.get(), KRT_BOLD);
        int bold_maxx, bold_advance;
        // Results that the caller does not want may be passed as null.
        ASSERT_EQ(KRT_GlyphMetrics(font.get(), ch, nullptr, &bold_maxx, nullptr, nullptr, &bold_advance), 0);
        EXPECT_EQ(bold_maxx, maxx + 2);  // 20 px per em / 10
        EXPECT_EQ(bold_advance, advance + 2);
    }
    // A face that is bold itself is not widened.
    FontPtr bold_face = Open("DejaVuSans-Bold.ttf", 20);
    int plain_advance, styled_advance;
    ASSERT_EQ(KRT_GlyphMetrics(bold_face.get(), 'T', nullptr, nullptr, nullptr, nullptr, &plain_advance), 0);
    KRT_SetFontStyle(bold_face.get(), KRT_BOLD);
    ASSERT_EQ(KRT_GlyphMetrics(bold_face.get(), 'T', nullptr, nullptr, nullptr, nullptr, &styled_advance), 0);
    EXPECT_EQ(styled_advance, plain_advance);
}

TEST_F(Glyphs, CacheKeepsLowCodesAndSharesOneEntryAboveThem) {
    FontPtr font = Open("DejaVuSans.ttf", 12);
    ASSERT_TRUE(font) << Error();
    // The tests see 0x12 fill pixmap, 0x11 fill bitmap and 0x10 leave pixmap null. stored records
    // what an entry was built with, and 0 marks an empty one.
    ASSERT_EQ(KRT_GetCachedGlyph(font.get(), 'A', 0x12), 0);
    const uint8_t *a_pixels = font->cache[uint8_t{'A'}].pixmap.buffer;
    // Asking for another character moves current away, so the next request for 'A' has to find its
    // entry again.
    ASSERT_EQ(KRT_GetCachedGlyph(font.get(), 'B', 0x12), 0);
    ASSERT_EQ(KRT_GetCachedGlyph(font.get(), 'A', 0x12), 0);
    EXPECT_EQ(font->current, &font->cache[uint8_t{'A'}]);
    EXPECT_EQ(font->cache[uint8_t{'A'}].pixmap.buffer, a_pixels);  // not rebuilt
    EXPECT_EQ(font->cache[uint8_t{'A'}].stored, 0x12);

    ASSERT_EQ(KRT_GetCachedGlyph(font.get(), 300, 0x12), 0);
    EXPECT_EQ(font->current, &font->scratch);
    EXPECT_EQ(font->scratch.character, 300);
    // A different character with a smaller request: anything left over from 300 would show as a
    // stored value of 0x12 or a pixmap that is not null.
    ASSERT_EQ(KRT_GetCachedGlyph(font.get(), 301, 0x10), 0);
    EXPECT_EQ(font->scratch.character, 301);
    EXPECT_EQ(font->scratch.stored, 0x10);  // emptied, then built anew
    EXPECT_EQ(font->scratch.pixmap.buffer, nullptr);
    EXPECT_EQ(font->cache[uint8_t{'A'}].stored, 0x12);

    // Code 0 has an entry like any other; settings that change shapes empty all.
    ASSERT_EQ(KRT_GetCachedGlyph(font.get(), 0, 0x11), 0);
    EXPECT_EQ(font->cache[0].stored, 0x11);
    // Lines and kerning do not alter the glyph images, so these two settings leave the cache
    // filled.
    KRT_SetFontStyle(font.get(), KRT_UNDERLINE | KRT_STRIKETHROUGH);
    KRT_SetFontKerning(font.get(), 0);
    EXPECT_EQ(font->cache[uint8_t{'A'}].stored, 0x12);
    // Italic changes the shapes, so this call empties the low entries and the scratch entry alike.
    KRT_SetFontStyle(font.get(), KRT_UNDERLINE | KRT_ITALIC);
    EXPECT_EQ(font->cache[uint8_t{'A'}].stored, 0);
    EXPECT_EQ(font->cache[uint8_t{'A'}].pixmap.buffer, nullptr);
    EXPECT_EQ(font->cache[0].stored, 0);
    EXPECT_EQ(font->scratch.stored, 0);
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and the list could not be deduced.
    for (auto setter : {+[](KRT_Font *f) { KRT_SetFontOutline(f, 0); },
                        +[](KRT_Font *f) { KRT_SetFontHinting(f, KRT_HINTING_NORMAL); }}) {
        // Filled again for each setter, since otherwise stored would already be 0 and the check
        // would prove nothing.
        ASSERT_EQ(KRT_GetCachedGlyph(font.get(), 'A', 0x10), 0);
        setter(font.get());  // even to the value it already had
        EXPECT_EQ(font->cache[uint8_t{'A'}].stored, 0);
    }
}

TEST_F(Glyphs, SettingsReadBackAsSet) {
    FontPtr font = Open("DejaVuSans-Bold.ttf", 12);
    ASSERT_TRUE(font) << Error();
    KRT_SetFontStyle(font.get(), KRT_STYLE_NORMAL);
    EXPECT_EQ(KRT_GetFontStyle(font.get()), KRT_BOLD);  // the face's own bold stays
    KRT_SetFontStyle(font.get(), KRT_ITALIC | KRT_STRIKETHROUGH);
    EXPECT_EQ(KRT_GetFontStyle(font.get()), KRT_BOLD | KRT_ITALIC | KRT_STRIKETHROUGH);
    // Each pair is the value set and the value read back. Values outside 0 to 3, such as 7 and -1,
    // fall back to 0.
    const int hinting[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {-1, 0}};
    for (const auto &h : hinting) {
        KRT_SetFontHinting(font.get(), h[0]);
        EXPECT_EQ(KRT_GetFontHinting(font.get()), h[1]) << h[0];
        EXPECT_EQ(font->hinting, kLoadFlags[h[1]]);
    }
    KRT_SetFontOutline(font.get(), 3);
    EXPECT_EQ(KRT_GetFontOutline(font.get()), 3);
    KRT_SetFontKerning(font.get(), 0);
    EXPECT_EQ(KRT_GetFontKerning(font.get()), 0);
}

TEST_F(Glyphs, GlyphMetricsOfAnUnloadableGlyphFail) {
    // The bitmap face has no image for glyph indexes past its strikes' range;
    // a face whose glyph data is gone fails to load.
    FontPtr font = Open("krt-bitmap.ttf", 0);
    ASSERT_TRUE(font);
    // The index is planted in an entry that is still empty. The test relies on the library using
    // this index rather than looking 'B' up again, so that loading fails.
    font->cache[uint8_t{'B'}].index = 4000;  // beyond the face's glyphs
    EXPECT_EQ(KRT_GlyphMetrics(font.get(), 'B', nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(Error(), "Couldn't find glyph");
    // A failed load leaves the entry marked as empty, so a glyph that was never built is not taken
    // for a finished one.
    EXPECT_EQ(font->cache[uint8_t{'B'}].stored, 0);
}

}  // namespace

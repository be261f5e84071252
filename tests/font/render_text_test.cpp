/*
 * render_text_test.cpp - the structure of each render quality, glyphs placed
 * at their pen positions and clipped to the surface, underline and
 * strikethrough rows, bold and italic emulation beside the faces' own styles,
 * byte-order marks, and texts that render to nothing.
 */
#include "font/glyph_cache.h"
#include "font/style_lines.h"
#include "krt_support.h"

using namespace krt_test;

namespace {

using RenderText = KrtTest;

const QEL_Color kWhite = Colour(255, 255, 255);
const QEL_Color kBlack = Colour(0, 0, 0);

// A UTF-8 text composed by hand from the library's own glyph images, placed at
// the pen positions that the glyph metrics give and clipped to w columns.
std::vector<uint8_t> Compose(KRT_Font *font, const std::vector<uint16_t> &text, int w, int h) {
    // Starts as blank coverage. The size is computed in size_t so that large surfaces do not
    // overflow an int.
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
    int x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int minx, maxx, advance;
        EXPECT_EQ(KRT_GlyphMetrics(font, text[i], &minx, &maxx, nullptr, nullptr, &advance), 0);
        // Makes font->current the entry with its pixmap filled. The reference below is good only
        // until the next lookup, because codes above 255 share one entry.
        EXPECT_EQ(KRT_GetCachedGlyph(font, text[i], 0x12), 0);
        const KRT_GlyphEntry &glyph = *font->current;
        // Only the first character moves the pen for its left overhang: with minx -2 the pen
        // starts at 2, so the image begins at column 0. Later characters are not moved, and their
        // columns can become negative.
        if (i == 0 && minx < 0) {
            x -= minx;
        }
        // The image may be wider than the metric box, and columns beyond maxx - minx are not
        // drawn.
        const int width = std::min(static_cast<int>(glyph.pixmap.width), maxx - minx);
        for (unsigned r = 0; r < glyph.pixmap.rows; ++r) {
            const int y = static_cast<int>(r) + glyph.yoffset;
            for (int c = 0; c < width; ++c) {
                const int column = x + minx + c;
                // The column needs its own check because a negative one can still give a valid
                // index: with w 10, row 3 and column -1 give 29, the last pixel of row 2.
                if (y >= 0 && y < h && column >= 0 && column < w) {
                    // Overlapping glyphs are joined with OR, so the blank pixels of an accent do
                    // not erase the letter beneath it.
                    out[static_cast<size_t>(y) * w + column] |= glyph.pixmap.buffer[r * glyph.pixmap.pitch + c];
                }
            }
        }
        x += advance;
    }
    return out;
}

// Gives the palette indexes row by row without the padding of pitch, in the layout that Compose
// returns.
std::vector<uint8_t> Bytes(const QEL_Surface *s) {
    std::vector<uint8_t> out;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            out.push_back(Pixel8(s, x, y));
        }
    }
    return out;
}

TEST_F(RenderText, GlyphsSitAtTheirPenPositionsClippedToTheSurface) {
    FontPtr font = Open("DejaVuSans.ttf", 20);
    ASSERT_TRUE(font) << Error();
    // Compose moves the pen by the advance alone, so kerning has to be off for the positions to
    // agree.
    KRT_SetFontKerning(font.get(), 0);
    // Both members must spell the same text: utf8 goes to the library and units to Compose.
    struct Case {
        const char *utf8;
        std::vector<uint16_t> units;
    };
    // "i" then a combining acute: the accent reaches left past the surface's
    // first column and must be cut there, not written into the row above.
    // "j" reaches left of its pen: as the first character it starts at column 0.
    const Case cases[] = {
        {"i\xCC\x81", {'i', 0x301}},
        {"\xCC\x81i\xCC\x81", {0x301, 'i', 0x301}},
        {"jij", {'j', 'i', 'j'}},
        {"Hello", {'H', 'e', 'l', 'l', 'o'}},
    };
    // Checks the font's numbers before the cases run. If the accent did not reach past column 0
    // after an "i", clipping would never happen and the first case would test nothing.
    int accent_minx = 0;
    int i_advance = 0;
    ASSERT_EQ(KRT_GlyphMetrics(font.get(), 0x301, &accent_minx, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(KRT_GlyphMetrics(font.get(), 'i', nullptr, nullptr, nullptr, nullptr, &i_advance), 0);
    ASSERT_LT(i_advance + accent_minx, 0) << "the accent must reach past the first column";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        SurfacePtr shaded(KRT_RenderUTF8_Shaded(font.get(), c.utf8, kWhite, kBlack));
        ASSERT_TRUE(shaded) << Error();
        EXPECT_EQ(Bytes(shaded.get()), Compose(font.get(), c.units, shaded->w, shaded->h));

        SurfacePtr blended(KRT_RenderUTF8_Blended(font.get(), c.utf8, kWhite));
        ASSERT_TRUE(blended) << Error();
        const std::vector<uint8_t> expected = Compose(font.get(), c.units, blended->w, blended->h);
        for (int y = 0; y < blended->h; ++y) {
            for (int x = 0; x < blended->w; ++x) {
                // Only the alpha byte is compared, because Blended keeps its coverage there.
                ASSERT_EQ(Pixel32(blended.get(), x, y) >> 24, expected[static_cast<size_t>(y) * blended->w + x]);
            }
        }
    }
}

TEST_F(RenderText, SolidIsTwoColoursWithTheBackgroundKeyedOut) {
    FontPtr font = Open("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font) << Error();
    SurfacePtr s(KRT_RenderText_Solid(font.get(), "Solid", Colour(200, 30, 0)));
    ASSERT_TRUE(s) << Error();
    ASSERT_EQ(s->format->BitsPerPixel, 8);
    const QEL_Color *palette = s->format->palette->colors;
    // Index 0 holds the inverse of the text colour: 255 - 200 = 55, 255 - 30 = 225 and 255 - 0 =
    // 255. Index 1 holds the text colour itself.
    EXPECT_EQ(palette[0].r, 55);
    EXPECT_EQ(palette[0].g, 225);
    EXPECT_EQ(palette[0].b, 255);
    EXPECT_EQ(palette[1].r, 200);
    EXPECT_EQ(palette[1].g, 30);
    EXPECT_EQ(palette[1].b, 0);
    // Index 0 is the colour key, so a blit leaves out the background and its inverse colour is not
    // drawn.
    EXPECT_TRUE(s->flags & QEL_SURFACE_COLORKEY);
    EXPECT_EQ(s->format->colorkey, 0u);
    int ink = 0;
    for (uint8_t p : Bytes(s.get())) {
        // The palette has two meaningful entries, so each index must be 0 or 1. This also lets the
        // sum count the inked pixels.
        ASSERT_LE(p, 1);
        ink += p;
    }
    // A blank surface would pass the loop above, so some ink is demanded as well.
    EXPECT_GT(ink, 20);
    // The mono images of the glyphs, placed as the Shaded ones are.
    int w, h;
    ASSERT_EQ(KRT_SizeText(font.get(), "Solid", &w, &h), 0);
    EXPECT_EQ(s->w, w);
    EXPECT_EQ(s->h, h);
    // Unlike a packed FreeType bitmap, the cached mono image has one byte per pixel, 0 or 1, and
    // can be compared with the surface directly.
    ASSERT_EQ(KRT_GetCachedGlyph(font.get(), 'S', 0x11), 0);
    const KRT_GlyphEntry &glyph = *font->current;
    for (unsigned r = 0; r < glyph.bitmap.rows; ++r) {
        for (int c = 0; c < glyph.maxx - glyph.minx; ++c) {
            // 'S' is the first character, so its pen is at column 0 and its image starts at minx.
            // This would not hold for a first glyph with a negative minx, which moves the pen.
            ASSERT_EQ(Pixel8(s.get(), glyph.minx + c, static_cast<int>(r) + glyph.yoffset),
                      glyph.bitmap.buffer[r * glyph.bitmap.pitch + c]);
        }
    }
}

TEST_F(RenderText, ShadedRampsFromBackgroundToForeground) {
    FontPtr font = Open("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font) << Error();
    SurfacePtr s(KRT_RenderText_Shaded(font.get(), "Ramp", Colour(255, 0, 0), Colour(0, 0, 255)));
    ASSERT_TRUE(s) << Error();
    ASSERT_EQ(s->format->BitsPerPixel, 8);
    const QEL_Color *palette = s->format->palette->colors;
    EXPECT_EQ(palette[0].r, 0);
    EXPECT_EQ(palette[0].b, 255);
    EXPECT_EQ(palette[255].r, 255);
    EXPECT_EQ(palette[255].b, 0);
    // Each channel is interpolated by index / 255. At 128, red goes from 0 up to 128 and blue from
    // 255 down to 255 - 128 = 127.
    EXPECT_EQ(palette[128].r, 128);
    EXPECT_EQ(palette[128].g, 0);
    EXPECT_EQ(palette[128].b, 127);
    // Without a colour key the background colour is drawn as well, in contrast to Solid.
    EXPECT_FALSE(s->flags & QEL_SURFACE_COLORKEY);
}

TEST_F(RenderText, BlendedIsTheForegroundEverywhereWithCoverageInAlpha) {
    FontPtr font = Open("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font) << Error();
    KRT_SetFontStyle(font.get(), KRT_UNDERLINE);
    SurfacePtr s(KRT_RenderText_Blended(font.get(), "Alpha", Colour(0x12, 0x34, 0x56)));
    ASSERT_TRUE(s) << Error();
    ASSERT_EQ(s->format->BitsPerPixel, 32);
    EXPECT_EQ(s->format->Amask, 0xFF000000u);
    EXPECT_EQ(s->format->Rmask, 0x00FF0000u);
    EXPECT_EQ(s->format->Gmask, 0x0000FF00u);
    EXPECT_EQ(s->format->Bmask, 0x000000FFu);
    // The first row of the underline, counted from the top of the surface. An ascent of 15 and an
    // offset of -2 would give row 16.
    const int underline = KRT_FontAscent(font.get()) - font->underline_offset - 1;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            const uint32_t p = Pixel32(s.get(), x, y);
            // The colour is present even where alpha is 0, so only the top byte tells ink from
            // blank.
            ASSERT_EQ(p & 0xFFFFFF, 0x123456u);
            if (y == underline) {
                // The underline is fully opaque over the whole width of the surface, including the
                // gaps between letters.
                ASSERT_EQ(p >> 24, 255u);
            }
        }
    }
    EXPECT_EQ(Pixel32(s.get(), 0, 0), 0x00123456u);  // outside every glyph
}

TEST_F(RenderText, UnderlineAndStrikethroughFillTheirRowsInEveryQuality) {
    FontPtr font = Open("DejaVuSans.ttf", 48);  // a 2-pixel underline
    ASSERT_TRUE(font) << Error();
    const int height = KRT_FontHeight(font.get());
    const int underline = KRT_FontAscent(font.get()) - font->underline_offset - 1;
    // The row counts below are built on this thickness, so the test stops here if the font gives
    // another one.
    ASSERT_EQ(font->underline_thickness, 2);
    for (int outline : {0, 2}) {
        KRT_SetFontOutline(font.get(), outline);
        // An outline adds its width above and below: 2 rows become 2 + 2 * 2 = 6 with an outline
        // of 2. The first row of each line stays where it was.
        const int thickness = 2 + 2 * outline;
        for (int style : {KRT_UNDERLINE, KRT_STRIKETHROUGH, KRT_UNDERLINE | KRT_STRIKETHROUGH}) {
            SCOPED_TRACE(std::to_string(outline) + " " + std::to_string(style));
            KRT_SetFontStyle(font.get(), style);
            // The underline starts at its own row and the strikethrough at half the font height.
            // With both styles set, a row counts if it lies on either line.
            auto on_line = [&](int y) {
                bool under = (style & KRT_UNDERLINE) && y >= underline && y < underline + thickness;
                bool strike = (style & KRT_STRIKETHROUGH) && y >= height / 2 && y < height / 2 + thickness;
                return under || strike;
            };
            // A space has no ink: every pixel is either on a line or blank.
            SurfacePtr solid(KRT_RenderText_Solid(font.get(), "  ", kWhite));
            SurfacePtr shaded(KRT_RenderText_Shaded(font.get(), "  ", kWhite, kBlack));
            SurfacePtr blended(KRT_RenderText_Blended(font.get(), "  ", kWhite));
            ASSERT_TRUE(solid && shaded && blended) << Error();
            // The pixel loop ends at the surface's height and could not notice an underline cut
            // off at the bottom, so the height is checked separately.
            EXPECT_GE(solid->h, KRT_UnderlineLowestRow(font.get()));
            for (int y = 0; y < solid->h; ++y) {
                for (int x = 0; x < solid->w; ++x) {
                    ASSERT_EQ(Pixel8(solid.get(), x, y), on_line(y) ? 1 : 0) << x << "," << y;
                    ASSERT_EQ(Pixel8(shaded.get(), x, y), on_line(y) ? 255 : 0) << x << "," << y;
                    // A blank Blended pixel is still white with alpha 0, hence 0x00FFFFFF rather
                    // than 0.
                    ASSERT_EQ(Pixel32(blended.get(), x, y), on_line(y) ? 0xFFFFFFFFu : 0x00FFFFFFu);
                }
            }
        }
    }
}

TEST_F(RenderText, SingleGlyphsCarryTheLinesToo) {
    FontPtr font = Open("DejaVuSans.ttf", 30);
    ASSERT_TRUE(font) << Error();
    KRT_SetFontStyle(font.get(), KRT_STRIKETHROUGH);
    SurfacePtr glyph(KRT_RenderGlyph_Shaded(font.get(), 'H', kWhite, kBlack));
    ASSERT_TRUE(glyph) << Error();
    // The line lies at half the font's height, not half the glyph's. A single glyph's surface can
    // be shorter than the font, so the row is checked against glyph->h before any pixel is read.
    const int row = KRT_FontHeight(font.get()) / 2;
    ASSERT_LT(row, glyph->h);
    for (int x = 0; x < glyph->w; ++x) {
        EXPECT_EQ(Pixel8(glyph.get(), x, row), 255);
    }
    // A space's image is empty: an empty surface, and nothing to paint.
    SurfacePtr space(KRT_RenderGlyph_Blended(font.get(), ' ', kWhite));
    ASSERT_TRUE(space) << Error();
    // An image without rows still gives a surface and not null, so callers must expect a height of
    // 0.
    EXPECT_EQ(space->h, 0);
}

// Columns with ink, counted over all rows, and the mean column of the ink in
// the top and bottom quarters of the surface.
struct Ink {
    long total = 0;
    double top_mean = 0;
    double bottom_mean = 0;
};

// Sums the coverage and finds where the ink lies near the top and the bottom. Expects an 8-bit
// surface whose indexes are coverage, as Shaded makes them.
Ink Measure(const QEL_Surface *s) {
    Ink ink;
    long top_weight = 0, bottom_weight = 0;
    double top_sum = 0, bottom_sum = 0;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            const int a = Pixel8(s, x, y);
            ink.total += a;
            // With 40 rows the top quarter is rows 0 to 9 and the bottom one rows 30 to 39. The
            // rows between count only towards total.
            if (y < s->h / 4) {
                top_weight += a;
                // Columns are weighted by coverage, so a half-covered edge pixel counts about
                // half. Equal ink at columns 4 and 6 gives a mean of 5.
                top_sum += static_cast<double>(a) * x;
            } else if (y >= s->h * 3 / 4) {
                bottom_weight += a;
                bottom_sum += static_cast<double>(a) * x;
            }
        }
    }
    // A quarter without ink reports column 0 instead of dividing by zero.
    ink.top_mean = top_weight ? top_sum / top_weight : 0;
    ink.bottom_mean = bottom_weight ? bottom_sum / bottom_weight : 0;
    return ink;
}

TEST_F(RenderText, EmulatedStylesResembleTheFacesOwn) {
    const char *text = "llll";  // straight stems from the top to the baseline
    FontPtr regular = Open("DejaVuSans.ttf", 40);
    FontPtr bold = Open("DejaVuSans-Bold.ttf", 40);
    FontPtr oblique = Open("DejaVuSans-Oblique.ttf", 40);
    ASSERT_TRUE(regular && bold && oblique) << Error();
    // The plain image has to be made before the style calls below, because the same font is used
    // again for the emulated bold and italic.
    SurfacePtr plain(KRT_RenderText_Shaded(regular.get(), text, kWhite, kBlack));
    SurfacePtr real_bold(KRT_RenderText_Shaded(bold.get(), text, kWhite, kBlack));
    SurfacePtr real_oblique(KRT_RenderText_Shaded(oblique.get(), text, kWhite, kBlack));

    KRT_SetFontStyle(regular.get(), KRT_BOLD);
    SurfacePtr fake_bold(KRT_RenderText_Shaded(regular.get(), text, kWhite, kBlack));
    // This replaces the bold style instead of adding to it, so the image is italic only.
    KRT_SetFontStyle(regular.get(), KRT_ITALIC);
    SurfacePtr fake_italic(KRT_RenderText_Shaded(regular.get(), text, kWhite, kBlack));
    ASSERT_TRUE(plain && real_bold && real_oblique && fake_bold && fake_italic) << Error();

    // Emboldening thickens every stem by 4 columns (40 px / 10): more ink,
    // as the bold face has, and nowhere near double.
    const Ink p = Measure(plain.get()), b = Measure(fake_bold.get()), rb = Measure(real_bold.get());
    // The comparison is in integers and leaves much room: with a plain total of 1000, the emulated
    // bold must lie between 1501 and 3999.
    EXPECT_GT(b.total, p.total * 3 / 2);
    EXPECT_GT(rb.total, p.total * 3 / 2);
    EXPECT_LT(b.total, p.total * 4);
    // The shear leans the tops right by about as much as the oblique face.
    const Ink i = Measure(fake_italic.get()), ro = Measure(real_oblique.get());
    // A positive difference means that the tops lie to the right of the bottoms, and its size is
    // the lean in columns.
    const double fake_lean = i.top_mean - i.bottom_mean;
    const double real_lean = ro.top_mean - ro.bottom_mean;
    // Upright stems must measure as nearly no lean, within half a column, so that the lean found
    // in the italic image comes from the shear.
    EXPECT_NEAR(p.top_mean - p.bottom_mean, 0.0, 0.5);
    EXPECT_GT(fake_lean, 3.0);
    EXPECT_NEAR(fake_lean, real_lean, 2.5);

    // Styles the face has itself are not applied again.
    KRT_SetFontStyle(bold.get(), KRT_BOLD);
    KRT_SetFontStyle(oblique.get(), KRT_ITALIC);
    SurfacePtr bold_again(KRT_RenderText_Shaded(bold.get(), text, kWhite, kBlack));
    SurfacePtr oblique_again(KRT_RenderText_Shaded(oblique.get(), text, kWhite, kBlack));
    // Asking a bold face for bold, or an oblique face for italic, must change not a single pixel.
    EXPECT_EQ(Bytes(bold_again.get()), Bytes(real_bold.get()));
    EXPECT_EQ(Bytes(oblique_again.get()), Bytes(real_oblique.get()));
}

TEST_F(RenderText, ByteOrderMarksAndTheDefault) {
    FontPtr font = Open("DejaVuSans.ttf", 14);
    ASSERT_TRUE(font) << Error();
    SurfacePtr reference(KRT_RenderText_Shaded(font.get(), "AB\xC9", kWhite, kBlack));
    ASSERT_TRUE(reference) << Error();
    // The two bytes of every unit are exchanged: 'A' is 0x4100 instead of 0x0041, and 0xC9 becomes
    // 0xC900. No mark is present, so the library's default order has to say how to read it.
    const uint16_t swapped[] = {0x4100, 0x4200, 0xC900, 0};
    // The first unit is in normal order. 0xFFFE then switches the reading for the rest, so 0x4200
    // is 'B', and the mark itself draws nothing.
    const uint16_t switched[] = {0x41, 0xFFFE, 0x4200, 0xC900, 0};
    // The default belongs to the library and not to the font. It governs the UNICODE call, while
    // Latin-1 and UTF-8 texts must come out the same with it on.
    KRT_ByteSwappedUNICODE(1);
    SurfacePtr a(KRT_RenderUNICODE_Shaded(font.get(), swapped, kWhite, kBlack));
    SurfacePtr latin1(KRT_RenderText_Shaded(font.get(), "AB\xC9", kWhite, kBlack));
    SurfacePtr utf8(KRT_RenderUTF8_Shaded(font.get(), "AB\xC3\x89", kWhite, kBlack));
    // Put back before the last render, since the first unit of switched is in normal order and
    // would otherwise be misread.
    KRT_ByteSwappedUNICODE(0);
    SurfacePtr b(KRT_RenderUNICODE_Shaded(font.get(), switched, kWhite, kBlack));
    ASSERT_TRUE(a && latin1 && utf8 && b) << Error();
    for (const SurfacePtr *s : {&a, &latin1, &utf8, &b}) {
        EXPECT_EQ(Bytes(s->get()), Bytes(reference.get()));
    }
}

TEST_F(RenderText, TextsOfZeroWidthRenderToNothing) {
    FontPtr font = Open("DejaVuSans.ttf", 14);
    ASSERT_TRUE(font) << Error();
    const uint16_t marks[] = {0xFEFF, 0xFFFE, 0xFEFF, 0};
    const uint16_t empty[] = {0};
    // Clears any earlier message, so the one checked next comes from the render call.
    QEL_ClearError();
    EXPECT_EQ(KRT_RenderText_Solid(font.get(), "", kWhite), nullptr);
    EXPECT_EQ(Error(), "Text has zero width");
    // These three bytes are the byte-order mark in UTF-8. Like the marks in UTF-16, it has no
    // width, so a text of nothing else yields null.
    EXPECT_EQ(KRT_RenderUTF8_Shaded(font.get(), "\xEF\xBB\xBF", kWhite, kBlack), nullptr);
    EXPECT_EQ(KRT_RenderUNICODE_Blended(font.get(), marks, kWhite), nullptr);
    EXPECT_EQ(KRT_RenderUNICODE_Solid(font.get(), empty, kWhite), nullptr);
    EXPECT_EQ(Error(), "Text has zero width");
    // A cut-short sequence renders what came before it.
    SurfacePtr cut(KRT_RenderUTF8_Blended(font.get(), "ok\xE2\x82", kWhite));
    SurfacePtr ok(KRT_RenderUTF8_Blended(font.get(), "ok", kWhite));
    ASSERT_TRUE(cut && ok) << Error();
    EXPECT_EQ(cut->w, ok->w);
    // The count drops to 0 here while the font stays open, and rendering then fails. The message
    // is the one for zero width, although KRT_SizeText by itself reports that the library is not
    // initialized.
    KRT_Quit();
    EXPECT_EQ(KRT_RenderText_Blended(font.get(), "late", kWhite), nullptr);
    EXPECT_EQ(Error(), "Text has zero width");
}

TEST_F(RenderText, CharactersAboveLatin1RebuildTheSharedEntry) {
    FontPtr font = Open("DejaVuSans.ttf", 14);
    ASSERT_TRUE(font) << Error();
    // Alternating codes above 255 render right although they share one entry.
    SurfacePtr mixed(KRT_RenderUTF8_Shaded(font.get(), "\xC4\xAC\xC4\xAD\xC4\xAC", kWhite, kBlack));
    ASSERT_TRUE(mixed) << Error();
    // Compose meets the same replacement, but it copies each image before it looks up the next
    // character, so its result is not disturbed.
    EXPECT_EQ(Bytes(mixed.get()), Compose(font.get(), {300, 301, 300}, mixed->w, mixed->h));
}

}  // namespace

/*
 * text_size_test.cpp - text sizes against advances and kerning read from
 * FreeType, the height rules, emulated bold, outlines and underline, and the
 * three encodings and their byte-order marks.
 */
#include "font/style_lines.h"
#include "krt_support.h"

using namespace krt_test;

namespace {

using TextSize = KrtTest;

struct Size {
    int w = -1;
    int h = -1;
};

Size SizeOf(KRT_Font *font, const char *utf8) {
    Size s;
    EXPECT_EQ(KRT_SizeUTF8(font, utf8, &s.w, &s.h), 0) << Error();
    return s;
}

// The surface width from FreeType's own metrics: the pen travels by advances
// and kerning, and the box reaches from the leftmost ink (or the origin) to the
// furthest of each glyph's advance and ink.
int OracleWidth(Oracle &oracle, const std::u16string &text, bool kerning) {
    int x = 0;
    int left = 0;
    int right = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (kerning && i > 0) {
            x += oracle.Kerning(text[i - 1], text[i]);
        }
        EXPECT_EQ(FT_Load_Glyph(oracle.face(), oracle.Index(text[i]), 0), 0);
        const FT_Glyph_Metrics &m = oracle.face()->glyph->metrics;
        const int minx = static_cast<int>(m.horiBearingX >> 6);
        const int maxx = minx + static_cast<int>((m.width + 63) >> 6);
        const int advance = static_cast<int>((m.horiAdvance + 63) >> 6);
        left = std::min(left, x + minx);
        right = std::max(right, x + std::max(advance, maxx));
        x += advance;
    }
    return right - left;
}

TEST_F(TextSize, WidthFollowsAdvancesAndKerningFromFreeType) {
    for (int size : {9, 24, 40}) {
        FontPtr font = Open("DejaVuSans.ttf", size);
        ASSERT_TRUE(font) << Error();
        Oracle oracle("DejaVuSans.ttf", size);
        for (const char16_t *text : {u"AVATAR", u"Tokyo, Wavy", u"j\u0416\u20AC f"}) {
            SCOPED_TRACE(std::to_string(size));
            std::u16string units(text);
            std::u16string terminated = units + u'\0';
            const auto *raw = reinterpret_cast<const uint16_t *>(terminated.c_str());
            int w = -1;
            KRT_SetFontKerning(font.get(), 0);
            ASSERT_EQ(KRT_SizeUNICODE(font.get(), raw, &w, nullptr), 0);
            EXPECT_EQ(w, OracleWidth(oracle, units, false));
            KRT_SetFontKerning(font.get(), 1);
            ASSERT_EQ(KRT_SizeUNICODE(font.get(), raw, &w, nullptr), 0);
            EXPECT_EQ(w, OracleWidth(oracle, units, true));
        }
    }
    // The kerned pairs do kern at a readable size.
    Oracle oracle("DejaVuSans.ttf", 40);
    EXPECT_LT(oracle.Kerning('A', 'V'), 0);
    EXPECT_LT(oracle.Kerning('T', 'o'), 0);
}

TEST_F(TextSize, NoKerningBesideAMissingCharacter) {
    // A-V kerns by -100 of 1000 units: 5 px at 50 px per em, where FreeType
    // no longer scales kerning down for small sizes.
    FontPtr font = Open("krt-pair.ttc", 50);
    ASSERT_TRUE(font) << Error();
    EXPECT_EQ(SizeOf(font.get(), "AV").w, 30 + 30 - 5);
    // U+0FFF is missing: drawn as glyph 0 (25 px), with no kerning either side.
    EXPECT_EQ(SizeOf(font.get(), "A\xE0\xBF\xBFV").w, 30 + 25 + 30);
    EXPECT_EQ(SizeOf(font.get(), "VA").w, 60);
    KRT_SetFontKerning(font.get(), 0);
    EXPECT_EQ(SizeOf(font.get(), "AV").w, 60);
}

TEST_F(TextSize, HeightCoversDescendersAndNeverFallsBelowTheFont) {
    FontPtr font = Open("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font) << Error();
    EXPECT_EQ(SizeOf(font.get(), "ace").h, 19);  // no descender: the font height
    EXPECT_EQ(SizeOf(font.get(), "jy").h, 19);   // short descenders stay inside it
    Oracle oracle("DejaVuSans.ttf", 16);
    ASSERT_EQ(FT_Load_Glyph(oracle.face(), oracle.Index(0x6B8), 0), 0);  // reaches 800 units down
    const FT_Glyph_Metrics &m = oracle.face()->glyph->metrics;
    const int lowest = static_cast<int>((m.horiBearingY >> 6) - ((m.height + 63) >> 6));
    EXPECT_EQ(SizeOf(font.get(), "j\xDA\xB8").h, 15 - lowest);
    EXPECT_GT(15 - lowest, 19);
}

TEST_F(TextSize, EmulatedBoldAndOutlinesWiden) {
    FontPtr font = Open("DejaVuSans.ttf", 30);
    ASSERT_TRUE(font) << Error();
    int maxx, advance, miny;
    ASSERT_EQ(KRT_GlyphMetrics(font.get(), 0x6B8, nullptr, nullptr, &miny, nullptr, nullptr), 0);
    ASSERT_EQ(KRT_GlyphMetrics(font.get(), 'n', nullptr, &maxx, nullptr, nullptr, &advance), 0);
    const Size plain = SizeOf(font.get(), "nn");
    EXPECT_EQ(plain.w, advance + std::max(advance, maxx));
    KRT_SetFontStyle(font.get(), KRT_BOLD);
    // 3 px of overhang: before each glyph, and on the last glyph's ink.
    EXPECT_EQ(SizeOf(font.get(), "nn").w, 3 + advance + 3 + std::max(advance, maxx + 3));
    KRT_SetFontStyle(font.get(), KRT_STYLE_NORMAL);
    const Size deep = SizeOf(font.get(), "n\xDA\xB8");
    EXPECT_EQ(deep.h, KRT_FontAscent(font.get()) - miny);
    for (int outline = 1; outline <= 3; ++outline) {
        KRT_SetFontOutline(font.get(), outline);
        EXPECT_EQ(SizeOf(font.get(), "nn").w, plain.w + 2 * outline);
        EXPECT_EQ(SizeOf(font.get(), "n\xDA\xB8").h, deep.h + 2 * outline);
    }
    KRT_SetFontOutline(font.get(), -4);  // no outline
    EXPECT_EQ(SizeOf(font.get(), "nn").w, plain.w);
}

TEST_F(TextSize, UnderlineReachesIntoTheHeight) {
    // The bitmap face's underline takes the strike's last row; with an
    // outline the line grows by two outlines and the text must hold it.
    FontPtr font = Open("krt-bitmap.ttf", 0);
    ASSERT_TRUE(font) << Error();
    KRT_SetFontStyle(font.get(), KRT_UNDERLINE);
    EXPECT_EQ(KRT_UnderlineLowestRow(font.get()), 8);
    EXPECT_EQ(SizeOf(font.get(), "AB").h, 8);
    font->underline_offset = -5;  // a line well below the glyphs
    EXPECT_EQ(SizeOf(font.get(), "AB").h, 8 + 5);
}

TEST_F(TextSize, EncodingsAgreeWhateverTheDefaultByteOrder) {
    FontPtr font = Open("DejaVuSans.ttf", 14);
    ASSERT_TRUE(font) << Error();
    const uint16_t native[] = {0x47, 0xFC, 0x6E, 0x74, 0x65, 0x72, 0};  // "Günter"
    const uint16_t swapped[] = {0x4700, 0xFC00, 0x6E00, 0x7400, 0x6500, 0x7200, 0};
    Size unicode;
    ASSERT_EQ(KRT_SizeUNICODE(font.get(), native, &unicode.w, &unicode.h), 0);
    for (int by_default : {0, 1}) {
        SCOPED_TRACE(by_default);
        KRT_ByteSwappedUNICODE(by_default);
        Size latin1, utf8;
        ASSERT_EQ(KRT_SizeText(font.get(), "G\xFCnter", &latin1.w, &latin1.h), 0);
        ASSERT_EQ(KRT_SizeUTF8(font.get(), "G\xC3\xBCnter", &utf8.w, &utf8.h), 0);
        EXPECT_EQ(latin1.w, unicode.w);
        EXPECT_EQ(utf8.w, unicode.w);
        EXPECT_EQ(utf8.h, unicode.h);
        Size read_swapped;
        ASSERT_EQ(KRT_SizeUNICODE(font.get(), by_default ? swapped : native, &read_swapped.w, nullptr), 0);
        EXPECT_EQ(read_swapped.w, unicode.w);
    }
    KRT_ByteSwappedUNICODE(0);
    // Marks switch the order for the units after them and take no room.
    const uint16_t marked[] = {0xFFFE, 0x4700, 0xFC00, 0xFEFF, 0x6E, 0x74, 0xFFFE, 0x6500, 0x7200, 0};
    Size mixed;
    ASSERT_EQ(KRT_SizeUNICODE(font.get(), marked, &mixed.w, nullptr), 0);
    EXPECT_EQ(mixed.w, unicode.w);
}

TEST_F(TextSize, EmptyTextsAndNullOutputs) {
    FontPtr font = Open("DejaVuSans.ttf", 14);
    ASSERT_TRUE(font) << Error();
    EXPECT_EQ(SizeOf(font.get(), "").w, 0);
    const uint16_t marks[] = {0xFEFF, 0xFFFE, 0};
    int w = -1;
    EXPECT_EQ(KRT_SizeUNICODE(font.get(), marks, &w, nullptr), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(KRT_SizeText(font.get(), "x", nullptr, nullptr), 0);
}

}  // namespace

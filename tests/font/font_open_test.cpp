/*
 * font_open_test.cpp - opening fonts from files and streams: metrics at open,
 * face indexes and collections, bitmap strikes, who closes the stream, streams
 * at an offset or that cannot seek, and damaged font data.
 */
#include "font/font_stream.h"
#include "krt_support.h"
#include "test_stream.h"

using namespace krt_test;

namespace {

using FontOpen = KrtTest;

// One row of expected results: the point size goes in, the other fields are the whole pixels that
// must come out. The rows are filled by position, so the order of the fields is part of the data.
struct MetricsCase {
    int point_size;
    int ascent, descent, height, lineskip, underline_offset, underline_thickness;
};

// DejaVu Sans: ascender 1901, descender -483, no line gap, 2048 units per em;
// FreeType places the underline at -40 - 90 / 2 = -85 units, 90 thick.
TEST_F(FontOpen, ScalableMetricsFollowTheFontsUnitsAtTheSize) {
    // Ascent, descent and line skip are scaled and then rounded up. At 16 points the ascender
    // gives 1901 * 16 / 2048 = 14.85, so 15, and the descender -3.77, so -3. The line skip comes
    // from 2384 units, 18.6, so 19. Height is ascent - descent + 1, here 15 + 3 + 1 = 19. The
    // underline offset rounds down instead: -85 units at 32 points are -1.33, so -2.
    const MetricsCase cases[] = {
        {8, 8, -1, 10, 10, -1, 1},   {12, 12, -2, 15, 14, -1, 1}, {16, 15, -3, 19, 19, -1, 1},
        {32, 30, -7, 38, 38, -2, 1}, {48, 45, -11, 57, 56, -2, 2},
    };
    for (const MetricsCase &c : cases) {
        SCOPED_TRACE(c.point_size);
        FontPtr font = Open("DejaVuSans.ttf", c.point_size);
        ASSERT_TRUE(font) << Error();
        EXPECT_EQ(KRT_FontAscent(font.get()), c.ascent);
        EXPECT_EQ(KRT_FontDescent(font.get()), c.descent);
        EXPECT_EQ(KRT_FontHeight(font.get()), c.height);
        EXPECT_EQ(KRT_FontLineSkip(font.get()), c.lineskip);
        EXPECT_EQ(font->underline_offset, c.underline_offset);
        // 90 units scale below a pixel up to 22 points: raised to 1.
        EXPECT_EQ(font->underline_thickness, c.underline_thickness);
        // Integer division, so the 8 point font gets an overhang of 0 and the 48 point one gets 4.
        EXPECT_EQ(font->bold_overhang, c.point_size / 10);
        // The slant follows the height in pixels, not the point size: 19 rows at 16 points give
        // 0.207 * 19 = 3.933.
        EXPECT_FLOAT_EQ(font->italic_slant, 0.207f * static_cast<float>(c.height));
    }
}

TEST_F(FontOpen, FaceQueriesAndTheFacesOwnStyle) {
    FontPtr sans = Open("DejaVuSans.ttf", 12);
    FontPtr mono = Open("DejaVuSansMono.ttf", 12);
    FontPtr bold = Open("DejaVuSans-Bold.ttf", 12);
    FontPtr oblique = Open("DejaVuSans-Oblique.ttf", 12);
    ASSERT_TRUE(sans && mono && bold && oblique) << Error();
    EXPECT_STREQ(KRT_FontFaceFamilyName(sans.get()), "DejaVu Sans");
    EXPECT_STREQ(KRT_FontFaceStyleName(sans.get()), "Book");
    EXPECT_STREQ(KRT_FontFaceFamilyName(mono.get()), "DejaVu Sans Mono");
    EXPECT_EQ(KRT_FontFaceIsFixedWidth(sans.get()), 0);
    // The answer is FreeType's fixed-width face flag itself, bit 2, and not a plain 1, so callers
    // may only compare it with zero.
    EXPECT_EQ(KRT_FontFaceIsFixedWidth(mono.get()), 4);
    EXPECT_EQ(KRT_FontFaces(sans.get()), 1);
    // No style has been set on these fonts, so bold and italic here must come from the opened
    // faces themselves.
    EXPECT_EQ(KRT_GetFontStyle(sans.get()), KRT_STYLE_NORMAL);
    EXPECT_EQ(KRT_GetFontStyle(bold.get()), KRT_BOLD);
    EXPECT_EQ(KRT_GetFontStyle(oblique.get()), KRT_ITALIC);
    EXPECT_EQ(KRT_GetFontOutline(sans.get()), 0);
    EXPECT_EQ(KRT_GetFontKerning(sans.get()), 1);
    EXPECT_EQ(KRT_GetFontHinting(sans.get()), KRT_HINTING_NORMAL);

    Oracle oracle("DejaVuSans.ttf", 12);
    // The answer is the glyph's index in the face, not just a yes; index 0 stands for a character
    // the face lacks.
    EXPECT_EQ(KRT_GlyphIsProvided(sans.get(), 'A'), static_cast<int>(oracle.Index('A')));
    EXPECT_NE(KRT_GlyphIsProvided(sans.get(), 0x20AC), 0);  // euro sign
    EXPECT_EQ(KRT_GlyphIsProvided(sans.get(), 0x0FFF), 0);  // unassigned
}

TEST_F(FontOpen, CollectionFacesByIndex) {
    FontPtr regular = Open("krt-pair.ttc", 10, 0);
    FontPtr bold = Open("krt-pair.ttc", 10, 1);
    ASSERT_TRUE(regular && bold) << Error();
    EXPECT_EQ(KRT_FontFaces(regular.get()), 2);
    EXPECT_EQ(KRT_FontFaces(bold.get()), 2);
    EXPECT_STREQ(KRT_FontFaceFamilyName(bold.get()), "KrtPair");
    EXPECT_STREQ(KRT_FontFaceStyleName(regular.get()), "Regular");
    EXPECT_STREQ(KRT_FontFaceStyleName(bold.get()), "Bold");
    EXPECT_EQ(KRT_GetFontStyle(regular.get()), KRT_STYLE_NORMAL);
    EXPECT_EQ(KRT_GetFontStyle(bold.get()), KRT_BOLD);
    int regular_advance = 0;
    int bold_advance = 0;
    // Output pointers may be null for values the caller does not want; here only the advance is
    // asked for.
    ASSERT_EQ(KRT_GlyphMetrics(regular.get(), 'A', nullptr, nullptr, nullptr, nullptr, &regular_advance), 0);
    ASSERT_EQ(KRT_GlyphMetrics(bold.get(), 'A', nullptr, nullptr, nullptr, nullptr, &bold_advance), 0);
    EXPECT_EQ(regular_advance, 6);  // 600 units of 1000 at 10 px
    EXPECT_EQ(bold_advance, 8);

    // Two faces have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(Open("krt-pair.ttc", 10, 2));
    EXPECT_EQ(Error(), "Couldn't load font file");
}

// For a face made of bitmaps the point size is not a size but the index of a strike: 0 takes the 8
// pixel strike and 3 the 16 pixel one. From 4 on the index is held at 3, so a large size still
// opens.
TEST_F(FontOpen, BitmapFacePicksTheStrikeByPointSize) {
    // Strikes of 8, 10, 12 and 16 pixels; sizes past the last take the last.
    const int heights[] = {8, 10, 12, 16, 16, 16};
    for (int size = 0; size < 6; ++size) {
        SCOPED_TRACE(size);
        // The last round stands for a size far past the strikes, 1000, instead of 5.
        FontPtr font = Open("krt-bitmap.ttf", size == 5 ? 1000 : size);
        ASSERT_TRUE(font) << Error();
        EXPECT_EQ(font->strike_index, std::min(size, 3));
        EXPECT_EQ(KRT_FontHeight(font.get()), heights[size]);
        EXPECT_EQ(KRT_FontAscent(font.get()), heights[size]);
        EXPECT_EQ(KRT_FontDescent(font.get()), 0);
        EXPECT_EQ(KRT_FontLineSkip(font.get()), heights[size]);
        // FreeType reports no underline for a face without outlines: the
        // line takes the strike's last row, one pixel thick.
        EXPECT_EQ(font->underline_offset, 0);
        EXPECT_EQ(font->underline_thickness, 1);
        // The strike is selected: glyphs load at its size.
        int maxy = 0;
        ASSERT_EQ(KRT_GlyphMetrics(font.get(), 'B', nullptr, nullptr, nullptr, &maxy, nullptr), 0) << Error();
        // Three quarters of the strike's height, rounded to the nearest pixel: 8 gives 26 / 4 = 6,
        // 10 gives 32 / 4 = 8, 12 gives 9 and 16 gives 12.
        EXPECT_EQ(maxy, (heights[size] * 3 + 2) / 4);
    }
}

// FreeType takes a negative face index as a question about the file rather than as a face to load,
// so such an index has to be refused with its own text. Index 1 of a file with one face is a
// well-formed request and fails only as a load error.
TEST_F(FontOpen, RefusesWhatFreeTypeWouldMisread) {
    struct Case {
        const char *file;
        int point_size;
        long index;
        const char *text;
    };
    const Case cases[] = {
        {"DejaVuSans.ttf", 12, -1, "Invalid face index"},
        {"krt-pair.ttc", 12, -2, "Invalid face index"},
        {"DejaVuSans.ttf", -12, 0, "Invalid point size"},
        {"krt-bitmap.ttf", -1, 0, "Invalid point size"},
        {"DejaVuSans.ttf", 12, 1, "Couldn't load font file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.point_size) + " " + std::to_string(c.index));
        // Cleared in each round, so that a text left by the round before cannot satisfy the
        // comparison below.
        QEL_ClearError();
        EXPECT_FALSE(Open(c.file, c.point_size, c.index));
        EXPECT_EQ(Error(), c.text);
    }
}

TEST_F(FontOpen, MissingFileKeepsTheStreamsText) {
    QEL_ClearError();
    EXPECT_EQ(KRT_OpenFont(FontPath("no-such-font.ttf").c_str(), 12), nullptr);
    // The wording belongs to the stream layer and may differ by platform, so only its presence is
    // checked.
    EXPECT_FALSE(Error().empty());
}

TEST_F(FontOpen, StreamIsClosedOnlyWhenTheFontOwnsIt) {
    const std::vector<uint8_t> data = ReadFile(FontPath("DejaVuSans.ttf"));
    for (int owns : {0, 1}) {
        SCOPED_TRACE(owns);
        TestStream stream(data);
        // A plain pointer, because the font must be closed at a chosen moment: the count of closes
        // is read right after it, while the stream object still exists.
        KRT_Font *font = KRT_OpenFontRW(stream.rw(), owns, 12);
        ASSERT_NE(font, nullptr) << Error();
        KRT_CloseFont(font);
        EXPECT_EQ(stream.closes(), owns);
    }
}

TEST_F(FontOpen, FailedOpenClosesAnOwnedStreamOnceTaken) {
    // Taken (then refused): closed when owned.  Refused before being taken: left open.
    for (int owns : {0, 1}) {
        SCOPED_TRACE(owns);
        TestStream garbage(std::vector<uint8_t>(4096, 0x5A));
        EXPECT_EQ(KRT_OpenFontRW(garbage.rw(), owns, 12), nullptr);
        EXPECT_EQ(Error(), "Couldn't load font file");
        EXPECT_EQ(garbage.closes(), owns);

        // A bad face index is found after the stream was taken, so an owned stream is closed here
        // although the font data is good.
        TestStream negative(ReadFile(FontPath("DejaVuSans.ttf")));
        EXPECT_EQ(KRT_OpenFontIndexRW(negative.rw(), owns, 12, -1), nullptr);
        EXPECT_EQ(negative.closes(), owns);

        StreamBehaviour fixed;
        fixed.seekable = false;
        TestStream unseekable(ReadFile(FontPath("DejaVuSans.ttf")), fixed);
        EXPECT_EQ(KRT_OpenFontRW(unseekable.rw(), owns, 12), nullptr);
        EXPECT_EQ(Error(), "Can't seek in stream");
        // Zero in both rounds: a stream that cannot seek is refused before it is taken, so even
        // with ownership passed the caller still has to close it.
        EXPECT_EQ(unseekable.closes(), 0);
    }
    // This has to stay after the loop, since opening a font fails from here on until the library
    // is started again.
    KRT_Quit();
    TestStream early(ReadFile(FontPath("DejaVuSans.ttf")));
    EXPECT_EQ(KRT_OpenFontRW(early.rw(), 1, 12), nullptr);
    EXPECT_EQ(Error(), "Library not initialized");
    EXPECT_EQ(early.closes(), 0);
}

TEST_F(FontOpen, FontReadsFromWhereTheStreamStands) {
    const std::vector<uint8_t> font_data = ReadFile(FontPath("DejaVuSans.ttf"));
    // 1000 bytes of something else before the font, 333 after it.
    std::vector<uint8_t> data(1000 + font_data.size() + 333, 0x11);
    std::fill_n(data.begin(), 1000, 0xEE);
    std::copy(font_data.begin(), font_data.end(), data.begin() + 1000);
    // Declared before the font so that it is destroyed after it: the font goes on reading glyphs
    // from the stream while text is rendered.
    TestStream stream(data);
    stream.SetPosition(1000);
    FontPtr at_offset(KRT_OpenFontRW(stream.rw(), 0, 16));
    ASSERT_TRUE(at_offset) << Error();
    // The size counts from the starting position to the end of the stream, so the 333 trailing
    // bytes are included and the 1000 leading ones are not. Offsets inside a font count from the
    // font's own first byte, so each read has to add the 1000.
    EXPECT_EQ(at_offset->stream->rec.size, font_data.size() + 333);
    FontPtr plain = Open("DejaVuSans.ttf", 16);
    ASSERT_TRUE(plain) << Error();

    EXPECT_EQ(KRT_FontHeight(at_offset.get()), KRT_FontHeight(plain.get()));
    EXPECT_STREQ(KRT_FontFaceFamilyName(at_offset.get()), "DejaVu Sans");
    const QEL_Color white = Colour(255, 255, 255);
    SurfacePtr a(KRT_RenderUTF8_Blended(at_offset.get(), "Offset \xC3\xA9", white));
    SurfacePtr b(KRT_RenderUTF8_Blended(plain.get(), "Offset \xC3\xA9", white));
    ASSERT_TRUE(a && b) << Error();
    ASSERT_EQ(a->w, b->w);
    ASSERT_EQ(a->h, b->h);
    // Compared row by row over width * 4 bytes, since a row may be padded up to its pitch and the
    // padding is not part of the picture.
    for (int y = 0; y < a->h; ++y) {
        ASSERT_EQ(std::memcmp(static_cast<uint8_t *>(a->pixels) + y * a->pitch,
                              static_cast<uint8_t *>(b->pixels) + y * b->pitch, static_cast<size_t>(a->w) * 4),
                  0);
    }
}

TEST_F(FontOpen, ShortReadsAreCompletedAndFailingReadsReported) {
    const std::vector<uint8_t> data = ReadFile(FontPath("DejaVuSans.ttf"));
    StreamBehaviour trickle;
    // No read delivers more than 7 bytes, so a request for a whole table succeeds only if the
    // reading side keeps asking until it is filled.
    trickle.max_chunk = 7;
    TestStream slow(data, trickle);
    FontPtr font(KRT_OpenFontRW(slow.rw(), 0, 12));
    ASSERT_TRUE(font) << Error();
    SurfacePtr text(KRT_RenderText_Solid(font.get(), "Slow", Colour(0, 0, 0)));
    EXPECT_TRUE(text) << Error();

    // Reads fail past the first kilobyte and seeks past 2000: the tables
    // cannot be read, which FreeType must hear as failure, not as zeros.
    for (bool fail_reads : {true, false}) {
        // Just one limit is set in each round, so failing reads and failing seeks are each proved
        // to stop the open on their own.
        SCOPED_TRACE(fail_reads);
        StreamBehaviour broken;
        if (fail_reads) {
            broken.read_limit = 1024;
        } else {
            broken.seek_limit = 2000;
        }
        TestStream bad(data, broken);
        EXPECT_EQ(KRT_OpenFontRW(bad.rw(), 1, 12), nullptr);
        EXPECT_EQ(Error(), "Couldn't load font file");
        EXPECT_EQ(bad.closes(), 1);
    }
}

// Each input may either be refused with one of three known texts or open and then be used. Which
// of the two happens is left free, because it depends on how much damage FreeType tolerates.
TEST_F(FontOpen, DamagedFontsFailCleanly) {
    const std::vector<uint8_t> good = ReadFile(FontPath("DejaVuSans.ttf"));
    const std::vector<uint8_t> bitmap = ReadFile(FontPath("krt-bitmap.ttf"));
    std::vector<std::vector<uint8_t>> inputs = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 12),
        std::vector<uint8_t>(good.begin(), good.begin() + 200),
        std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        std::vector<uint8_t>(bitmap.begin(), bitmap.begin() + static_cast<long>(bitmap.size()) - 40),
    };
    // Table directory entries pointing far past the end of the file.
    std::vector<uint8_t> huge_offsets = good;
    // The table records follow a 12 byte header and take 16 bytes each, so this visits the first
    // four, at 12, 28, 44 and 60. Byte 8 of a record is the top byte of its big-endian offset;
    // 0x7F there puts the table about two billion bytes into the file.
    for (size_t entry = 12; entry + 16 <= 12 + 16 * 4; entry += 16) {
        huge_offsets[entry + 8] = 0x7F;
    }
    inputs.push_back(huge_offsets);
    // Scrambled bytes all through the glyph data.
    std::vector<uint8_t> scrambled = good;
    // The first 4096 bytes stay whole, so parsing gets past the table directory. Every byte
    // touched really changes: x * 31 + 7 equals x modulo 256 only if 30x + 7 is a multiple of 256,
    // and that sum is odd.
    for (size_t i = 4096; i < scrambled.size(); i += 97) {
        scrambled[i] = static_cast<uint8_t>(scrambled[i] * 31 + 7);
    }
    inputs.push_back(scrambled);
    std::vector<uint8_t> scrambled_bitmap = bitmap;
    for (size_t i = 200; i < scrambled_bitmap.size(); i += 13) {
        scrambled_bitmap[i] ^= 0xA5;
    }
    inputs.push_back(scrambled_bitmap);

    for (size_t i = 0; i < inputs.size(); ++i) {
        // The traced number follows the order of insertion: 0 to 4 are the empty and cut files, 5
        // the huge offsets, 6 the scrambled outlines and 7 the scrambled bitmap font.
        SCOPED_TRACE(i);
        TestStream stream(inputs[i]);
        FontPtr font(KRT_OpenFontRW(stream.rw(), 0, 12));
        if (!font) {
            const std::string text = Error();
            EXPECT_TRUE(text == "Couldn't load font file" || text == "Couldn't set font size" ||
                        text == "Font height is not positive")
                << text;
            continue;
        }
        // Whatever opened must measure and render without touching memory
        // it does not own; glyphs that cannot be read simply fail.
        int w = 0;
        int h = 0;
        // The results are not checked, since failing is allowed for a damaged glyph; the calls are
        // here to run the measuring and rendering paths.
        KRT_SizeText(font.get(), "Damaged gj", &w, &h);
        SurfacePtr solid(KRT_RenderText_Solid(font.get(), "Damaged gj", Colour(1, 1, 1)));
        SurfacePtr blended(KRT_RenderUTF8_Blended(font.get(), "Damaged \xE2\x82\xAC", Colour(1, 1, 1)));
        SurfacePtr glyph(KRT_RenderGlyph_Shaded(font.get(), 'g', Colour(1, 1, 1), Colour(0, 0, 0)));
    }
}

}  // namespace

namespace {

// The read callback has two meanings for its result. With a count of 0 it only seeks and answers 0
// for success, nonzero for failure; with a larger count it answers the number of bytes read, so
// there 0 means that nothing was read.
TEST(FontStream, SeekOnlyCallsAnswerZeroOnSuccessOnly) {
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) {
        // Each byte holds its own position, so a value read back shows where the read took place.
        data[i] = static_cast<uint8_t>(i);
    }
    TestStream stream(data);
    stream.SetPosition(40);
    KRT_FontStream font_stream{};
    // The font starts at 40 of 100 bytes, which leaves 60, and setting up the stream must leave
    // the position where it was.
    ASSERT_TRUE(KRT_InitFontStream(&font_stream, stream.rw(), 40));
    EXPECT_EQ(font_stream.rec.size, 60u);
    EXPECT_EQ(stream.position(), 40);
    FT_Stream ft = &font_stream.rec;
    unsigned char buffer[8] = {};
    EXPECT_EQ(KRT_StreamReadCallback(ft, 5, buffer, 0), 0u);
    EXPECT_EQ(stream.position(), 45);
    EXPECT_NE(KRT_StreamReadCallback(ft, 61, buffer, 0), 0u);  // past the end
    // Added to the start of 40 in 32 bits, this offset would wrap round to 39, a valid position,
    // so it must be checked against the size first.
    EXPECT_NE(KRT_StreamReadCallback(ft, 0xFFFFFFFFul, buffer, 0), 0u);
    EXPECT_EQ(KRT_StreamReadCallback(ft, 10, buffer, 8), 8u);
    EXPECT_EQ(buffer[0], 50);
    EXPECT_EQ(buffer[7], 57);
    // Offset 56 is byte 96 of the source, so only bytes 96 to 99 remain and the short count of 4
    // is reported.
    EXPECT_EQ(KRT_StreamReadCallback(ft, 56, buffer, 8), 4u);  // the source ends
    EXPECT_EQ(KRT_StreamReadCallback(ft, 0x7FFFFFFFul, buffer, 8), 0u);
}

}  // namespace

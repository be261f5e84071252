/*
 * library_test.cpp - the counted start and stop of the font library, the
 * version record, and fonts that outlive the last KRT_Quit.
 */
#include "krt_support.h"

using namespace krt_test;

namespace {

TEST(KrtLibrary, LinkedVersionIs2_0_10) {
    const QEL_Version *version = KRT_Linked_Version();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->major, 2);
    EXPECT_EQ(version->minor, 0);
    EXPECT_EQ(version->patch, 10);
}

TEST(KrtLibrary, InitAndQuitAreCounted) {
    EXPECT_EQ(KRT_WasInit(), 0);
    KRT_Quit();  // at 0: nothing happens
    EXPECT_EQ(KRT_WasInit(), 0);

    ASSERT_EQ(KRT_Init(), 0);
    ASSERT_EQ(KRT_Init(), 0);
    EXPECT_EQ(KRT_WasInit(), 2);
    KRT_Quit();
    EXPECT_EQ(KRT_WasInit(), 1);
    FontPtr font = Open("DejaVuSans.ttf", 12);
    EXPECT_TRUE(font) << Error();
    font.reset();

    KRT_Quit();
    EXPECT_EQ(KRT_WasInit(), 0);
    EXPECT_FALSE(Open("DejaVuSans.ttf", 12));
    EXPECT_EQ(Error(), "Library not initialized");
}

TEST(KrtLibrary, FontOpenAcrossTheLastQuitClosesSafely) {
    ASSERT_EQ(KRT_Init(), 0);
    FontPtr old_font = Open("DejaVuSans.ttf", 12);
    ASSERT_TRUE(old_font) << Error();
    KRT_Quit();
    EXPECT_EQ(KRT_WasInit(), 0);

    // The font's face still works for what needs no running library...
    EXPECT_EQ(KRT_FontHeight(old_font.get()), 15);
    // ...sizing refuses, as for any call before KRT_Init...
    int w = -7;
    EXPECT_EQ(KRT_SizeText(old_font.get(), "Hi", &w, nullptr), -1);
    EXPECT_EQ(Error(), "Library not initialized");
    EXPECT_EQ(w, -7);

    // ...and a new start makes a new FreeType library beside the old one.
    ASSERT_EQ(KRT_Init(), 0);
    FontPtr new_font = Open("DejaVuSans.ttf", 12);
    ASSERT_TRUE(new_font) << Error();
    old_font.reset();  // frees the old library with its face, and nothing else
    SurfacePtr text(KRT_RenderText_Blended(new_font.get(), "Hi", Colour(1, 2, 3)));
    EXPECT_TRUE(text) << Error();
    new_font.reset();
    KRT_Quit();
}

TEST(KrtLibrary, GlyphsOfAFontLeftOpenAcrossQuitStillRender) {
    ASSERT_EQ(KRT_Init(), 0);
    FontPtr font = Open("DejaVuSans.ttf", 12);
    ASSERT_TRUE(font) << Error();
    KRT_Quit();
    // The stroker of an outline needs the FreeType library the face lives on.
    KRT_SetFontOutline(font.get(), 1);
    SurfacePtr glyph(KRT_RenderGlyph_Shaded(font.get(), 'O', Colour(255, 255, 255), Colour(0, 0, 0)));
    EXPECT_TRUE(glyph) << Error();
}

}  // namespace

// The display driver over DIVE on the stand-in's desktop: what a window shows
// after an update, pixel for pixel, in each desktop encoding; a shadowed
// 8-bit picture; covered and enlarged windows; the hardware palette.
#include <string>
#include <vector>

#include "platform/video_os2/display_fixture.h"

namespace qeltest {
namespace {

class Os2Dive : public DisplayTest {};

// Each round configures another desktop encoding, starts video afresh and compares raw pixel
// values, so byte order and channel layout must match as well as the colours.
TEST_F(Os2Dive, WindowShowsTheSurfaceExactlyInEachDesktopEncoding)
{
    for (uint32_t fourcc : {FOURCC_BGR4, FOURCC_R565, FOURCC_R555, FOURCC_RGB3, FOURCC_BGR3}) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char *>(&fourcc), 4));
        os2emu_PmReset();
        ASSERT_EQ(os2emu_DisplayConfigure(800, 600, fourcc), 0);
        // Depth 0 leaves the choice to the driver, which must then take the desktop's own. The odd
        // width gives rows such as 97 * 3 = 291 bytes, not a multiple of four, so a mix-up of
        // pitch and width would show.
        QEL_Surface *s = Start(97, 61, 0, 0);
        ASSERT_NE(s, nullptr);
        os2emu_DisplayFormat f{};
        os2emu_DisplayGetFormat(&f);
        EXPECT_EQ(s->format->BitsPerPixel, f.bits_per_pixel);
        Pattern(s);
        QEL_UpdateRect(s, 0, 0, 0, 0);
        const Corner k = ClientCorner();
        ASSERT_EQ(k.w, 97);
        ASSERT_EQ(k.h, 61);
        EXPECT_EQ(Differences(k.x, k.y, s->w, s->h, [&](int x, int y) { return Raw(s, x, y); }), 0);
        // Video has to end here so that the next round starts against the newly configured
        // desktop.
        QEL_Quit();
    }
}

// The program draws on the 8-bit shadow while the screen surface has 32 bits. A palette index
// cannot equal a 32-bit pixel, so colours are compared instead of raw values.
TEST_F(Os2Dive, EightBitShadowOverATrueColourDesktop)
{
    QEL_Surface *s = Start(64, 48, 8, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->format->BitsPerPixel, 8);
    ASSERT_NE(QEL_CurrentVideo->shadow, nullptr);
    EXPECT_EQ(QEL_CurrentVideo->screen->format->BitsPerPixel, 32);
    Pattern(s);
    QEL_UpdateRect(s, 0, 0, 0, 0);
    const Corner k = ClientCorner();
    EXPECT_EQ(Differences(k.x, k.y, s->w, s->h, [&](int x, int y) { return Colour(s, x, y); }, true), 0);
}

TEST_F(Os2Dive, CoveredWindowLeavesTheCoveredPartAlone)
{
    QEL_Surface *s = Start(100, 80, 32, 0);
    const Corner k = ClientCorner();
    const os2emu_PmWindowState c = ClientState();
    // Cover the client's left 40 columns (PM coordinates).
    const int cover = os2emu_PmCover(c.x, c.y, 40, c.cy);
    // The window thread must have dealt with the cover before the desktop is filled with green; a
    // repaint arriving later would spoil the fill. After that, green in columns 0 to 39 means that
    // the update left them alone.
    Sync();
    os2emu_DisplayFill(0x00FF00);
    QEL_FillRect(s, nullptr, QEL_MapRGB(s->format, 0, 0, 255));
    QEL_UpdateRect(s, 0, 0, 0, 0);
    EXPECT_EQ(Differences(k.x, k.y, 100, 80, [](int x, int) { return x < 40 ? 0x00FF00u : 0x0000FFu; }, true), 0);
    os2emu_PmUncover(cover);
}

// An enlarged picture whose upper half is covered: the lower half of the
// surface is drawn in the lower half of the window.
TEST_F(Os2Dive, EnlargedWindowDrawsItsVisibleLowerHalf)
{
    QEL_Surface *s = Start(160, 120, 32, 0);
    // The client becomes twice the surface each way, 320 x 240 for 160 x 120.
    ASSERT_EQ(os2emu_PmUserResize(frame_, 320, 240), 1);
    Sync();
    const Corner k = ClientCorner();
    ASSERT_EQ(k.w, 320);
    const os2emu_PmWindowState c = ClientState();
    // PM counts y upward from the bottom, so c.y + 120 is where the upper half begins.
    const int cover = os2emu_PmCover(c.x, c.y + 120, 320, 120);
    Sync();
    os2emu_DisplayFill(0x00FF00);
    QEL_FillRect(s, nullptr, QEL_MapRGB(s->format, 255, 0, 0));
    QEL_UpdateRect(s, 0, 60, 160, 60);
    EXPECT_EQ(Differences(k.x, k.y, 320, 240, [](int, int y) { return y >= 120 ? 0xFF0000u : 0x00FF00u; }, true), 0);
    os2emu_PmUncover(cover);
}

TEST_F(Os2Dive, PaletteOfAnEightBitDesktop)
{
    ASSERT_EQ(os2emu_DisplayConfigure(640, 480, FOURCC_LUT8), 0);
    QEL_Surface *s = Start(32, 32, 8, QEL_SURFACE_HWPALETTE);
    ASSERT_NE(s, nullptr);
    QEL_Color colours[4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {255, 0, 128, 0}};
    // Four colours from index 100 fill entries 100 to 103; the first, (10, 20, 30), reads back as
    // 0x0A141E.
    EXPECT_EQ(QEL_SetColors(s, colours, 100, 4), 1);
    uint32_t palette[256];
    os2emu_DisplayGetPalette(palette);
    EXPECT_EQ(palette[100], 0x0A141Eu);
    EXPECT_EQ(palette[103], 0xFF0080u);
}

TEST_F(Os2Dive, ModeListsFollowTheDesktopDepth)
{
    struct Case {
        uint32_t fourcc;
        int lists; // how many of the 8, 16, 24 and 32-bit lists hold the desktop
    };
    // Only the number of lists that hold the desktop is checked, not which ones they are.
    for (const Case c : {Case{FOURCC_LUT8, 1}, Case{FOURCC_R565, 2}, Case{FOURCC_RGB3, 3}, Case{FOURCC_BGR4, 4}}) {
        ASSERT_EQ(os2emu_DisplayConfigure(800, 600, c.fourcc), 0);
        ASSERT_EQ(QEL_Init(QEL_INIT_VIDEO | QEL_INIT_NOSIGNALS), 0) << QEL_GetError();
        int listed = 0;
        for (int bpp : {8, 16, 24, 32}) {
            QEL_PixelFormat f{};
            f.BitsPerPixel = static_cast<uint8_t>(bpp);
            QEL_Rect **modes = QEL_ListModes(&f, QEL_SURFACE_FULLSCREEN);
            // Neither null nor the -1 pointer is an array, so both are ruled out before modes[0]
            // is read.
            if (modes != nullptr && modes != reinterpret_cast<QEL_Rect **>(-1)) {
                ASSERT_NE(modes[0], nullptr);
                EXPECT_EQ(modes[0]->w, 800);
                EXPECT_EQ(modes[1], nullptr);
                ++listed;
            }
        }
        EXPECT_EQ(listed, c.lists);
        // Depth 15 has no list of its own on any of these desktops, not even the 16-bit one.
        QEL_PixelFormat f15{};
        f15.BitsPerPixel = 15;
        EXPECT_EQ(QEL_ListModes(&f15, QEL_SURFACE_FULLSCREEN), nullptr);
        QEL_Quit();
    }
}

} // namespace
} // namespace qeltest

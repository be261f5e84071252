// The display driver over the video manager on the stand-in's machine (DIVE
// taken away): the chain's modes in the depth lists, windows and full-screen
// modes that show exactly the surface's pixels, switching back, the palette,
// the graphics-engine setting and a user's resize.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "os2emu/control.h"
#include "platform/video_os2/display_fixture.h"
#include "platform/video/os2/os2_video_data.h"
#include "support/eventually.h"

namespace qeltest {
namespace {

// Runs the driver on the video manager with a known set of modes. The tests start video
// themselves, after this set-up, so the driver meets the machine as it is arranged here.
class Os2Vman : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // Has to be done before video starts, when the back end is chosen.
        os2emu_DiveSetPresent(0);
        // Two chain entries; equal areas at 32 bits (600 x 800 before
        // 800 x 600 in the driver's list, which runs in reverse chain order).
        const os2emu_VmanMode modes[] = {
            {1, 640, 480, FOURCC_LUT8, 0, 0},  {2, 800, 600, FOURCC_LUT8, 0, 0},  {3, 640, 480, FOURCC_R555, 0, 0},
            {4, 640, 480, FOURCC_R565, 0, 0},  {5, 800, 600, FOURCC_BGR4, 0, 0},  {6, 600, 800, FOURCC_BGR4, 0, 0},
            {7, 1024, 768, FOURCC_BGR4, 0, 0}, {8, 1280, 1024, FOURCC_BGR4, 1, 0}, {9, 320, 200, FOURCC_LUT8, 1, 0},
        };
        ASSERT_EQ(os2emu_VmanSetModes(modes, static_cast<int>(std::size(modes))), 0);
        // Mode 7, 1024 x 768 at 32 bits, is the desktop; leaving full screen must bring it back.
        ASSERT_EQ(os2emu_VmanCurrentMode(), 7u);
    }
    // Returns how many mode switches there were and, if asked, replaces ids with their mode
    // numbers in order.
    int Switches(std::vector<uint32_t> *ids = nullptr)
    {
        uint32_t buffer[64];
        const int n = os2emu_VmanModeSwitches(buffer, 64);
        // Should the count be larger than the buffer, the copy stops at 64 so that it does not
        // read past the end.
        if (ids != nullptr)
            ids->assign(buffer, buffer + std::min(n, 64));
        return n;
    }
};

TEST_F(Os2Vman, ChainModesFillTheDepthListsLargestFirst)
{
    ASSERT_EQ(QEL_Init(QEL_INIT_VIDEO | QEL_INIT_NOSIGNALS), 0) << QEL_GetError();
    ASSERT_EQ(QEL_CurrentVideo->driver_data->backend, &QEL_Os2VmanBackend);
    struct Case {
        int bpp;
        std::vector<std::pair<int, int>> sizes;
    };
    // At 32 bits the two modes of 480000 pixels come last, 600 x 800 first. No mode has 24 bits,
    // so that list is empty.
    const Case cases[] = {
        {8, {{800, 600}, {640, 480}, {320, 200}}},
        {15, {{640, 480}}}, // the 16-bit mode of 32768 colours
        {16, {{640, 480}}},
        {24, {}},
        {32, {{1280, 1024}, {1024, 768}, {600, 800}, {800, 600}}},
    };
    for (const Case &c : cases) {
        QEL_PixelFormat f{};
        f.BitsPerPixel = static_cast<uint8_t>(c.bpp);
        QEL_Rect **modes = QEL_ListModes(&f, QEL_SURFACE_FULLSCREEN);
        std::vector<std::pair<int, int>> got;
        // The null test covers a depth without modes, for which there may be no list to walk.
        for (int i = 0; modes != nullptr && modes[i] != nullptr; ++i)
            got.emplace_back(modes[i]->w, modes[i]->h);
        EXPECT_EQ(got, c.sizes) << c.bpp << " bits";
    }
}

TEST_F(Os2Vman, WindowShowsTheSurfaceAndACoverKeepsItsPart)
{
    QEL_Surface *s = Start(150, 90, 32, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(QEL_CurrentVideo->driver_data->backend, &QEL_Os2VmanBackend);
    os2emu_PmWindowState c = ClientState();
    // The window is 150 wide and the cover starts at column 100, so columns 0 to 99 stay visible
    // and 100 to 149 belong to the cover.
    const int cover = os2emu_PmCover(c.x + 100, c.y, 100, c.cy);
    Sync();
    // Painted after the cover is in place and before the update, so a covered pixel is still green
    // unless the driver wrote to it.
    os2emu_DisplayFill(0x00FF00);
    Pattern(s);
    // Four zeros stand for the whole surface.
    QEL_UpdateRect(s, 0, 0, 0, 0);
    const Corner k = ClientCorner();
    const uint32_t green = QEL_MapRGB(s->format, 0, 255, 0);
    EXPECT_EQ(Differences(k.x, k.y, s->w, s->h, [&](int x, int y) { return x < 100 ? Raw(s, x, y) : green; }), 0);
    // The hardware must have been given back once the drawing is done.
    EXPECT_EQ(os2emu_VmanHardwareHeld(), 0);
    os2emu_PmUncover(cover);
}

TEST_F(Os2Vman, FullScreenSwitchesTheModeShowsTheSurfaceAndComesBack)
{
    QEL_Surface *s = Start(320, 200, 8, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> ids;
    ASSERT_EQ(Switches(&ids), 1);
    // Mode 9 is the one entry of 320 x 200, and it has the requested depth, so no shadow surface
    // is needed.
    EXPECT_EQ(ids[0], 9u);
    os2emu_DisplayFormat f{};
    os2emu_DisplayGetFormat(&f);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.fourcc, FOURCC_LUT8);
    EXPECT_EQ(QEL_CurrentVideo->shadow, nullptr);
    Pattern(s);
    QEL_Flip(s);
    EXPECT_EQ(Differences(0, 0, 320, 200, [&](int x, int y) { return Raw(s, x, y); }), 0);
    // The 3-3-2 colours of the screen went to the hardware palette.
    uint32_t palette[256];
    os2emu_DisplayGetPalette(palette);
    // Index 0xE3 is 111 000 11 in 3-3-2: full red, no green, full blue.
    const QEL_Color &c = s->format->palette->colors[0xE3];
    EXPECT_EQ(palette[0xE3], uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);

    // A rectangle reaching far outside the surface is cut to it before the
    // video manager sees it.
    QEL_Rect huge{-50, -40, 2000, 2000};
    // Calls the driver's own entry directly, so that no clipping by the core can hide what the
    // driver does. The rectangle spans -50 to 1950 across and -40 to 1960 down, and must come out
    // as 320 x 200 from the origin.
    QEL_CurrentVideo->UpdateRects(QEL_CurrentVideo, 1, &huge);
    os2emu_VmanBlit blit{};
    int32_t points[2], rects[4];
    ASSERT_EQ(os2emu_VmanLastBlit(&blit, points, rects, 1), 1);
    EXPECT_EQ(points[0], 0);
    EXPECT_EQ(points[1], 0);
    EXPECT_EQ(rects[2], 320);
    EXPECT_EQ(rects[3], 200);

    // A second mode while one is in force, and a restore too many, change
    // nothing.
    QEL_Os2VideoData *data = QEL_CurrentVideo->driver_data;
    // The back end is called from the test's thread while the window thread is running, so the
    // driver mutex is held round the call.
    DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    QEL_Os2VmanBackend.SetMode(data, data->desktop_mode);
    DosReleaseMutexSem(data->mutex);
    EXPECT_EQ(Switches(), 1);

    ASSERT_EQ(QEL_WM_ToggleFullScreen(s), 1);
    Sync();
    ASSERT_EQ(Switches(&ids), 2);
    // Going back to a window is the second switch, and it leads to the desktop's mode 7.
    EXPECT_EQ(ids[1], 7u);
    os2emu_DisplayGetFormat(&f);
    EXPECT_EQ(f.width, 1024);
    EXPECT_EQ(f.fourcc, FOURCC_BGR4);
    DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    // A null mode asks for the desktop to be restored. That has already happened, so the count
    // stays at 2.
    QEL_Os2VmanBackend.SetMode(data, nullptr);
    DosReleaseMutexSem(data->mutex);
    EXPECT_EQ(Switches(), 2);
}

TEST_F(Os2Vman, ExactSizeAtAnotherDepthGivesAShadow)
{
    // 640 x 480 is listed first at 16 bits (R565): an 8-bit request gets that
    // mode and an 8-bit shadow over it.
    QEL_Surface *s = Start(640, 480, 8, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> ids;
    ASSERT_EQ(Switches(&ids), 1);
    EXPECT_EQ(ids[0], 4u);
    // The 8-bit surface the program draws on is separate from the 16-bit one the driver shows; the
    // update converts from one to the other.
    ASSERT_NE(QEL_CurrentVideo->shadow, nullptr);
    QEL_Surface *screen = QEL_CurrentVideo->screen;
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    Pattern(s);
    QEL_UpdateRect(s, 0, 0, 0, 0);
    // Compared with the screen surface and not with s, whose pixels are palette indices and cannot
    // equal 16-bit colours.
    EXPECT_EQ(Differences(0, 0, 640, 480, [&](int x, int y) { return Raw(screen, x, y); }, false, 3), 0);
}

TEST_F(Os2Vman, PaletteEntriesBeyondTheLastAreCut)
{
    ASSERT_EQ(QEL_Init(QEL_INIT_VIDEO | QEL_INIT_NOSIGNALS), 0) << QEL_GetError();
    QEL_Os2VideoData *data = QEL_CurrentVideo->driver_data;
    std::vector<QEL_Color> colours(10);
    for (int i = 0; i < 10; ++i)
        colours[i] = QEL_Color{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0};
    // Entries 250 to 259 are asked for but the palette ends at 255, so the first six colours are
    // stored and the result is 0 for a request that did not fit. Colour 5 is (5, 10, 15), hence
    // 0x050A0F in the last entry.
    EXPECT_EQ(QEL_VmanSetPalette(data, 250, 10, colours.data()), 0);
    uint32_t palette[256];
    os2emu_DisplayGetPalette(palette);
    EXPECT_EQ(palette[250], 0u);
    EXPECT_EQ(palette[255], 0x050A0Fu);
    // An empty request fits and gives 1; one that starts at 256 has no room at all and gives 0.
    EXPECT_EQ(QEL_VmanSetPalette(data, 0, 0, colours.data()), 1);
    EXPECT_EQ(QEL_VmanSetPalette(data, 256, 1, colours.data()), 0);
    EXPECT_EQ(QEL_VmanSetPalette(data, 10, 4, colours.data()), 1);
}

TEST_F(Os2Vman, GraphicsEngineIsCalledWhenTheSettingsAskForIt)
{
    // Written before video starts, because settings are loaded once and a later change would not
    // be noticed.
    std::ofstream(home_.dir() / "qel.ini") << "* GreCalls: yes\n";
    QEL_Surface *s = Start(320, 200, 8, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(QEL_WM_ToggleFullScreen(s), 1);
    Sync();
    os2emu_GreCall calls[8];
    // Entering full screen and leaving it again give two calls in all, recorded in order.
    ASSERT_EQ(os2emu_GreCalls(calls, 8), 2);
    EXPECT_EQ(calls[0].entry, 63);
    EXPECT_EQ(calls[0].function, 0x40B7u);
    EXPECT_EQ(calls[1].entry, 65);
    EXPECT_EQ(calls[1].function, 0x40B8u);
}

TEST_F(Os2Vman, UserResizeOfAResizableWindowPostsOneResize)
{
    ASSERT_NE(Start(320, 200, 32, QEL_SURFACE_RESIZABLE), nullptr);
    QEL_Event e;
    // Empties the queue so that events from starting up are not counted as the user's resize.
    while (QEL_PollEvent(&e)) {
    }
    // Static, so a repeated run in the same process asks for 501, 502 and so on, and a size left
    // over from an earlier round cannot pass for the new one.
    static int round = 0;
    const int w = 500 + round++;
    ASSERT_EQ(os2emu_PmUserResize(frame_, w, 250), 1);
    Sync();
    // The emulated clock is moved on by hand, so the test does not have to sleep.
    os2emu_ClockAdvanceMs(1500);
    int resizes = 0, got_w = 0, got_h = 0;
    // May run several times until a resize arrives. It empties the queue on each pass, so a second
    // resize in the same batch raises the count to 2 and fails the check below.
    ASSERT_TRUE(Eventually([&] {
        while (QEL_PollEvent(&e))
            if (e.type == QEL_VIDEORESIZE) {
                ++resizes;
                got_w = e.resize.w;
                got_h = e.resize.h;
            }
        return resizes > 0;
    }));
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(got_w, w);
    EXPECT_EQ(got_h, 250);
}

} // namespace
} // namespace qeltest

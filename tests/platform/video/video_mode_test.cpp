// Video modes over the test driver: what depth and size a request gets, which
// surfaces a mode is made of (screen, shadow, public), the centring of a
// picture in a larger mode, and the failures of a mode change.
#include <gtest/gtest.h>

#include "display_reference.h"
#include "fake_video_driver.h"
#include "platform/core/subsystems.h"
#include "platform/events/events_internal.h"
#include "platform/video/pixel_format.h"
#include "qel.h"
#include "qel_events.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"

namespace {

using qeltest::FakeDisplay;
using qeltest::FakeVideoDriver;

// Builds a default display that differs only in its list of full-screen modes. The tests give the
// modes largest first, the order in which QEL_ListModes returns them.
FakeDisplay WithModes(std::vector<QEL_Rect> modes)
{
    FakeDisplay d;
    d.modes = std::move(modes);
    return d;
}

TEST(VideoMode, ModeChecksTakeTheDepthRowAndTheModeLists)
{
    FakeVideoDriver driver(WithModes({{0, 0, 1024, 768}, {0, 0, 800, 600}}));
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // depth is the expected answer, and 0 means refused. Depths 7 and 33 lie just outside the
    // range of 8 to 32, and 1025 is one pixel wider than the largest mode.
    struct Case {
        int w, h, bpp;
        uint32_t flags;
        int depth;
    } cases[] = {
        {0, 480, 16, 0, 0},
        {640, -1, 16, 0, 0},
        {640, 480, 7, 0, 0},
        {640, 480, 33, 0, 0},
        {640, 480, 16, 0, 16}, // windowed: any size at the requested depth
        {5000, 5000, 24, 0, 24},
        {640, 480, 15, QEL_SURFACE_FULLSCREEN, 15}, // the any-size flag takes the larger modes
        {1024, 768, 8, QEL_SURFACE_FULLSCREEN, 8},
        {1025, 768, 32, QEL_SURFACE_FULLSCREEN, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QEL_VideoModeOK(c.w, c.h, c.bpp, c.flags), c.depth) << c.w << "x" << c.h << "x" << c.bpp;
    EXPECT_EQ(QEL_ListModes(nullptr, 0), reinterpret_cast<QEL_Rect **>(-1));
    // A null format asks for the desktop's own. The two modes are followed by the null pointer
    // that ends the list, hence the check of full[2].
    QEL_Rect **full = QEL_ListModes(nullptr, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full[0]->w, 1024);
    EXPECT_EQ(full[2], nullptr);
}

TEST(VideoMode, WithoutTheAnySizeFlagTheSmallestModeThatHoldsTheRequestIsChosen)
{
    FakeVideoDriver driver(WithModes({{0, 0, 1280, 1024}, {0, 0, 1024, 768}, {0, 0, 800, 600}}));
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // The flag belongs to the device, so it can only be cleared once QEL_VideoInit has set one up.
    QEL_CurrentVideo->any_size = 0;
    // The check and the mode change differ on purpose here: QEL_VideoModeOK wants a listed mode of
    // exactly this size, while QEL_SetVideoMode takes a larger one. All three modes hold 700x500,
    // and 800x600 is the smallest.
    EXPECT_EQ(QEL_VideoModeOK(700, 500, 32, QEL_SURFACE_FULLSCREEN), 0);
    QEL_Surface *s = QEL_SetVideoMode(700, 500, 32, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr) << QEL_GetError();
    EXPECT_EQ(FakeVideoDriver::log().last_mode_w, 800);
    EXPECT_EQ(FakeVideoDriver::log().last_mode_h, 600);
    EXPECT_EQ(s->w, 700); // the picture stays the size asked for
    // No mode holds 2000x2000, so the request fails and the message names the size asked for.
    EXPECT_EQ(QEL_SetVideoMode(2000, 2000, 32, QEL_SURFACE_FULLSCREEN), nullptr);
    EXPECT_STREQ(QEL_GetError(), "No video mode large enough for 2000x2000");
}

TEST(VideoMode, BadRequestsAreRefusedWithTheirTexts)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    EXPECT_EQ(QEL_SetVideoMode(640, 480, 7, 0), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Invalid bits per pixel (range is {8...32})");
    EXPECT_EQ(QEL_SetVideoMode(-640, 480, 16, 0), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Invalid width or height");
    // Both requests are turned down before the driver hears of them, so a bad request cannot
    // disturb the current mode.
    EXPECT_EQ(FakeVideoDriver::log().set_mode_calls, 0);
}

TEST(VideoMode, ZeroRequestGivesTheDesktopWithoutAShadow)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // A zero width, height or depth is filled in from the desktop, here 1024x768 at 32 bits. As
    // the depth is then the desktop's, no shadow is needed.
    QEL_Surface *s = QEL_SetVideoMode(0, 0, 0, 0);
    ASSERT_NE(s, nullptr) << QEL_GetError();
    EXPECT_EQ(s->w, 1024);
    EXPECT_EQ(s->h, 768);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    EXPECT_EQ(QEL_CurrentVideo->shadow, nullptr);
    EXPECT_EQ(s, QEL_CurrentVideo->screen);
    EXPECT_TRUE(s->flags & QEL_SURFACE_NOFRAME); // the driver has no window-manager bit
}

// Windowed requests on a 32-bit desktop, whose window always has the desktop's depth.
TEST(VideoMode, ShadowSurfacesStandInForDepthsTheScreenCannotShow)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // public_bpp is the depth of the surface the caller gets when it is a shadow. The cases run on
    // one device, so they also cover changes from a mode with a shadow to one without and back.
    struct Case {
        int bpp;
        uint32_t flags;
        int public_bpp; // 0: no shadow
    } cases[] = {
        {8, 0, 8},
        {8, QEL_SURFACE_ANYFORMAT, 0},
        {15, 0, 15},
        {16, 0, 16},
        {24, 0, 24},
        {32, 0, 0},
        {32, QEL_SURFACE_HWPALETTE, 0}, // a palette request above 8 bits is dropped
    };
    for (const Case &c : cases) {
        QEL_Surface *s = QEL_SetVideoMode(160, 120, c.bpp, c.flags);
        ASSERT_NE(s, nullptr) << QEL_GetError();
        QEL_VideoDevice *d = QEL_CurrentVideo;
        // Whatever was asked for, the real screen keeps 32 bits; only the caller's surface
        // differs.
        EXPECT_EQ(d->screen->format->BitsPerPixel, 32) << c.bpp;
        EXPECT_EQ(d->public_surface, s);
        if (!c.public_bpp) {
            EXPECT_EQ(d->shadow, nullptr) << c.bpp;
            EXPECT_EQ(s, d->screen);
            continue;
        }
        ASSERT_EQ(d->shadow, s) << c.bpp;
        EXPECT_EQ(s->format->BitsPerPixel, c.public_bpp);
        EXPECT_EQ(s->w, 160);
        EXPECT_EQ(s->h, 120);
        // An 8-bit shadow counts as having a hardware palette, since the library emulates one, and
        // it starts with the dither colours. Three bytes per entry are compared: red, green and
        // blue, without the unused fourth.
        if (c.bpp == 8) {
            EXPECT_TRUE(s->flags & QEL_SURFACE_HWPALETTE);
            QEL_Color dither[256];
            QEL_FillDitherColors(dither, 8);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(std::memcmp(&s->format->palette->colors[i], &dither[i], 3), 0) << i;
        }
    }
}

TEST(VideoMode, AnEightBitDesktopGetsTheDitherPaletteOnEveryModeChange)
{
    FakeDisplay display;
    // A palette display has no colour masks, so they are cleared along with the change of depth.
    display.bpp = 8, display.rmask = display.gmask = display.bmask = 0;
    FakeVideoDriver driver(display);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(64, 64, 8, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(QEL_CurrentVideo->shadow, nullptr);
    // One mode change sends the palette once, as a single run of 256 entries from 0.
    ASSERT_EQ(FakeVideoDriver::log().set_colors.size(), 1u);
    const auto &sent = FakeVideoDriver::log().set_colors[0];
    EXPECT_EQ(sent.first, 0);
    ASSERT_EQ(sent.second.size(), 256u);
    // Indices are read as three bits of red, three of green and two of blue. 0xE0 sets all the red
    // bits and 0x03 both blue bits, so each gives a full 0xFF in its channel.
    EXPECT_EQ(sent.second[0xE0].r, 0xFF);
    EXPECT_EQ(sent.second[0x03].b, 0xFF);
}

TEST(VideoMode, ASmallerPictureIsCentredInTheDriversLargerSurface)
{
    FakeDisplay display = WithModes({{0, 0, 1024, 768}, {0, 0, 800, 600}});
    // Makes the driver hand back a surface the size of its mode and not of the request, which is
    // what calls for centring.
    display.return_mode_size = true;
    FakeVideoDriver driver(display);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(640, 480, 32, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr) << QEL_GetError();
    // The request keeps its size and the driver picks the mode that holds it.
    EXPECT_EQ(FakeVideoDriver::log().last_mode_w, 640);
    EXPECT_EQ(FakeVideoDriver::fb_width(), 800);
    EXPECT_EQ(s->w, 640);
    EXPECT_EQ(s->h, 480);
    // Half of the spare room on each axis: (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60.
    EXPECT_EQ(QEL_CurrentVideo->offset_x, 80);
    EXPECT_EQ(QEL_CurrentVideo->offset_y, 60);
    // The surface's offset is in bytes: 80 pixels of 4 bytes plus 60 rows. With a pitch of 3200
    // that is 320 + 192000 = 192320.
    EXPECT_EQ(s->offset, 80 * 4 + 60 * s->pitch);
    // Clipping is measured within the picture, so drawing cannot spill into the black border.
    QEL_Rect clip;
    QEL_GetClipRect(s, &clip);
    EXPECT_EQ(clip.w, 640);
    EXPECT_EQ(clip.h, 480);
    // The whole mode was cleared to black and shown; the picture lands centred.
    EXPECT_EQ(FakeVideoDriver::FramebufferPixel(0, 0), 0u);
    EXPECT_EQ(FakeVideoDriver::FramebufferPixel(799, 599), 0u);
    qeltest::FillRandom(s, 7);
    QEL_UpdateRect(s, 0, 0, 0, 0);
    EXPECT_TRUE(qeltest::FramebufferShows(s, s->format, 80, 60, QEL_Rect{0, 0, 640, 480}));
    // The pixel just left of the picture's first one, and then the one diagonally past its last,
    // at (80 + 640, 60 + 480). Both must stay black after the update.
    EXPECT_EQ(FakeVideoDriver::FramebufferPixel(79, 60), 0u);
    EXPECT_EQ(FakeVideoDriver::FramebufferPixel(720, 540), 0u);
    EXPECT_EQ(FakeVideoDriver::log().outside_rects, 0);
}

TEST(VideoMode, RepeatedModeChangesKeepNoOldShadowAlive)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(64, 64, 8, 0), nullptr);
    // The baseline already includes one screen and one shadow, so replacing the mode five times
    // must leave the count unchanged.
    const int live = QEL_LiveSurfaceCount;
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(QEL_SetVideoMode(64 + i, 64, 8, 0), nullptr);
    EXPECT_EQ(QEL_LiveSurfaceCount, live);
    // At the desktop's own depth no shadow is made, so the count drops by exactly the one that was
    // released.
    ASSERT_NE(QEL_SetVideoMode(64, 64, 32, 0), nullptr);
    EXPECT_EQ(QEL_LiveSurfaceCount, live - 1);
}

TEST(VideoMode, FailedModeChangesReturnNullAndLeaveNoPublicSurface)
{
    FakeDisplay display;
    FakeVideoDriver driver(display);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(64, 64, 8, 0), nullptr);

    // The failure is switched on after a working mode exists, to show what a refused change does
    // to it: the caller's surface is gone, while the device still has a screen.
    FakeVideoDriver::display().set_mode_fails = true;
    EXPECT_EQ(QEL_SetVideoMode(32, 32, 32, 0), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Fake display refuses the mode");
    EXPECT_EQ(QEL_GetVideoSurface(), nullptr);
    EXPECT_NE(QEL_CurrentVideo->screen, nullptr); // the driver's previous screen stays
    FakeVideoDriver::display().set_mode_fails = false;

    // Here the driver succeeds but returns too small a surface. The core has to notice this itself
    // and report its own text.
    FakeVideoDriver::display().return_smaller = true;
    EXPECT_EQ(QEL_SetVideoMode(32, 32, 32, 0), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Video mode smaller than requested");
    FakeVideoDriver::display().return_smaller = false;

    // Two failures in a row must not block a later request, even one that needs a new shadow.
    ASSERT_NE(QEL_SetVideoMode(40, 30, 16, 0), nullptr) << QEL_GetError();
}

TEST(VideoMode, AnOpenGlRequestFailsAndTheDisplayStaysUsable)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(64, 64, 32, 0), nullptr);
    // The driver has already freed the old screen when it answers without
    // OpenGL; the core must not put that surface back.
    EXPECT_EQ(QEL_SetVideoMode(64, 64, 32, QEL_SURFACE_OPENGL), nullptr);
    EXPECT_STREQ(QEL_GetError(), "OpenGL not available");
    // The next mode starts without an old screen to build on. At 16 bits it also needs a shadow,
    // so the update that follows uses both new surfaces.
    QEL_Surface *s = QEL_SetVideoMode(48, 48, 16, 0);
    ASSERT_NE(s, nullptr) << QEL_GetError();
    QEL_UpdateRect(s, 0, 0, 0, 0);
    EXPECT_EQ(FakeVideoDriver::log().outside_rects, 0);
}

TEST(VideoMode, ModeChangesReleaseInputAndBoundTheMouseToThePicture)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(640, 480, 32, 0), nullptr);
    QEL_KeyInfo key{};
    key.code = 97; // "a"
    QEL_QueueKeyEvent(1, &key);
    QEL_QueueButtonEvent(1, 1, 10, 10);
    ASSERT_TRUE(QEL_GetKeyState(nullptr)[97]);

    // The key and the button are still held when the mode changes. No release event is queued, so
    // it is the change itself that lets go of both.
    ASSERT_NE(QEL_SetVideoMode(320, 200, 32, 0), nullptr);
    EXPECT_FALSE(QEL_GetKeyState(nullptr)[97]);
    EXPECT_EQ(QEL_GetMouseState(nullptr, nullptr), 0);
    // The position is far outside the picture and is held at its last pixel, 320 - 1 and 200 - 1.
    // Limits left from the 640x480 mode would give 639 and 479.
    QEL_QueueMotionEvent(0, 0, 1000, 1000);
    int x = 0, y = 0;
    QEL_GetMouseState(&x, &y);
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 199);
}

} // namespace

// Window-manager requests over the test driver: caption, icon and its mask,
// minimising, the input grab in windowed and full-screen forms, and the
// full-screen toggle.
#include <gtest/gtest.h>

#include "fake_video_driver.h"
#include "qel.h"
#include "surface_helpers.h"

namespace {

using qeltest::FakeDisplay;
using qeltest::FakeVideoDriver;

// Sends window-manager requests to a fake driver and compares what the caller gets back with what
// the driver's log recorded. Caption, grab and iconify are also tried before video starts, where
// they must report nothing or 0. The icon test builds its expected masks with MaskOf from one
// pattern of opaque pixels. The grab and toggle tests need a display with a mode list, and read
// the device's input_grab, which holds 1 for a windowed grab and 3 for a full-screen one.
FakeDisplay WithFullScreen()
{
    FakeDisplay d;
    d.modes = {{0, 0, 640, 480}};
    return d;
}

TEST(VideoWm, CaptionsAreKeptAndPassedOn)
{
    FakeVideoDriver driver;
    // The pointers start as non-null junk, so a null afterwards proves that the call wrote it.
    char *title = reinterpret_cast<char *>(1), *icon = reinterpret_cast<char *>(1);
    QEL_WM_GetCaption(&title, &icon);
    EXPECT_EQ(title, nullptr);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_WM_SetCaption("first", "icon");
    QEL_WM_SetCaption(nullptr, nullptr); // nothing given: nothing changes, the driver is not told
    // A null icon leaves the earlier one alone, so "icon" is still reported below beside the new
    // title.
    QEL_WM_SetCaption("second", nullptr);
    QEL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "second");
    EXPECT_STREQ(icon, "icon");
    EXPECT_EQ(FakeVideoDriver::log().caption_calls, 2);
    EXPECT_EQ(FakeVideoDriver::log().caption, "second");
    // Both outputs are optional; the call has to return without writing through either.
    QEL_WM_GetCaption(nullptr, nullptr);
}

// Rows of (w + 7) / 8 bytes, most significant bit first; the bits past the
// width stay set, as in a mask that starts all ones.
std::vector<uint8_t> MaskOf(const std::vector<bool> &opaque, int w, int h)
{
    // For a width of 11 a row takes (11 + 7) / 8 = 2 bytes, so 5 rows make 10 bytes, all starting
    // as opaque.
    std::vector<uint8_t> m(static_cast<size_t>(h) * ((w + 7) / 8), 0xFF);
    // Clears one bit for each transparent pixel. Pixel x = 9 lies in byte 1 of its row under 0x80
    // >> 1 = 0x40. With 11 columns the low five bits of the second byte are padding and are never
    // cleared.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!opaque[static_cast<size_t>(y * w + x)])
                m[static_cast<size_t>(y * ((w + 7) / 8) + x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    return m;
}

TEST(VideoWm, IconMasksComeFromTheColourKeyOrTheAlphaChannel)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // 11 is not a multiple of 8, so each row ends in a partly used byte and a wrong row stride or
    // padding shows.
    const int w = 11, h = 5;
    std::vector<bool> opaque(w * h);
    // Each third pixel is transparent. As 11 is not a multiple of 3, the pattern shifts from row
    // to row: row 1 starts at i = 11, which is opaque, while row 0 starts with a transparent
    // pixel.
    for (int i = 0; i < w * h; ++i)
        opaque[static_cast<size_t>(i)] = (i * 7) % 3 != 0;

    qeltest::SurfacePtr keyed(QEL_CreateRGBSurface(0, w, h, 8, 0, 0, 0, 0));
    // Opaque pixels take the values 3 to 13, which stay clear of the key 200.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            qeltest::Put(keyed.get(), x, y, opaque[static_cast<size_t>(y * w + x)] ? 3 + x : 200);
    QEL_SetColorKey(keyed.get(), QEL_SURFACE_COLORKEY, 200);
    QEL_WM_SetIcon(keyed.get(), nullptr);
    EXPECT_EQ(FakeVideoDriver::log().icon_mask, MaskOf(opaque, w, h));

    // A run-length encoded icon has its pixels only while locked.
    qeltest::SurfacePtr rle(QEL_CreateRGBSurface(0, w, h, 16, 0, 0, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            qeltest::Put(rle.get(), x, y, opaque[static_cast<size_t>(y * w + x)] ? 0x1234 + x : 0xF81F);
    // The flag merely permits encoding; the blit below is what makes it happen, and the assertion
    // after it keeps the test from passing on a plain surface.
    QEL_SetColorKey(rle.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, 0xF81F);
    qeltest::SurfacePtr target(QEL_CreateRGBSurface(0, w, h, 16, 0, 0, 0, 0));
    ASSERT_EQ(QEL_UpperBlit(rle.get(), nullptr, target.get(), nullptr), 0);
    ASSERT_TRUE(rle->flags & QEL_SURFACE_RLE);
    QEL_WM_SetIcon(rle.get(), nullptr);
    EXPECT_EQ(FakeVideoDriver::log().icon_mask, MaskOf(opaque, w, h));

    qeltest::SurfacePtr alpha(QEL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u));
    // Opaque pixels are black with alpha 1 and transparent ones white with alpha 0, so any
    // non-zero alpha must count as opaque and the colour must have no say.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            qeltest::Put(alpha.get(), x, y, opaque[static_cast<size_t>(y * w + x)] ? 0x01000000u : 0x00FFFFFFu);
    QEL_WM_SetIcon(alpha.get(), nullptr);
    EXPECT_EQ(FakeVideoDriver::log().icon_mask, MaskOf(opaque, w, h));

    // Neither key nor alpha: all of it shows; a mask of the caller's goes as it is.
    qeltest::SurfacePtr plain(QEL_CreateRGBSurface(0, w, h, 24, 0, 0, 0, 0));
    QEL_WM_SetIcon(plain.get(), nullptr);
    EXPECT_EQ(FakeVideoDriver::log().icon_mask, std::vector<uint8_t>(static_cast<size_t>(h) * 2, 0xFF));
    // A pattern that the all-ones mask could not produce, so a match means that the caller's bytes
    // were used.
    std::vector<uint8_t> given(static_cast<size_t>(h) * 2, 0x5A);
    QEL_WM_SetIcon(plain.get(), given.data());
    EXPECT_EQ(FakeVideoDriver::log().icon_mask, given);
    QEL_WM_SetIcon(nullptr, nullptr);
    // Six icons were set, but the null surface never reaches the driver.
    EXPECT_EQ(FakeVideoDriver::log().icon_calls, 5);
}

TEST(VideoWm, TheGrabIsStoredInItsFullScreenFormButReportedPlain)
{
    FakeVideoDriver driver(WithFullScreen());
    // Without video there is nothing to grab, so even a request to turn it on reports 0.
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_ON), 0);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    auto &log = FakeVideoDriver::log();
    ASSERT_NE(QEL_SetVideoMode(64, 64, 32, 0), nullptr);
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_ON), 1);
    EXPECT_EQ(QEL_CurrentVideo->input_grab, 1);
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_ON), 1);
    EXPECT_EQ(log.grab_calls, 1); // no change, no call
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_OFF), 0);
    EXPECT_EQ(log.grab_calls, 2);

    ASSERT_NE(QEL_SetVideoMode(64, 64, 32, QEL_SURFACE_FULLSCREEN), nullptr);
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_ON), 1);
    // The stored form is 3 while the call above returned 1: callers see plain on or off.
    EXPECT_EQ(QEL_CurrentVideo->input_grab, 3);
    EXPECT_EQ(log.grab, 3);
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_QUERY), 1);
    // A mode change keeps the grab in force.
    ASSERT_NE(QEL_SetVideoMode(64, 64, 32, 0), nullptr);
    // Leaving full screen turns the stored 3 back into 1 without a new grab request.
    EXPECT_EQ(QEL_CurrentVideo->input_grab, 1);
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_QUERY), 1);
}

TEST(VideoWm, TogglingFullScreenMovesTheFlagsAndTheGrabsForm)
{
    FakeVideoDriver driver(WithFullScreen());
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // Eight bits give a public surface apart from the real screen, as asserted below, so the test
    // can see that a toggle updates the flags of both.
    QEL_Surface *s = QEL_SetVideoMode(64, 64, 8, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s, QEL_CurrentVideo->screen);
    QEL_WM_GrabInput(QEL_GRAB_ON);
    EXPECT_EQ(QEL_WM_ToggleFullScreen(QEL_CurrentVideo->screen), 0); // only the public surface
    EXPECT_EQ(QEL_WM_ToggleFullScreen(s), 1);
    EXPECT_TRUE(s->flags & QEL_SURFACE_FULLSCREEN);
    EXPECT_TRUE(QEL_CurrentVideo->screen->flags & QEL_SURFACE_FULLSCREEN);
    EXPECT_EQ(QEL_CurrentVideo->input_grab, 3);
    EXPECT_TRUE(FakeVideoDriver::log().full_screen);
    EXPECT_EQ(QEL_WM_ToggleFullScreen(s), 1);
    EXPECT_FALSE(s->flags & QEL_SURFACE_FULLSCREEN);
    EXPECT_EQ(QEL_CurrentVideo->input_grab, 1);
    // Three toggles were asked for; the one on the inner screen surface was turned away before the
    // driver.
    EXPECT_EQ(FakeVideoDriver::log().toggle_calls, 2);
}

TEST(VideoWm, IconifyAsksTheDriver)
{
    FakeVideoDriver driver;
    EXPECT_EQ(QEL_WM_IconifyWindow(), 0);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    EXPECT_EQ(QEL_WM_IconifyWindow(), 1);
    EXPECT_EQ(FakeVideoDriver::log().iconify_calls, 1);
    EXPECT_EQ(QEL_GetWMInfo(nullptr), 0);
}

} // namespace

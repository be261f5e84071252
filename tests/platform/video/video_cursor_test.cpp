// Cursors over the test driver: the system pointer where the driver takes a
// cursor, and the software cursor where it declines (full screen, large
// cursors), drawn into and erased from the screen so that the framebuffer
// shows the picture with the cursor on top and, once it moves or hides, the
// picture exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "display_reference.h"
#include "support/eventually.h"
#include "fake_video_driver.h"
#include "platform/events/events_internal.h"
#include "qel.h"
#include "qel_mouse.h"

namespace {

using qeltest::FakeDisplay;
using qeltest::FakeVideoDriver;

// The default arrow: data and mask rows, most significant bit leftmost.
constexpr uint16_t kData[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
constexpr uint16_t kMask[16] = {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80,
                                0xFFC0, 0xFFE0, 0xFE00, 0xEF00, 0xCF00, 0x8780, 0x0780, 0x0300};

using Picture = std::vector<uint32_t>;

Picture Snapshot()
{
    Picture p;
    for (int y = 0; y < FakeVideoDriver::fb_height(); ++y)
        for (int x = 0; x < FakeVideoDriver::fb_width(); ++x)
            p.push_back(FakeVideoDriver::FramebufferPixel(x, y));
    return p;
}

// The picture with a cursor of these rows (16 wide) whose top-left corner is
// at (cx, cy), clipped to the picture.
Picture WithCursor(const Picture &under, int cx, int cy, const uint16_t *data, const uint16_t *mask, int rows,
                   uint32_t white, uint32_t black)
{
    Picture p = under;
    const int w = FakeVideoDriver::fb_width(), h = FakeVideoDriver::fb_height();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 16; ++c) {
            const int x = cx + c, y = cy + r;
            const unsigned bit = 0x8000u >> c;
            if (x < 0 || y < 0 || x >= w || y >= h || !((mask[r] | data[r]) & bit))
                continue;
            p[static_cast<size_t>(y) * w + x] = (data[r] & bit) ? black : white;
        }
    return p;
}

::testing::AssertionResult Shows(const Picture &want)
{
    const Picture got = Snapshot();
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "pixel (" << i % FakeVideoDriver::fb_width() << ", "
                                                 << i / FakeVideoDriver::fb_width() << ") shows 0x" << std::hex
                                                 << got[i] << ", should be 0x" << want[i];
    return ::testing::AssertionSuccess();
}

FakeDisplay FullScreenModes()
{
    FakeDisplay d;
    d.modes = {{0, 0, 640, 480}};
    return d;
}

// A picture drawn with the cursor hidden, then shown: the test's starting point.
Picture DrawPictureUnderHiddenCursor(QEL_Surface *s, uint32_t seed)
{
    QEL_ShowCursor(0);
    qeltest::FillRandom(s, seed);
    QEL_Flip(s);
    return Snapshot();
}

TEST(VideoCursor, WidthsRoundUpToWholeBytesAndTheHotSpotMustLieInside)
{
    uint8_t bits[2 * 4] = {};
    QEL_Cursor *c = QEL_CreateCursor(bits, bits, 10, 4, 12, 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->area.w, 16);
    EXPECT_EQ(c->area.h, 4);
    QEL_FreeCursor(c);
    for (auto [x, y] : {std::pair{16, 0}, std::pair{-1, 0}, std::pair{0, 4}, std::pair{0, -1}}) {
        EXPECT_EQ(QEL_CreateCursor(bits, bits, 10, 4, x, y), nullptr);
        EXPECT_STREQ(QEL_GetError(), "Cursor hot spot doesn't lie within cursor");
    }
    EXPECT_EQ(QEL_CreateCursor(bits, bits, 0, 4, 0, 0), nullptr);
}

TEST(VideoCursor, FullScreenCursorIsDrawnMovedAndErasedInSoftware)
{
    FakeVideoDriver driver(FullScreenModes());
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(64, 48, 32, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr);
    const Picture picture = DrawPictureUnderHiddenCursor(s, 31);

    EXPECT_EQ(QEL_ShowCursor(1), 0);
    EXPECT_EQ(FakeVideoDriver::log().shown_pointer, nullptr); // the driver declines in full screen
    EXPECT_TRUE(Shows(WithCursor(picture, 0, 0, kData, kMask, 16, 0xFFFFFFFFu, 0)));

    QEL_QueueMotionEvent(0, 0, 30, 20);
    EXPECT_TRUE(Shows(WithCursor(picture, 30, 20, kData, kMask, 16, 0xFFFFFFFFu, 0)));
    // Half past the right and bottom edges: only the columns and rows inside.
    QEL_QueueMotionEvent(0, 0, 58, 40);
    EXPECT_TRUE(Shows(WithCursor(picture, 58, 40, kData, kMask, 16, 0xFFFFFFFFu, 0)));
    EXPECT_EQ(FakeVideoDriver::log().outside_rects, 0);

    EXPECT_EQ(QEL_ShowCursor(0), 1);
    EXPECT_TRUE(Shows(picture));
    EXPECT_EQ(QEL_ShowCursor(-1), 0);
    EXPECT_TRUE(Shows(picture));
}

TEST(VideoCursor, ACursorReachingPastTheTopLeftIsClipped)
{
    FakeVideoDriver driver(FullScreenModes());
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(40, 40, 16, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr);
    const Picture picture = DrawPictureUnderHiddenCursor(s, 32);
    // A plus sign of 16 x 8 with its hot spot in the middle.
    uint16_t data[8], mask[8];
    for (int r = 0; r < 8; ++r) {
        data[r] = r == 4 ? 0xFFFF : 0x0100;
        mask[r] = 0x0380;
    }
    uint8_t d8[16], m8[16];
    for (int r = 0; r < 8; ++r) {
        d8[2 * r] = static_cast<uint8_t>(data[r] >> 8), d8[2 * r + 1] = static_cast<uint8_t>(data[r]);
        m8[2 * r] = static_cast<uint8_t>(mask[r] >> 8), m8[2 * r + 1] = static_cast<uint8_t>(mask[r]);
    }
    QEL_Cursor *plus = QEL_CreateCursor(d8, m8, 16, 8, 8, 4);
    ASSERT_NE(plus, nullptr);
    QEL_SetCursor(plus);
    QEL_QueueMotionEvent(0, 0, 3, 2);
    QEL_ShowCursor(1);
    EXPECT_TRUE(Shows(WithCursor(picture, 3 - 8, 2 - 4, data, mask, 8, 0xFFFF, 0)));
    QEL_QueueMotionEvent(0, 0, 20, 20);
    EXPECT_TRUE(Shows(WithCursor(picture, 12, 16, data, mask, 8, 0xFFFF, 0)));
    QEL_FreeCursor(plus);
    EXPECT_NE(QEL_GetCursor(), plus);
    EXPECT_TRUE(Shows(WithCursor(picture, 20, 20, kData, kMask, 16, 0xFFFF, 0)));
}

TEST(VideoCursor, ShadowedSoftwareCursorReachesTheScreenAndLeavesThePicture)
{
    // A window whose system pointer is too small for the arrow, over a
    // 32-bit desktop: an 8-bit shadow and a software cursor.
    FakeDisplay display;
    display.pointer_size = 8;
    FakeVideoDriver driver(display);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(64, 48, 8, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s, QEL_CurrentVideo->shadow);
    const Picture picture = DrawPictureUnderHiddenCursor(s, 33);
    QEL_QueueMotionEvent(0, 0, 10, 12);
    QEL_ShowCursor(1);
    // Drawn on the screen itself: its own white and black.
    EXPECT_TRUE(Shows(WithCursor(picture, 10, 12, kData, kMask, 16, 0xFFFFFFFFu, 0)));
    // Drawn into the shadow for its copy: the shadow palette's white and black.
    qeltest::FillRandom(s, 34);
    QEL_Flip(s);
    QEL_ShowCursor(0);
    const Picture second = Snapshot();
    EXPECT_TRUE(qeltest::FramebufferShows(s, QEL_CurrentVideo->screen->format, 0, 0, QEL_Rect{0, 0, 64, 48}));
    QEL_ShowCursor(1);
    QEL_Flip(s);
    EXPECT_TRUE(Shows(WithCursor(second, 10, 12, kData, kMask, 16, 0x00FFFFFFu, 0)));
    // Moving it restores the pixels the shadow copy put under it.
    QEL_QueueMotionEvent(0, 0, 40, 30);
    EXPECT_TRUE(Shows(WithCursor(second, 40, 30, kData, kMask, 16, 0xFFFFFFFFu, 0)));
    QEL_ShowCursor(0);
    EXPECT_TRUE(Shows(second));
}

TEST(VideoCursor, EightBitScreensDrawWithTheNearestWhiteAndBlackOfTheCurrentPalette)
{
    FakeDisplay display = FullScreenModes();
    display.bpp = 8, display.rmask = display.gmask = display.bmask = 0;
    FakeVideoDriver driver(display);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(32, 32, 8, QEL_SURFACE_FULLSCREEN | QEL_SURFACE_HWPALETTE);
    ASSERT_NE(s, nullptr);
    QEL_ShowCursor(0);
    std::vector<QEL_Color> colours(256, QEL_Color{128, 0, 0, 0});
    colours[5] = QEL_Color{250, 250, 250, 0};
    colours[9] = QEL_Color{3, 3, 3, 0};
    ASSERT_EQ(QEL_SetColors(s, colours.data(), 0, 256), 1);
    const Picture picture = DrawPictureUnderHiddenCursor(s, 35);
    QEL_QueueMotionEvent(0, 0, 4, 4);
    QEL_ShowCursor(1);
    EXPECT_TRUE(Shows(WithCursor(picture, 4, 4, kData, kMask, 16, 5, 9)));
}

TEST(VideoCursor, WindowedCursorsUseTheSystemPointerUnlessTooLarge)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(80, 80, 32, 0);
    ASSERT_NE(s, nullptr);
    auto &log = FakeVideoDriver::log();
    ASSERT_NE(log.shown_pointer, nullptr);
    EXPECT_EQ(log.shown_pointer->w, 16);
    EXPECT_EQ(log.shown_pointer->hot_x, 0);
    qeltest::FillRandom(s, 36);
    QEL_Flip(s);
    const Picture picture = Snapshot();
    QEL_QueueMotionEvent(0, 0, 20, 20);
    EXPECT_GT(log.pointer_moves, 0);
    EXPECT_TRUE(Shows(picture));

    // The driver is given the bitmaps as they came, before the mask takes in the data.
    std::vector<uint8_t> data(8 * 64, 0x0F), mask(8 * 64, 0xF0);
    QEL_Cursor *big = QEL_CreateCursor(data.data(), mask.data(), 64, 64, 0, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->wm_cursor, nullptr);
    EXPECT_EQ(big->mask[0], 0xFF);
    QEL_SetCursor(big);
    EXPECT_EQ(log.shown_pointer, nullptr);
    const Picture drawn = Snapshot();
    EXPECT_NE(drawn, picture);
    EXPECT_EQ(drawn[20 * 80 + 20], 0xFFFFFFFFu); // mask only: white
    EXPECT_EQ(drawn[20 * 80 + 24], 0u);          // data: black
    QEL_SetCursor(QEL_GetCursor()); // the same cursor again changes nothing
    EXPECT_EQ(Snapshot(), drawn);
    QEL_FreeCursor(big);
    EXPECT_TRUE(Shows(picture));
    ASSERT_NE(log.shown_pointer, nullptr);
    QEL_ShowCursor(0);
    EXPECT_EQ(log.shown_pointer, nullptr);
}

TEST(VideoCursor, AHiddenSoftwareCursorNeverRestoresStalePixels)
{
    FakeVideoDriver driver(FullScreenModes());
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(48, 48, 32, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr);
    const Picture picture = DrawPictureUnderHiddenCursor(s, 37);
    uint8_t bits[32];
    std::fill(std::begin(bits), std::end(bits), 0xFF);
    QEL_Cursor *block = QEL_CreateCursor(bits, bits, 16, 16, 0, 0);
    ASSERT_NE(block, nullptr);
    QEL_SetCursor(block);   // hidden: nothing is drawn, and nothing erased
    QEL_SetCursor(nullptr);
    EXPECT_TRUE(Shows(picture));
    QEL_ShowCursor(1);
    QEL_SetCursor(nullptr); // shown twice over: the second draw replaces the first
    QEL_QueueMotionEvent(0, 0, 20, 20);
    const uint16_t full[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                               0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    EXPECT_TRUE(Shows(WithCursor(picture, 20, 20, full, full, 16, 0xFFFFFFFFu, 0)));
    QEL_FreeCursor(block);
    QEL_FreeCursor(QEL_GetCursor()); // the default cursor is never freed
    ASSERT_NE(QEL_GetCursor(), nullptr);
    EXPECT_TRUE(Shows(WithCursor(picture, 20, 20, kData, kMask, 16, 0xFFFFFFFFu, 0)));
}

TEST(VideoCursor, WarpingMovesThePointerIntoTheCentredPicture)
{
    FakeDisplay display;
    display.modes = {{0, 0, 800, 600}};
    display.return_mode_size = true;
    FakeVideoDriver driver(display);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_WarpMouse(1, 1);
    EXPECT_STREQ(QEL_GetError(), "A video mode must be set before warping mouse");
    ASSERT_NE(QEL_SetVideoMode(640, 480, 32, QEL_SURFACE_FULLSCREEN), nullptr);
    QEL_WarpMouse(10, 20);
    EXPECT_EQ(FakeVideoDriver::log().warps, 1);
    EXPECT_EQ(FakeVideoDriver::log().warp_x, 90);
    EXPECT_EQ(FakeVideoDriver::log().warp_y, 80);
}

TEST(VideoCursor, WithoutAPointerWarpingPostsTheMotionItself)
{
    FakeDisplay display;
    display.offer_pointer = false;
    FakeVideoDriver driver(display);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(100, 100, 32, 0), nullptr);
    QEL_WarpMouse(33, 44);
    int x = 0, y = 0;
    QEL_GetMouseState(&x, &y);
    EXPECT_EQ(x, 33);
    EXPECT_EQ(y, 44);
}

// Cursor moves arriving from another thread (as the window thread's motion
// makes them) while the application changes modes: the software cursor is
// never drawn into a surface being replaced or freed.
TEST(VideoCursor, MovesFromAnotherThreadSurviveModeChanges)
{
    FakeVideoDriver driver(FullScreenModes());
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
        ASSERT_NE(QEL_SetVideoMode(64, 48, 32, QEL_SURFACE_FULLSCREEN), nullptr);
        std::atomic<bool> stop{false};
        std::atomic<int> moves{0};
        std::thread mover([&] {
            // Half the moves come as the window thread sends them, through
            // the motion poster, which reads the screen's centring.
            for (int i = 0; !stop.load(); ++i) {
                if (i % 2)
                    QEL_MoveCursor(i % 70 - 5, i % 50 - 5);
                else
                    QEL_QueueMotionEvent(0, 0, int16_t(i % 70 - 5), int16_t(i % 50 - 5));
                ++moves;
            }
        });
        for (int bpp : {32, 8, 16, 24}) {
            QEL_Surface *s = QEL_SetVideoMode(64 - round, 48, bpp, QEL_SURFACE_FULLSCREEN);
            ASSERT_NE(s, nullptr);
            QEL_Flip(s);
        }
        ASSERT_TRUE(qeltest::Eventually([&] { return moves.load() > 50; }));
        stop = true;
        mover.join();
        QEL_VideoQuit();
    }
}

} // namespace

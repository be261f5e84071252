// Updates over the test driver: the framebuffer must show exactly the pixels
// of the surface the application drew into, converted from a shadow where
// there is one, and no rectangle the driver gets may reach outside the
// screen surface, whatever the application passed.
#include <gtest/gtest.h>

#include "display_reference.h"
#include "fake_video_driver.h"
#include "qel.h"

namespace {

using qeltest::FakeDisplay;
using qeltest::FakeVideoDriver;
using qeltest::FramebufferShows;

struct Desktop {
    const char *name;
    int bpp;
    uint32_t r, g, b;
};

constexpr Desktop kDesktops[] = {
    {"bgr4", 32, 0xFF0000, 0xFF00, 0xFF},
    {"rgb3", 24, 0xFF, 0xFF00, 0xFF0000},
    {"r565", 16, 0xF800, 0x07E0, 0x1F},
    {"r555", 15, 0x7C00, 0x03E0, 0x1F},
};

FakeDisplay DisplayOf(const Desktop &d)
{
    FakeDisplay display;
    display.bpp = d.bpp, display.rmask = d.r, display.gmask = d.g, display.bmask = d.b;
    return display;
}


// Every requested depth on every desktop encoding, windowed: the whole
// picture, then one rectangle of a new picture and nothing else.
TEST(VideoUpdate, ShadowedAndDirectModesShowExactlyTheDrawnPixels)
{
    for (const Desktop &desk : kDesktops) {
        FakeVideoDriver driver(DisplayOf(desk));
        ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
        for (int bpp : {8, 15, 16, 24, 32}) {
            SCOPED_TRACE(std::string(desk.name) + " at " + std::to_string(bpp));
            QEL_Surface *s = QEL_SetVideoMode(67, 41, bpp, 0);
            ASSERT_NE(s, nullptr) << QEL_GetError();
            EXPECT_EQ(s->format->BitsPerPixel, bpp);
            const QEL_PixelFormat *screen = QEL_CurrentVideo->screen->format;
            qeltest::FillRandom(s, static_cast<uint32_t>(bpp));
            QEL_UpdateRect(s, 0, 0, 0, 0);
            EXPECT_TRUE(FramebufferShows(s, screen, 0, 0, QEL_Rect{0, 0, 67, 41}));

            qeltest::FillRandom(s, 1000u + static_cast<uint32_t>(bpp));
            QEL_Rect part{5, 7, 20, 9};
            QEL_UpdateRects(s, 1, &part);
            EXPECT_TRUE(FramebufferShows(s, screen, 0, 0, part));
            // Outside the rectangle the old picture stays.
            EXPECT_FALSE(FramebufferShows(s, screen, 0, 0, QEL_Rect{0, 0, 5, 41}));
            QEL_Flip(s);
            EXPECT_TRUE(FramebufferShows(s, screen, 0, 0, QEL_Rect{0, 0, 67, 41}));
            EXPECT_EQ(FakeVideoDriver::log().outside_rects, 0);
        }
    }
}

// Rectangles that reach past any edge, or lie wholly outside, are clipped to
// the surface before the shadow is copied and before the driver sees them.
TEST(VideoUpdate, EveryRectangleIsClippedToTheSurface)
{
    for (int bpp : {8, 32}) {
        SCOPED_TRACE(bpp);
        FakeVideoDriver driver;
        ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
        QEL_Surface *s = QEL_SetVideoMode(50, 40, bpp, 0);
        ASSERT_NE(s, nullptr);
        qeltest::FillRandom(s, 3);
        QEL_Rect rects[] = {
            {-10, -10, 20, 15},      // top-left corner
            {45, 35, 100, 100},      // bottom-right corner
            {-30000, 10, 65535, 2},  // across the whole width
            {60, 0, 10, 10},         // wholly right of it
            {0, -50, 10, 10},        // wholly above it
            {10, 10, 0, 5},          // empty
        };
        FakeVideoDriver::log().updates.clear();
        QEL_UpdateRects(s, 6, rects);
        const auto &seen = FakeVideoDriver::log().updates;
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(FakeVideoDriver::log().outside_rects, 0);
        const QEL_Rect want[] = {{0, 0, 10, 5}, {45, 35, 5, 5}, {0, 10, 50, 2}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(seen[i].x, want[i].x);
            EXPECT_EQ(seen[i].y, want[i].y);
            EXPECT_EQ(seen[i].w, want[i].w);
            EXPECT_EQ(seen[i].h, want[i].h);
            EXPECT_TRUE(FramebufferShows(s, QEL_CurrentVideo->screen->format, 0, 0, want[i]));
        }
        // The caller's rectangles are left as they were.
        EXPECT_EQ(rects[0].x, -10);
        EXPECT_EQ(rects[1].w, 100);
    }
}

TEST(VideoUpdate, UpdateRectTakesZeroSizesAsTheWholeSurfaceAndSkipsRectsPastTheEdge)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(50, 40, 32, 0);
    ASSERT_NE(s, nullptr);
    auto &seen = FakeVideoDriver::log().updates;
    seen.clear();
    QEL_UpdateRect(s, 40, 0, 11, 5); // one column past the right edge
    QEL_UpdateRect(s, 0, 30, 5, 11); // one row past the bottom
    EXPECT_TRUE(seen.empty());
    QEL_UpdateRect(s, -5, -5, 10, 10); // fits: x + w is inside
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, 0);
    EXPECT_EQ(seen[0].w, 5);
    EXPECT_EQ(seen[0].h, 5);
    QEL_UpdateRect(s, 10, 20, 0, 0);
    EXPECT_TRUE(seen.size() == 1u); // 10 + the whole width reaches past the edge
    QEL_UpdateRect(s, 0, 0, 0, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].w, 50);
    EXPECT_EQ(seen[1].h, 40);
}

TEST(VideoUpdate, SurfacesOtherThanTheDisplayAreNotShown)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(50, 40, 8, 0), nullptr);
    qeltest::SurfacePtr other(QEL_CreateRGBSurface(0, 50, 40, 8, 0, 0, 0, 0));
    FakeVideoDriver::log().updates.clear();
    QEL_UpdateRect(other.get(), 0, 0, 0, 0);
    EXPECT_EQ(QEL_Flip(other.get()), 0);
    QEL_UpdateRects(nullptr, 1, nullptr);
    EXPECT_TRUE(FakeVideoDriver::log().updates.empty());
}

// A double-buffered screen is flipped by the driver when it can; a driver
// without the slot gets the whole picture as an update instead.
TEST(VideoUpdate, FlipUsesTheDriversFlipOnlyWhereItHasOne)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(30, 20, 32, 0);
    ASSERT_NE(s, nullptr);
    s->flags |= QEL_SURFACE_DOUBLEBUF;
    auto &seen = FakeVideoDriver::log().updates;
    seen.clear();
    EXPECT_EQ(QEL_Flip(s), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].w, 30);
    static int flips = 0;
    QEL_CurrentVideo->FlipSurface = [](QEL_VideoDevice *, QEL_Surface *) { return ++flips, 7; };
    EXPECT_EQ(QEL_Flip(s), 7);
    EXPECT_EQ(flips, 1);
    EXPECT_EQ(seen.size(), 1u);
    QEL_CurrentVideo->FlipSurface = nullptr;
    s->flags &= ~QEL_SURFACE_DOUBLEBUF;
}

TEST(VideoUpdate, DisplayFormatsFollowThePublicSurface)
{
    FakeVideoDriver driver(DisplayOf(kDesktops[2])); // 5-6-5
    EXPECT_EQ(QEL_DisplayFormat(nullptr), nullptr);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    qeltest::SurfacePtr img(QEL_CreateRGBSurface(0, 8, 8, 24, 0xFF, 0xFF00, 0xFF0000, 0));
    EXPECT_EQ(QEL_DisplayFormat(img.get()), nullptr);
    EXPECT_STREQ(QEL_GetError(), "No video mode has been set");
    ASSERT_NE(QEL_SetVideoMode(32, 32, 0, 0), nullptr);
    QEL_SetColorKey(img.get(), QEL_SURFACE_COLORKEY, 0x123456);
    qeltest::SurfacePtr plain(QEL_DisplayFormat(img.get()));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->format->BitsPerPixel, 16);
    EXPECT_EQ(plain->format->Rmask, 0xF800u);
    EXPECT_TRUE(plain->flags & QEL_SURFACE_COLORKEY);
    qeltest::SurfacePtr alpha(QEL_DisplayFormatAlpha(img.get()));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->format->BitsPerPixel, 32);
    EXPECT_EQ(alpha->format->Rmask, 0xFF0000u);
    EXPECT_EQ(alpha->format->Amask, 0xFF000000u);
}

TEST(VideoUpdate, AlphaDisplayFormatKeepsTheDisplaysComponentOrder)
{
    struct Case {
        Desktop desk;
        uint32_t r, g, b, a;
    } cases[] = {
        {{"bgr565", 16, 0x1F, 0x07E0, 0xF800}, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u},
        {{"rgb4", 32, 0xFF, 0xFF00, 0xFF0000}, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u},
        {{"xrgb-hi", 32, 0xFF00, 0xFF0000, 0xFF000000u}, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF},
        {{"bgr4", 32, 0xFF0000, 0xFF00, 0xFF}, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desk.name);
        FakeVideoDriver driver(DisplayOf(c.desk));
        ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
        ASSERT_NE(QEL_SetVideoMode(16, 16, 0, 0), nullptr);
        qeltest::SurfacePtr img(QEL_CreateRGBSurface(0, 4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u));
        qeltest::SurfacePtr out(QEL_DisplayFormatAlpha(img.get()));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->format->Rmask, c.r);
        EXPECT_EQ(out->format->Gmask, c.g);
        EXPECT_EQ(out->format->Bmask, c.b);
        EXPECT_EQ(out->format->Amask, c.a);
    }
}

} // namespace

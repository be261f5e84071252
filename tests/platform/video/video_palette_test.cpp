// Palettes and gamma over the test driver: logical and physical palettes, a
// palette emulated on a true-colour screen through the shadow surface, the
// driver's hardware palette, and gamma ramps applied on the way to either.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display_reference.h"
#include "fake_video_driver.h"
#include "platform/video/gamma.h"
#include "qel.h"

namespace {

using qeltest::FakeDisplay;
using qeltest::FakeVideoDriver;
using qeltest::FramebufferShows;

// Repeatable test colours: the same seed gives the same list. One random number supplies a whole
// entry, so 0x332211 becomes red 0x11, green 0x22 and blue 0x33; the fourth byte stays 0.
std::vector<QEL_Color> RandomColours(uint32_t seed, int n = 256)
{
    qeltest::Lcg rng{seed};
    std::vector<QEL_Color> c(static_cast<size_t>(n));
    for (auto &col : c) {
        const uint32_t v = rng.Next();
        col = QEL_Color{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0};
    }
    return c;
}

// A desktop that works through a palette, for the tests in which colours reach the driver as
// palette entries. It has no colour masks.
FakeDisplay EightBitDesktop()
{
    FakeDisplay d;
    d.bpp = 8, d.rmask = d.gmask = d.bmask = 0;
    return d;
}

// Leaves out the fourth byte of QEL_Color, which carries no colour.
bool SameRgb(const QEL_Color &a, const QEL_Color &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(VideoPalette, EmulatedPaletteRedrawsTheWholePictureWithTheNewColours)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(40, 30, 8, 0);
    ASSERT_NE(s, nullptr);
    // An 8-bit request on the default 32-bit display gets a shadow, and the palette exists only
    // there. Showing a colour means converting pixels into the screen's format.
    ASSERT_EQ(s, QEL_CurrentVideo->shadow);
    qeltest::FillRandom(s, 11);
    // Puts the picture on the display in its old colours, so that a palette change without a
    // redraw would be caught.
    QEL_Flip(s);
    const auto colours = RandomColours(5);
    EXPECT_EQ(QEL_SetColors(s, colours.data(), 0, 256), 1);
    // No update asked for: the new colours show everywhere at once.
    EXPECT_TRUE(FramebufferShows(s, QEL_CurrentVideo->screen->format, 0, 0, QEL_Rect{0, 0, 40, 30}));
    EXPECT_TRUE(SameRgb(s->format->palette->colors[77], colours[77]));
    // Only the logical selector on the display still reaches the screen: the
    // screen has no palette of its own to keep apart.
    const auto more = RandomColours(6, 16);
    // Replaces entries 100 to 115 only. The comparison still covers the whole picture, so pixels
    // using other entries must keep their colours.
    EXPECT_EQ(QEL_SetPalette(s, QEL_LOGPAL, more.data(), 100, 16), 1);
    EXPECT_TRUE(FramebufferShows(s, QEL_CurrentVideo->screen->format, 0, 0, QEL_Rect{0, 0, 40, 30}));
}

TEST(VideoPalette, RangesAreMeasuredAgainstThePalettesRealSize)
{
    qeltest::SurfacePtr s(QEL_CreateRGBSurface(0, 4, 4, 8, 0, 0, 0, 0));
    // More colours than a palette holds, so no case reads past the end of the source.
    const auto colours = RandomColours(9, 300);
    std::vector<QEL_Color> before(s->format->palette->colors, s->format->palette->colors + 256);
    // Entries from set_from up to but not including set_to should change. result is 1 only when
    // the whole range fits; a clamped range still stores what fits but gives 0. An empty range
    // counts as success.
    struct Case {
        int first, count, result, set_from, set_to;
    } cases[] = {
        {250, 10, 0, 250, 256}, // clamped: 250 to 255 set, reported partial
        {0, 256, 1, 0, 256},
        {256, 1, 0, 0, 0},      // first entry outside: nothing set
        {-1, 5, 0, 0, 0},
        {3, -2, 0, 0, 0},
        {10, 0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        // Each case starts from the original palette, as otherwise entries set by an earlier case
        // would look like changes of this one.
        std::copy(before.begin(), before.end(), s->format->palette->colors);
        EXPECT_EQ(QEL_SetPalette(s.get(), QEL_LOGPAL, colours.data(), c.first, c.count), c.result);
        for (int i = 0; i < 256; ++i) {
            const bool set = i >= c.set_from && i < c.set_to;
            // Source colours are counted from the start of the request, not of the palette: with
            // first 250, entry 250 takes colour 0 and entry 255 takes colour 5.
            const QEL_Color want = set ? colours[static_cast<size_t>(i - c.first)] : before[static_cast<size_t>(i)];
            ASSERT_TRUE(SameRgb(s->format->palette->colors[i], want)) << i;
        }
    }
    // A palette with fewer colours than its depth allows (as a file may give).
    s->format->palette->ncolors = 16;
    // Entries 10 to 19 are asked for but only 10 to 15 exist. Entry 15 takes colour 15 - 10 = 5,
    // and entry 16 stays as it was although the array has room for it.
    EXPECT_EQ(QEL_SetPalette(s.get(), QEL_LOGPAL, colours.data(), 10, 10), 0);
    EXPECT_TRUE(SameRgb(s->format->palette->colors[15], colours[5]));
    EXPECT_TRUE(SameRgb(s->format->palette->colors[16], before[16]));
    // The first index past the end is refused outright. A null surface and one without a palette
    // also give 0.
    EXPECT_EQ(QEL_SetPalette(s.get(), QEL_LOGPAL, colours.data(), 16, 1), 0);
    EXPECT_EQ(QEL_SetPalette(nullptr, QEL_LOGPAL, colours.data(), 0, 1), 0);
    qeltest::SurfacePtr rgb(QEL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0));
    EXPECT_EQ(QEL_SetColors(rgb.get(), colours.data(), 0, 1), 0);
}

TEST(VideoPalette, OffscreenSurfacesNeverReachTheDisplay)
{
    FakeVideoDriver driver(EightBitDesktop());
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(32, 32, 8, QEL_SURFACE_HWPALETTE), nullptr);
    // Setting the mode may itself send colours, so the log is emptied to leave only what the calls
    // below cause.
    FakeVideoDriver::log().set_colors.clear();
    qeltest::SurfacePtr off(QEL_CreateRGBSurface(0, 4, 4, 8, 0, 0, 0, 0));
    const auto colours = RandomColours(2, 8);
    // On a surface that is not the display the physical selector still succeeds, but nothing goes
    // to the driver.
    EXPECT_EQ(QEL_SetPalette(off.get(), QEL_PHYSPAL, colours.data(), 0, 8), 1);
    EXPECT_EQ(QEL_SetPalette(off.get(), QEL_LOGPAL | QEL_PHYSPAL, colours.data(), 0, 8), 1);
    EXPECT_TRUE(FakeVideoDriver::log().set_colors.empty());
    // The device gets a separate physical palette only when the display's own physical colours are
    // changed, which has not happened here.
    EXPECT_EQ(QEL_CurrentVideo->physical_palette, nullptr);
}

TEST(VideoPalette, HardwarePaletteKeepsPhysicalAndLogicalColoursApart)
{
    FakeVideoDriver driver(EightBitDesktop());
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(32, 32, 8, QEL_SURFACE_HWPALETTE);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(QEL_CurrentVideo->shadow, nullptr);
    ASSERT_TRUE(QEL_CurrentVideo->screen->flags & QEL_SURFACE_HWPALETTE);
    // Copied before any change, to show later that setting physical colours leaves this entry
    // alone.
    const QEL_Color logical = s->format->palette->colors[40];
    auto &log = FakeVideoDriver::log();
    log.set_colors.clear();

    const auto shown = RandomColours(3, 16);
    // Sets what the display shows for entries 32 to 47, so entry 40 takes colour 40 - 32 = 8. The
    // driver and the device's physical palette both get it.
    EXPECT_EQ(QEL_SetPalette(s, QEL_PHYSPAL, shown.data(), 32, 16), 1);
    ASSERT_EQ(log.set_colors.size(), 1u);
    EXPECT_EQ(log.set_colors[0].first, 32);
    EXPECT_TRUE(SameRgb(log.hw_palette[40], shown[8]));
    EXPECT_TRUE(SameRgb(s->format->palette->colors[40], logical)); // the pixels still mean the old colour
    ASSERT_NE(QEL_CurrentVideo->physical_palette, nullptr);
    EXPECT_TRUE(SameRgb(QEL_CurrentVideo->physical_palette->colors[40], shown[8]));

    const auto meant = RandomColours(4, 4);
    // The opposite case: only the meaning of the pixels changes. The log still holds the single
    // earlier call, so nothing was sent to the driver.
    EXPECT_EQ(QEL_SetPalette(s, QEL_LOGPAL, meant.data(), 0, 4), 1);
    EXPECT_EQ(log.set_colors.size(), 1u);
    EXPECT_TRUE(SameRgb(s->format->palette->colors[2], meant[2]));
}

TEST(VideoPalette, GammaRampsStartAsIdentityAndFollowTheirValues)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    uint16_t r[256], g[256], b[256];
    ASSERT_EQ(QEL_GetGammaRamp(r, g, b), 0);
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 0 to 255 over the full 16-bit range: 255 * 257 = 65535.
        ASSERT_EQ(r[i], i * 257);
        ASSERT_EQ(b[i], i * 257);
    }
    uint16_t ramp[256];
    // The exponent is 1 / gamma, and results are scaled to 65535 and rounded: 0.5 * 65535 =
    // 32767.5 gives the 32768 expected for entry 64.
    QEL_RampFromGamma(2.0f, ramp);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[64], 32768);  // (64 / 256) ^ 0.5 = 0.5
    EXPECT_EQ(ramp[255], 65407); // the base is i / 256, so the top stays below 65535
    // A negative gamma has no usable exponent; the ramp then holds zero.
    QEL_RampFromGamma(-1.0f, ramp);
    EXPECT_EQ(ramp[200], 0);
    for (float gamma : {0.5f, 1.8f, 2.2f}) {
        QEL_RampFromGamma(gamma, ramp);
        float back = 0;
        // Takes a gamma back out of a ramp. Ramp entries are rounded to whole numbers, so the
        // result is an estimate and is compared with a tolerance.
        QEL_GammaFromRamp(&back, ramp);
        EXPECT_NEAR(back, gamma, 0.01f) << gamma;
    }
}

TEST(VideoPalette, GammaOnATrueColourDisplayIsNotSupported)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // Before any mode is set there is no display to correct, and that is reported with a text of
    // its own.
    EXPECT_EQ(QEL_SetGamma(1.0f, 1.0f, 1.0f), -1);
    EXPECT_STREQ(QEL_GetError(), "No video mode has been set");
    ASSERT_NE(QEL_SetVideoMode(32, 32, 32, 0), nullptr);
    // Gamma works by correcting palette entries. A 32-bit surface has none, so even a gamma of 1,
    // which would change nothing, is refused.
    EXPECT_EQ(QEL_SetGamma(1.0f, 1.0f, 1.0f), -1);
    EXPECT_STREQ(QEL_GetError(), "Gamma ramp manipulation not supported");
}

TEST(VideoPalette, GammaOnAHardwarePaletteCorrectsTheColoursSent)
{
    FakeVideoDriver driver(EightBitDesktop());
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(32, 32, 8, QEL_SURFACE_HWPALETTE);
    ASSERT_NE(s, nullptr);
    auto &log = FakeVideoDriver::log();
    // A copy of the colours, not a pointer into the surface, so that it still shows the original
    // values after the gamma calls.
    const std::vector<QEL_Color> logical(s->format->palette->colors, s->format->palette->colors + 256);

    log.set_colors.clear();
    // Gamma 1 leaves every colour as it is, yet the whole palette is sent once, in a single call.
    EXPECT_EQ(QEL_SetGamma(1.0f, 1.0f, 1.0f), 0);
    ASSERT_EQ(log.set_colors.size(), 1u);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(SameRgb(log.hw_palette[static_cast<size_t>(i)], logical[static_cast<size_t>(i)])) << i;

    EXPECT_EQ(QEL_SetGamma(0.0f, 1.0f, 1.0f), 0); // red disappears
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(log.hw_palette[static_cast<size_t>(i)].r, 0) << i;
        ASSERT_EQ(log.hw_palette[static_cast<size_t>(i)].g, logical[static_cast<size_t>(i)].g) << i;
    }
    // The correction applies only to the colours on their way to the driver. If it were stored in
    // the surface, each further gamma change would build on the last.
    EXPECT_TRUE(SameRgb(s->format->palette->colors[0xE0], logical[0xE0]));

    // With a physical palette of its own, that palette is resent through the
    // new table (its colours given as its own, overlapping entirely).
    const auto shown = RandomColours(8);
    EXPECT_EQ(QEL_SetPalette(s, QEL_PHYSPAL, shown.data(), 0, 256), 1);
    uint16_t half[256];
    // A ramp entry's high byte is the colour shown, so i * 128 halves it: 200 * 128 = 25600, and
    // 25600 / 256 = 100.
    for (int i = 0; i < 256; ++i)
        half[i] = static_cast<uint16_t>(i * 128);
    // A null ramp leaves that channel's table alone: red stays at zero from the call before, and
    // blue stays unchanged by its gamma of 1.
    EXPECT_EQ(QEL_SetGammaRamp(nullptr, half, nullptr), 0);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(log.hw_palette[static_cast<size_t>(i)].r, 0) << i; // the red ramp is kept
        ASSERT_EQ(log.hw_palette[static_cast<size_t>(i)].g, shown[static_cast<size_t>(i)].g / 2) << i;
        ASSERT_EQ(log.hw_palette[static_cast<size_t>(i)].b, shown[static_cast<size_t>(i)].b) << i;
    }
}

TEST(VideoPalette, GammaOnAnEmulatedPaletteRedrawsThePictureCorrected)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *s = QEL_SetVideoMode(40, 30, 8, 0);
    ASSERT_NE(s, nullptr);
    qeltest::FillRandom(s, 21);
    QEL_Flip(s);
    const QEL_PixelFormat *screen = QEL_CurrentVideo->screen->format;
    // No update follows, so the call itself must redraw the picture from the shadow with the
    // corrected colours.
    EXPECT_EQ(QEL_SetGamma(0.0f, 1.0f, 1.0f), 0);
    // The expected colours are worked out separately and passed to FramebufferShows, because the
    // surface's own palette still holds the uncorrected ones.
    std::vector<QEL_Color> shown(s->format->palette->colors, s->format->palette->colors + 256);
    for (auto &c : shown)
        c.r = 0;
    EXPECT_TRUE(FramebufferShows(s, screen, 0, 0, QEL_Rect{0, 0, 40, 30}, shown.data()));
    // The application's colours are kept; later palette changes pass the table too.
    EXPECT_NE(s->format->palette->colors[0xE0].r, 0);
    // The gamma set earlier stays in force, so these colours must also lose their red, while green
    // and blue arrive unchanged.
    const auto colours = RandomColours(13);
    EXPECT_EQ(QEL_SetColors(s, colours.data(), 0, 256), 1);
    for (int i = 0; i < 256; ++i)
        shown[static_cast<size_t>(i)] = QEL_Color{0, colours[static_cast<size_t>(i)].g, colours[static_cast<size_t>(i)].b, 0};
    EXPECT_TRUE(FramebufferShows(s, screen, 0, 0, QEL_Rect{0, 0, 40, 30}, shown.data()));
    // New pixels and an ordinary update, to show that the correction also holds outside the
    // redraws made by palette and gamma calls.
    qeltest::FillRandom(s, 22);
    QEL_UpdateRect(s, 0, 0, 0, 0);
    EXPECT_TRUE(FramebufferShows(s, screen, 0, 0, QEL_Rect{0, 0, 40, 30}, shown.data()));
}

} // namespace

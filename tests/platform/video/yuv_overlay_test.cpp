// YUV overlays against a model written here from the integer tables of the
// conversion: each component is Y plus a truncated chrominance term, clamped
// to 0..255 and cut to the display's mask, with no range expansion.  Every
// layout into 16-, 24- and 32-bit targets at one and two times the size and
// through the stretch route, odd sizes, clipping at every edge, and a display
// surface smaller than the screen.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_video_driver.h"
#include "display_reference.h"
#include "qel.h"
#include "surface_helpers.h"

namespace {

using qeltest::Get;
using qeltest::SurfacePtr;

// Checks overlay conversion against a slow model worked out pixel by pixel. Expected picks the
// samples for a pixel, ModelPixel turns them into a colour, and targets are pre-filled with a
// known byte so that stray writes show. Pictures at one or two times the size are compared
// directly by ShowsScaled; other sizes and clipped ones are compared with the model picture put
// through QEL_SoftStretch. An overlay has to be filled before it is displayed and left alone
// afterwards, since the model reads the same planes. Two tests at the end also need a running
// video driver.
int Term(int k, int i)
{
    // In order: Cr into red, Cr into green, Cb into green, Cb into blue. The index k of the calls
    // in ModelPixel depends on this order.
    static constexpr double c[4] = {1.4013377926421404, -0.7136038186157518, -0.34441087613293053,
                                    1.7734138972809665};
    // The cast cuts towards zero: for k = 0, i = 200 gives 100.9, so 100, and i = 56 gives -100.9,
    // so -100 and not -101. Green has two terms, each cut before they are added; rounding the sum
    // instead could differ by one.
    return static_cast<int>(c[k] * (i - 128));
}

// Places one colour component in its mask. The mask must be one unbroken run of at most 8 bits, or
// the shift by 8 - n goes wrong.
uint32_t Component(int v, uint32_t mask)
{
    // Luma plus chroma can leave the byte range on both sides, and without the clamp the excess
    // would spill into neighbouring fields.
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    // An empty mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined, so it
    // leaves early.
    if (!mask)
        return 0;
    const int n = std::popcount(mask), s = std::countr_zero(mask);
    // With mask 0xF800, n is 5 and s is 11: 200 >> 3 = 25, and 25 << 11 = 0xC800. Low bits are
    // dropped, not rounded.
    return (static_cast<uint32_t>(v) >> (8 - n)) << s;
}

uint32_t ModelPixel(const QEL_PixelFormat *f, int y, int cb, int cr)
{
    return Component(y + Term(0, cr), f->Rmask) | Component(y + Term(1, cr) + Term(2, cb), f->Gmask) |
           Component(y + Term(3, cb), f->Bmask);
}

struct Layout {
    const char *name;
    uint32_t code;
    bool planar;
    // For packed layouts, y0 is the luma of the even pixel of a pair and y1 that of the odd one.
    // Planar layouts leave all four at 0 and do not use them.
    int y0, cb, y1, cr; // packed byte positions
};

// Later tests take entry 0 as YV12 and entry 2 as YUY2 by index, so the order has to stay in step
// with the overlays they create.
constexpr Layout kLayouts[] = {
    {"YV12", QEL_YV12_OVERLAY, true, 0, 0, 0, 0},
    {"IYUV", QEL_IYUV_OVERLAY, true, 0, 0, 0, 0},
    {"YUY2", QEL_YUY2_OVERLAY, false, 0, 1, 2, 3},
    {"UYVY", QEL_UYVY_OVERLAY, false, 1, 0, 3, 2},
    {"YVYU", QEL_YVYU_OVERLAY, false, 0, 3, 2, 1},
};

struct Target {
    const char *name;
    int depth;
    uint32_t r, g, b;
};

// The clipping tests pick entry 4, the 32-bit target with red on top, by index.
constexpr Target kTargets[] = {
    {"565", 16, 0xF800, 0x07E0, 0x001F},
    {"555", 15, 0x7C00, 0x03E0, 0x001F},
    {"rgb24", 24, 0xFF0000, 0xFF00, 0xFF},
    {"bgr24", 24, 0xFF, 0xFF00, 0xFF0000},
    {"xrgb32", 32, 0xFF0000, 0xFF00, 0xFF},
    {"xbgr32", 32, 0xFF, 0xFF00, 0xFF0000},
    {"rgb666 in 32", 32, 0x3F000, 0x0FC0, 0x003F}, // not whole bytes: the tables alone
    {"bgr565", 16, 0x001F, 0x07E0, 0xF800},
};

// The model of the overlay's pixel (x, y), or false where it is not converted.
bool Expected(const QEL_Overlay *o, const Layout &l, const QEL_PixelFormat *f, int x, int y, uint32_t *pixel)
{
    // Chroma is shared by pairs of columns, and a last column without a partner is not converted:
    // at width 7, columns 0 to 5 count and column 6 does not.
    if (x >= o->w / 2 * 2)
        return false;
    if (l.planar) {
        // Planar chroma is shared by pairs of rows too, so at height 5 row 4 drops out. Packed
        // rows carry their own chroma and keep it.
        if (y >= o->h / 2 * 2)
            return false;
        const uint8_t *p1 = o->pixels[1] + (y / 2) * o->pitches[1] + x / 2;
        const uint8_t *p2 = o->pixels[2] + (y / 2) * o->pitches[2] + x / 2;
        // The two planar layouts differ just in this: plane 1 holds Cr for YV12 and Cb for the
        // other.
        const int cr = l.code == QEL_YV12_OVERLAY ? *p1 : *p2, cb = l.code == QEL_YV12_OVERLAY ? *p2 : *p1;
        *pixel = ModelPixel(f, o->pixels[0][y * o->pitches[0] + x], cb, cr);
        return true;
    }
    // Four bytes describe two pixels. For x = 5 the group starts at byte 8 and the odd pixel takes
    // its second luma.
    const uint8_t *g = o->pixels[0] + y * o->pitches[0] + 4 * (x / 2);
    *pixel = ModelPixel(f, g[x % 2 ? l.y1 : l.y0], g[l.cb], g[l.cr]);
    return true;
}

void FillOverlay(QEL_Overlay *o, uint32_t seed)
{
    qeltest::Lcg rng{seed};
    // This is the packed size, written from the first plane on. For planar overlays it runs
    // through all three planes, which need less: 7 x 5 takes 35 + 7 + 7 = 49 bytes of the 70
    // written. The fill thus relies on one buffer of w * h * 2 bytes whatever the layout.
    const size_t bytes = static_cast<size_t>(o->w) * o->h * 2;
    // The assertion returns from this helper alone, which is why the helper is void; the calling
    // test carries on after a failure.
    ASSERT_EQ(QEL_LockYUVOverlay(o), 0);
    for (size_t i = 0; i < bytes; ++i)
        o->pixels[0][i] = static_cast<uint8_t>(rng.Next());
    QEL_UnlockYUVOverlay(o);
}

// All four bytes are equal to the fill byte in MakeTarget, so the value fits whatever the pixel
// size or byte order.
constexpr uint32_t kUntouched = 0x5A5A5A5A;

SurfacePtr MakeTarget(const Target &t, int w, int h)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, w, h, t.depth, t.r, t.g, t.b, 0));
    // Fills by pitch and not by width, so the padding at the row ends is set as well.
    std::memset(s->pixels, 0x5A, static_cast<size_t>(s->pitch) * h);
    return s;
}

uint32_t UntouchedPixel(const QEL_Surface *s)
{
    // Two bytes give 0x5A5A and three give 0x5A5A5A. Four bytes are handled apart because 1u << 32
    // would be undefined.
    return s->format->BytesPerPixel == 4 ? kUntouched : kUntouched & ((1u << (8 * s->format->BytesPerPixel)) - 1);
}

// The target shows the overlay at (dx, dy) at scale 1 or 2, and nothing
// changed elsewhere.
::testing::AssertionResult ShowsScaled(QEL_Surface *t, const QEL_Overlay *o, const Layout &l, int dx, int dy,
                                       int scale)
{
    for (int y = 0; y < t->h; ++y)
        for (int x = 0; x < t->w; ++x) {
            uint32_t want = UntouchedPixel(t);
            // Division rounds towards zero, so at scale 2 the column just left of the picture also
            // yields ox = 0. The test of x against dx below is what keeps it out; checking ox for
            // a negative value would not.
            const int ox = (x - dx) / scale, oy = (y - dy) / scale;
            // The result of Expected is dropped on purpose: where it is false, want keeps the
            // background value, so an unconverted odd column or row must be left untouched in the
            // target.
            if (x >= dx && y >= dy && ox < o->w && oy < o->h)
                Expected(o, l, t->format, ox, oy, &want);
            const uint32_t got = Get(t, x, y);
            if (got != want)
                return ::testing::AssertionFailure()
                       << "(" << x << ", " << y << ") is 0x" << std::hex << got << ", model 0x" << want;
        }
    return ::testing::AssertionSuccess();
}

// The 1x picture as the model makes it (unconverted pixels untouched), for
// checking the stretch route against a stretch of the model.
SurfacePtr ModelPicture(const QEL_Overlay *o, const Layout &l, const Target &t)
{
    SurfacePtr m = MakeTarget(t, o->w, o->h);
    for (int y = 0; y < o->h; ++y)
        for (int x = 0; x < o->w; ++x) {
            uint32_t p;
            // Pixels the model does not convert keep the background. The overlays that reach this
            // function here have even sizes, so for them the whole picture is filled.
            if (Expected(o, l, m->format, x, y, &p))
                qeltest::Put(m.get(), x, y, p);
        }
    return m;
}

::testing::AssertionResult SameSurfaces(QEL_Surface *a, QEL_Surface *b)
{
    // Walks the size of the first surface, so the second must be at least as large.
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (Get(a, x, y) != Get(b, x, y))
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is 0x" << std::hex << Get(a, x, y)
                                                     << ", model 0x" << Get(b, x, y);
    return ::testing::AssertionSuccess();
}

// Lets a unique_ptr release overlays through the library's own free call, also when an assertion
// leaves the test early.
struct OverlayDeleter {
    void operator()(QEL_Overlay *o) const { QEL_FreeYUVOverlay(o); }
};
using OverlayPtr = std::unique_ptr<QEL_Overlay, OverlayDeleter>;

TEST(YuvOverlay, EveryLayoutIntoEveryTargetAtOneAndTwoTimesTheSize)
{
    // Runs of 16 go through vectors where the target allows, the rest through
    // the tables: widths below, at and past one run, odd and even.
    const std::pair<int, int> sizes[] = {{2, 2}, {7, 5}, {16, 10}, {9, 4}, {37, 6}, {48, 3}};
    for (const Layout &l : kLayouts)
        for (const Target &t : kTargets)
            for (auto [w, h] : sizes) {
                SCOPED_TRACE(std::string(l.name) + " into " + t.name + " " + std::to_string(w) + "x" +
                             std::to_string(h));
                // An odd target width, so 24-bit rows are padded.
                SurfacePtr target = MakeTarget(t, 2 * w + 9, 2 * h + 5);
                OverlayPtr o(QEL_CreateYUVOverlay(w, h, l.code, target.get()));
                ASSERT_NE(o, nullptr) << QEL_GetError();
                // The seed depends on the size alone, so both overlays of an iteration hold the
                // same picture.
                FillOverlay(o.get(), static_cast<uint32_t>(w * 31 + h));
                QEL_Rect one{3, 1, static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
                ASSERT_EQ(QEL_DisplayYUVOverlay(o.get(), &one), 0);
                EXPECT_TRUE(ShowsScaled(target.get(), o.get(), l, 3, 1, 1));

                // A fresh background is needed, or the first picture would count as stray writes.
                // The second overlay belongs to the new surface; the first was made for the one
                // just replaced and must not be shown again.
                target = MakeTarget(t, 2 * w + 9, 2 * h + 5);
                OverlayPtr o2(QEL_CreateYUVOverlay(w, h, l.code, target.get()));
                FillOverlay(o2.get(), static_cast<uint32_t>(w * 31 + h));
                // Exactly double size. With the offset of (5, 4) the target keeps 4 columns to the
                // right and 1 row below, so writes past any side are seen.
                QEL_Rect two{5, 4, static_cast<uint16_t>(2 * w), static_cast<uint16_t>(2 * h)};
                ASSERT_EQ(QEL_DisplayYUVOverlay(o2.get(), &two), 0);
                EXPECT_TRUE(ShowsScaled(target.get(), o2.get(), l, 5, 4, 2));
            }
}

TEST(YuvOverlay, OtherSizesGoThroughTheStretchRoute)
{
    for (const Layout &l : kLayouts)
        for (const Target &t : kTargets) {
            SCOPED_TRACE(std::string(l.name) + " into " + t.name);
            SurfacePtr target = MakeTarget(t, 60, 50);
            OverlayPtr o(QEL_CreateYUVOverlay(32, 24, l.code, target.get()));
            ASSERT_NE(o, nullptr);
            FillOverlay(o.get(), 77);
            // 40 x 30 from 32 x 24 is a factor of 1.25, which neither direct size can serve.
            QEL_Rect dst{4, 6, 40, 30};
            ASSERT_EQ(QEL_DisplayYUVOverlay(o.get(), &dst), 0);
            SurfacePtr model = ModelPicture(o.get(), l, t);
            SurfacePtr want = MakeTarget(t, 60, 50);
            QEL_Rect src{0, 0, 32, 24}, d2 = dst;
            // The expected picture uses the library's own stretch, so what this proves is the
            // conversion and that it comes before the stretch, not the stretch itself.
            ASSERT_EQ(QEL_SoftStretch(model.get(), &src, want.get(), &d2), 0);
            EXPECT_TRUE(SameSurfaces(target.get(), want.get()));
        }
}

TEST(YuvOverlay, KnownColoursComeOutAsTheTablesSay)
{
    SurfacePtr rgb(QEL_CreateRGBSurface(0, 8, 8, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    OverlayPtr o(QEL_CreateYUVOverlay(2, 2, QEL_YUY2_OVERLAY, rgb.get()));
    ASSERT_NE(o, nullptr);
    // One group per row. In the first, U = 128 adds nothing and V = 200 gives +100 for red and -51
    // for green, hence 200, 49 and 100. In the second, U = 0 gives blue -226.99, cut to -226.
    const uint8_t groups[2][4] = {{100, 128, 100, 200}, {50, 0, 50, 128}}; // Y0 U Y1 V
    std::memcpy(o->pixels[0], groups[0], 4);
    std::memcpy(o->pixels[0] + o->pitches[0], groups[1], 4);
    QEL_Rect dst{0, 0, 2, 2};
    ASSERT_EQ(QEL_DisplayYUVOverlay(o.get(), &dst), 0);
    EXPECT_EQ(Get(rgb.get(), 0, 0), 0xC83164u); // red 200, green 49, blue 100
    EXPECT_EQ(Get(rgb.get(), 1, 1) & 0xFF, 0u);  // blue 50 - 226 clamps to 0

    SurfacePtr r565(QEL_CreateRGBSurface(0, 8, 8, 16, 0xF800, 0x07E0, 0x001F, 0));
    OverlayPtr grey(QEL_CreateYUVOverlay(2, 2, QEL_YV12_OVERLAY, r565.get()));
    // Sets luma and both chroma planes in one go. Chroma of 128 makes all the terms zero, so the
    // result is a plain grey.
    std::memset(grey->pixels[0], 128, 4 * 2);
    ASSERT_EQ(QEL_DisplayYUVOverlay(grey.get(), &dst), 0);
    EXPECT_EQ(Get(r565.get(), 1, 0), (16u << 11) | (32u << 5) | 16u); // 128 on each 8-bit scale
}

TEST(YuvOverlay, PlanesLieInOneBufferAsTheLayoutSays)
{
    SurfacePtr target(QEL_CreateRGBSurface(0, 8, 8, 16, 0, 0, 0, 0));
    OverlayPtr planar(QEL_CreateYUVOverlay(7, 5, QEL_YV12_OVERLAY, target.get()));
    ASSERT_NE(planar, nullptr);
    EXPECT_EQ(planar->planes, 3);
    EXPECT_EQ(planar->pitches[0], 7);
    // Chroma pitch is the width halved and rounded down, 7 / 2 = 3, which is why the odd column
    // has no sample.
    EXPECT_EQ(planar->pitches[1], 3);
    EXPECT_EQ(planar->pitches[2], 3);
    EXPECT_EQ(planar->pixels[1] - planar->pixels[0], 35);
    EXPECT_EQ(planar->pixels[2] - planar->pixels[1], 7); // 3 x 5 / 2
    EXPECT_EQ(planar->flags, 0u);
    OverlayPtr packed(QEL_CreateYUVOverlay(7, 5, QEL_UYVY_OVERLAY, target.get()));
    EXPECT_EQ(packed->planes, 1);
    // Packed layouts take two bytes a pixel, so 7 pixels need 14.
    EXPECT_EQ(packed->pitches[0], 14);
}

TEST(YuvOverlay, BadRequestsAreRefused)
{
    SurfacePtr pal(QEL_CreateRGBSurface(0, 8, 8, 8, 0, 0, 0, 0));
    SurfacePtr rgb(QEL_CreateRGBSurface(0, 8, 8, 16, 0, 0, 0, 0));
    EXPECT_EQ(QEL_CreateYUVOverlay(4, 4, QEL_YV12_OVERLAY, pal.get()), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Can't use YUV data on non 16/24/32 bit surfaces");
    EXPECT_EQ(QEL_CreateYUVOverlay(4, 4, 0x34324E49u, rgb.get()), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Unsupported YUV format");
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-2, 4}})
        EXPECT_EQ(QEL_CreateYUVOverlay(w, h, QEL_YV12_OVERLAY, rgb.get()), nullptr) << w << "x" << h;
    // A packed row of 40000 pixels would take 80000 bytes, more than 16 bits can count.
    EXPECT_EQ(QEL_CreateYUVOverlay(40000, 4, QEL_YUY2_OVERLAY, rgb.get()), nullptr);
    EXPECT_EQ(QEL_CreateYUVOverlay(4, 4, QEL_YV12_OVERLAY, nullptr), nullptr);
    // The flag is set by hand to reach this refusal without a GL mode, and taken off again below
    // because the surface is used for a normal overlay.
    rgb->flags |= QEL_SURFACE_OPENGL;
    EXPECT_EQ(QEL_CreateYUVOverlay(4, 4, QEL_YV12_OVERLAY, rgb.get()), nullptr);
    EXPECT_STREQ(QEL_GetError(), "YUV overlays are not supported in OpenGL mode");
    rgb->flags &= ~QEL_SURFACE_OPENGL;

    EXPECT_EQ(QEL_LockYUVOverlay(nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Passed NULL overlay");
    // Neither call returns anything; coming back from a null overlay is the whole check.
    QEL_UnlockYUVOverlay(nullptr);
    QEL_FreeYUVOverlay(nullptr);
    OverlayPtr o(QEL_CreateYUVOverlay(4, 4, QEL_YV12_OVERLAY, rgb.get()));
    EXPECT_EQ(QEL_DisplayYUVOverlay(o.get(), nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Passed NULL overlay or dstrect");
    QEL_Rect empty{0, 0, 0, 4};
    // An empty destination counts as success with nothing to draw, unlike a missing one.
    EXPECT_EQ(QEL_DisplayYUVOverlay(o.get(), &empty), 0);
}

// Destinations reaching past each edge: the source is cut in proportion to
// the size asked for and the rest goes through the stretch route.
TEST(YuvOverlay, DestinationsAreClippedToTheDisplaySurface)
{
    const Target &t = kTargets[4];
    struct Case {
        // The overlay is 320 x 240. Asked for at x = -160 and 640 wide, it is doubled, so the 160
        // lost target columns cost 80 source columns and leave 240 of them to fill 480. At x = 100
        // the 540 columns that fit need 270 from the source.
        QEL_Rect asked;
        QEL_Rect src, dst; // dst w 0: nothing shown
    } cases[] = {
        {{-160, 0, 640, 480}, {80, 0, 240, 240}, {0, 0, 480, 480}},
        {{100, 0, 640, 480}, {0, 0, 270, 240}, {100, 0, 540, 480}},
        {{0, -48, 320, 240}, {0, 48, 320, 192}, {0, 0, 320, 192}},
        {{0, 300, 320, 240}, {0, 0, 320, 180}, {0, 300, 320, 180}},
        {{700, 0, 320, 240}, {0, 0, 0, 0}, {0, 0, 0, 0}},   // wholly right
        {{0, -300, 320, 240}, {0, 0, 0, 0}, {0, 0, 0, 0}},  // wholly above
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.x) + "," + std::to_string(c.asked.y));
        SurfacePtr target = MakeTarget(t, 640, 480);
        OverlayPtr o(QEL_CreateYUVOverlay(320, 240, QEL_YV12_OVERLAY, target.get()));
        FillOverlay(o.get(), 5);
        // The case is const while the call takes a pointer it could write through, so it gets a
        // copy.
        QEL_Rect asked = c.asked;
        ASSERT_EQ(QEL_DisplayYUVOverlay(o.get(), &asked), 0);
        SurfacePtr want = MakeTarget(t, 640, 480);
        // With no width the wanted surface stays pure background, so the display call must not
        // have drawn a single pixel.
        if (c.dst.w) {
            SurfacePtr model = ModelPicture(o.get(), kLayouts[0], t);
            QEL_Rect s = c.src, d = c.dst;
            ASSERT_EQ(QEL_SoftStretch(model.get(), &s, want.get(), &d), 0);
        }
        EXPECT_TRUE(SameSurfaces(target.get(), want.get()));
    }
}

TEST(YuvOverlay, ADisplaySurfaceSmallerThanTheScreenBoundsThePicture)
{
    // The running screen of 640 x 480 is larger than the overlay's surface. The destination below
    // fits the screen but not the surface, so clipping to the wrong one of the two would show.
    qeltest::FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(640, 480, 32, 0), nullptr);
    SurfacePtr small = MakeTarget(kTargets[4], 100, 80);
    OverlayPtr o(QEL_CreateYUVOverlay(100, 80, QEL_YUY2_OVERLAY, small.get()));
    FillOverlay(o.get(), 9);
    QEL_Rect dst{50, 40, 100, 80};
    ASSERT_EQ(QEL_DisplayYUVOverlay(o.get(), &dst), 0);
    SurfacePtr model = ModelPicture(o.get(), kLayouts[2], kTargets[4]);
    SurfacePtr want = MakeTarget(kTargets[4], 100, 80);
    // From (50, 40) there are 100 - 50 = 50 columns and 80 - 40 = 40 rows left, so the top-left
    // quarter of the overlay appears at its own size.
    QEL_Rect s{0, 0, 50, 40}, d{50, 40, 50, 40};
    ASSERT_EQ(QEL_SoftStretch(model.get(), &s, want.get(), &d), 0);
    EXPECT_TRUE(SameSurfaces(small.get(), want.get()));
}

TEST(YuvOverlay, OverlaysOnTheDisplayReachTheFramebuffer)
{
    qeltest::FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    QEL_Surface *screen = QEL_SetVideoMode(64, 48, 32, 0);
    ASSERT_NE(screen, nullptr);
    OverlayPtr o(QEL_CreateYUVOverlay(32, 24, QEL_YV12_OVERLAY, screen));
    FillOverlay(o.get(), 12);
    // Twice 32 x 24 covers the whole surface, so the comparisons below leave no background out.
    QEL_Rect dst{0, 0, 64, 48};
    ASSERT_EQ(QEL_DisplayYUVOverlay(o.get(), &dst), 0);
    // Two separate steps: the framebuffer must match the surface, and then the surface must match
    // the model.
    EXPECT_TRUE(qeltest::FramebufferShows(screen, screen->format, 0, 0, QEL_Rect{0, 0, 64, 48}));
    EXPECT_TRUE(ShowsScaled(screen, o.get(), kLayouts[0], 0, 0, 2));

    // An 8-bit picture over the 32-bit screen has no overlay of its own, but
    // may write past the shadow into the screen when asked to.
    QEL_Surface *shadow = QEL_SetVideoMode(64, 48, 8, 0);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(QEL_CreateYUVOverlay(32, 24, QEL_YV12_OVERLAY, shadow), nullptr);
    // The variable is set just around the create call and removed before the assertion, so a
    // failure cannot leave it set for tests that run later.
    setenv("QEL_VIDEO_YUV_DIRECT", "1", 1);
    OverlayPtr direct(QEL_CreateYUVOverlay(32, 24, QEL_YV12_OVERLAY, shadow));
    unsetenv("QEL_VIDEO_YUV_DIRECT");
    ASSERT_NE(direct, nullptr) << QEL_GetError();
    FillOverlay(direct.get(), 13);
    ASSERT_EQ(QEL_DisplayYUVOverlay(direct.get(), &dst), 0);
    // Compares the real screen and not the 8-bit shadow, since that is where the direct overlay
    // writes.
    EXPECT_TRUE(ShowsScaled(QEL_CurrentVideo->screen, direct.get(), kLayouts[0], 0, 0, 2));
}

} // namespace

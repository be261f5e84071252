// Surfaces: creation limits, reference counts, locking, colour key and alpha
// settings, clip rectangles, clipping blits and fills.
#include <gtest/gtest.h>

#include "platform/core/subsystems.h"
#include "platform/video/blit_route.h"
#include "qel_error.h"
#include "qel_main.h"
#include "surface_helpers.h"

namespace {

using qeltest::Get;
using qeltest::Put;
using qeltest::SurfacePtr;

// Exercises surface creation, lifetime, locking, blit settings, clipping and fills, checking both
// return values and the surface's own fields. Tests that count surfaces compare
// QEL_LiveSurfaceCount with a value read at their own start, so surfaces already alive do not
// upset them. A blit leaves its chosen route in the source's map, and the settings tests read
// map->dst to see whether a change has dropped it. The last test shuts the library down while a
// surface is still held.
TEST(Surface, CreationLimitsAndEmptySurfaces)
{
    const int live = QEL_LiveSurfaceCount;
    SurfacePtr empty(QEL_CreateRGBSurface(0, 0, 0, 32, 0, 0, 0, 0));
    ASSERT_TRUE(empty);
    // A 0 x 0 surface is a real object without pixel memory: it still counts as live and still has
    // to be freed.
    EXPECT_EQ(empty->pixels, nullptr);
    EXPECT_EQ(QEL_LiveSurfaceCount, live + 1);
    SurfacePtr wide(QEL_CreateRGBSurface(0, 16383, 1, 8, 0, 0, 0, 0));
    EXPECT_TRUE(wide);
    // Each pair breaks one limit: width one past the accepted 16383, height 65536, then a negative
    // width and a negative height. All four share one error text.
    for (const auto &size : {std::pair{16384, 1}, std::pair{1, 65536}, std::pair{-1, 1}, std::pair{1, -5}}) {
        EXPECT_EQ(QEL_CreateRGBSurface(0, size.first, size.second, 8, 0, 0, 0, 0), nullptr);
        EXPECT_STREQ(QEL_GetError(), "Width or height is too large");
    }
    // Only the two successful creations are counted; the refused ones leave nothing behind.
    EXPECT_EQ(QEL_LiveSurfaceCount, live + 2);
    empty.reset();
    wide.reset();
    EXPECT_EQ(QEL_LiveSurfaceCount, live);
}

TEST(Surface, AlphaFlagFollowsTheAlphaMaskArgument)
{
    // The alpha mask argument only turns the flag on. With the colour masks zero, the format gets
    // default RGB masks and its own Amask stays 0.
    SurfacePtr a(QEL_CreateRGBSurface(0, 10, 10, 32, 0, 0, 0, 0xFF000000));
    EXPECT_TRUE(a->flags & QEL_SURFACE_ALPHA);
    EXPECT_EQ(a->format->Amask, 0u);
    EXPECT_EQ(a->format->Rmask, 0xFF0000u);
    SurfacePtr b(QEL_CreateRGBSurface(0, 10, 10, 32, 0, 0, 0, 0));
    EXPECT_FALSE(b->flags & QEL_SURFACE_ALPHA);
    SurfacePtr pixels(QEL_CreateRGBSurface(0, 3, 3, 32, 0, 0, 0, 0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Get(pixels.get(), x, y), 0u);
}

TEST(Surface, ReferenceCountDelaysTheFree)
{
    const int live = QEL_LiveSurfaceCount;
    QEL_Surface *s = QEL_CreateRGBSurface(0, 4, 4, 16, 0, 0, 0, 0);
    // With two references, the first free only lowers the count to 1, so reading s->refcount
    // afterwards is still valid. The second free destroys the surface, and s must not be touched
    // after it.
    s->refcount = 2;
    QEL_FreeSurface(s);
    EXPECT_EQ(QEL_LiveSurfaceCount, live + 1);
    EXPECT_EQ(s->refcount, 1);
    QEL_FreeSurface(s);
    EXPECT_EQ(QEL_LiveSurfaceCount, live);
    QEL_FreeSurface(nullptr);
}

TEST(Surface, CallerPixelsAreUsedAndKept)
{
    uint32_t pixels[2 * 3] = {1, 2, 3, 4, 5, 6};
    // The pitch of 8 is two 4-byte pixels, so (1, 2) is array element 2 * 2 + 1 = 5, which holds
    // 6.
    QEL_Surface *s = QEL_CreateRGBSurfaceFrom(pixels, 2, 3, 32, 8, 0, 0, 0, 0);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->flags & QEL_SURFACE_USER_PIXELS);
    EXPECT_EQ(s->w, 2);
    EXPECT_EQ(s->clip_rect.h, 3);
    EXPECT_EQ(Get(s, 1, 2), 6u);
    QEL_Rect r{1, 1, 1, 1};
    EXPECT_EQ(QEL_FillRect(s, &r, 99), 0);
    QEL_FreeSurface(s);
    // Pixel (1, 1) is element 3. Reading it after the free shows that the fill went straight into
    // the caller's array and that the array outlives the surface.
    EXPECT_EQ(pixels[3], 99u);
}

TEST(Surface, LocksNestAndApplyTheOffset)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 4, 4, 8, 0, 0, 0, 0));
    void *base = s->pixels;
    // A nonzero offset is enough to make the surface need locking.
    s->offset = 8;
    EXPECT_TRUE(QEL_MUSTLOCK(s.get()));
    ASSERT_EQ(QEL_LockSurface(s.get()), 0);
    ASSERT_EQ(QEL_LockSurface(s.get()), 0);
    // Only the outermost lock adds the offset: two locks move pixels by 8, not 16, and the pointer
    // returns to base only when the last lock is released.
    EXPECT_EQ(s->locked, 2);
    EXPECT_EQ(s->pixels, static_cast<uint8_t *>(base) + 8);
    QEL_UnlockSurface(s.get());
    EXPECT_EQ(s->pixels, static_cast<uint8_t *>(base) + 8);
    QEL_UnlockSurface(s.get());
    EXPECT_EQ(s->pixels, base);
    // One unlock too many leaves the count at 0 instead of taking it negative.
    QEL_UnlockSurface(s.get());
    EXPECT_EQ(s->locked, 0);
    s->offset = 0;
}

TEST(Surface, ColorKeySettingsAndRouteInvalidation)
{
    SurfacePtr src(QEL_CreateRGBSurface(0, 4, 4, 16, 0, 0, 0, 0));
    SurfacePtr dst(QEL_CreateRGBSurface(0, 4, 4, 16, 0, 0, 0, 0));
    ASSERT_EQ(QEL_UpperBlit(src.get(), nullptr, dst.get(), nullptr), 0);
    EXPECT_EQ(src->map->dst, dst.get());
    // Two surfaces of the same format with no key can be copied row by row.
    EXPECT_EQ(src->map->choice->blit, &QEL_CopyRows);

    ASSERT_EQ(QEL_SetColorKey(src.get(), QEL_SURFACE_COLORKEY, 5), 0);
    // A new key clears the cached destination, so the next blit has to choose a route again. A
    // plain row copy would no longer do, since key pixels must be skipped.
    EXPECT_EQ(src->map->dst, nullptr);
    EXPECT_EQ(src->format->colorkey, 5u);
    ASSERT_EQ(QEL_UpperBlit(src.get(), nullptr, dst.get(), nullptr), 0);
    EXPECT_NE(src->map->choice->blit, &QEL_CopyRows);
    // The same key again changes nothing.
    ASSERT_EQ(QEL_SetColorKey(src.get(), QEL_SURFACE_COLORKEY, 5), 0);
    EXPECT_EQ(src->map->dst, dst.get());

    ASSERT_EQ(QEL_SetColorKey(src.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE, 5), 0);
    EXPECT_TRUE(src->flags & QEL_SURFACE_RLE_OK);
    // Dropping the key flag also drops RLE_OK and resets the stored key to 0.
    ASSERT_EQ(QEL_SetColorKey(src.get(), 0, 0), 0);
    EXPECT_FALSE(src->flags & (QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK));
    EXPECT_EQ(src->format->colorkey, 0u);
}

TEST(Surface, AlphaChangesInvalidateOnlyAcrossOpaque)
{
    SurfacePtr src(QEL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0));
    SurfacePtr dst(QEL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0));
    QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 128);
    ASSERT_EQ(QEL_UpperBlit(src.get(), nullptr, dst.get(), nullptr), 0);
    // Going from 128 to 64 stays translucent, so the cached route still fits. Going to 255, or
    // from 255 to 254, crosses between opaque and translucent and drops it.
    QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 64);
    EXPECT_EQ(src->map->dst, dst.get());
    QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 255);
    EXPECT_EQ(src->map->dst, nullptr);
    ASSERT_EQ(QEL_UpperBlit(src.get(), nullptr, dst.get(), nullptr), 0);
    QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 254);
    EXPECT_EQ(src->map->dst, nullptr);
    // Without the alpha flag the value passed is ignored: alpha goes back to 255, not 0.
    QEL_SetAlpha(src.get(), 0, 0);
    EXPECT_EQ(src->format->alpha, 255);
    EXPECT_FALSE(src->flags & QEL_SURFACE_ALPHA);
}

TEST(Surface, ClipRectangles)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 10, 8, 8, 0, 0, 0, 0));
    // Columns -3 to 2 are cut to 0 to 2, giving width 3; rows from 2 are cut at height 8, giving
    // 6.
    QEL_Rect r{-3, 2, 6, 100};
    EXPECT_EQ(QEL_SetClipRect(s.get(), &r), 1);
    QEL_Rect got;
    QEL_GetClipRect(s.get(), &got);
    EXPECT_EQ(got.x, 0);
    EXPECT_EQ(got.y, 2);
    EXPECT_EQ(got.w, 3);
    EXPECT_EQ(got.h, 6);
    QEL_Rect outside{20, 20, 5, 5};
    // A rectangle wholly outside returns 0 for an empty clip, while a null rectangle restores the
    // full surface and returns 1.
    EXPECT_EQ(QEL_SetClipRect(s.get(), &outside), 0);
    EXPECT_EQ(QEL_SetClipRect(s.get(), nullptr), 1);
    QEL_GetClipRect(s.get(), &got);
    EXPECT_EQ(got.w, 10);
    EXPECT_EQ(got.h, 8);
    EXPECT_EQ(QEL_SetClipRect(nullptr, nullptr), 0);
}

struct ClipCase {
    QEL_Rect src;      // w == 0 means no source rect
    int16_t dx, dy;
    QEL_Rect clip;     // w == 0 means the whole destination
    QEL_Rect expected; // what the destination rect reports (x, y kept when empty)
};

// In the first row the source starts 5 columns left of its surface, so the destination moves from
// 10 to 15 and the width falls from 20 to 15. In the second, offsets of -4 and -6 cut the 30 x 40
// source to 26 x 34.
TEST(UpperBlit, ClippingTable)
{
    const ClipCase cases[] = {
        {{-5, 0, 20, 20}, 10, 10, {}, {15, 10, 15, 20}},
        {{0, 0, 0, 0}, -4, -6, {}, {0, 0, 26, 34}},
        {{0, 0, 0, 0}, 30, 30, {}, {30, 30, 10, 10}},
        {{2, 3, 5, 5}, 0, 0, {1, 1, 2, 2}, {1, 1, 2, 2}},
        {{25, 0, 10, 10}, 0, 0, {}, {0, 0, 5, 10}},
        {{0, 0, 0, 0}, 50, 0, {}, {50, 0, 0, 0}},
        {{0, 0, 0, 0}, 0, 0, {30, 30, 5, 5}, {0, 0, 0, 0}},
        {{0, -50, 10, 10}, 0, 0, {}, {0, 0, 0, 0}},
    };
    for (const ClipCase &c : cases) {
        SurfacePtr src(QEL_CreateRGBSurface(0, 30, 40, 32, 0, 0, 0, 0));
        SurfacePtr dst(QEL_CreateRGBSurface(0, 40, 40, 32, 0, 0, 0, 0));
        // The added 1 keeps every source pixel nonzero, so a nonzero pixel in the fresh, zeroed
        // destination marks one the blit wrote.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 30; ++x)
                Put(src.get(), x, y, 0x10000u * x + y + 1);
        if (c.clip.w)
            QEL_SetClipRect(dst.get(), &c.clip);
        // The size in dr starts at zero because the source decides the extent; the blit writes the
        // clipped area back into dr.
        QEL_Rect sr = c.src, dr{c.dx, c.dy, 0, 0};
        ASSERT_EQ(QEL_UpperBlit(src.get(), c.src.w ? &sr : nullptr, dst.get(), &dr), 0);
        SCOPED_TRACE(testing::Message() << "case at " << c.dx << "," << c.dy);
        EXPECT_EQ(dr.x, c.expected.x);
        EXPECT_EQ(dr.y, c.expected.y);
        EXPECT_EQ(dr.w, c.expected.w);
        EXPECT_EQ(dr.h, c.expected.h);
        // Exactly the reported area is written, with the pixels it maps to.
        int written = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (Get(dst.get(), x, y)) {
                    ++written;
                    EXPECT_TRUE(x >= dr.x && x < dr.x + dr.w && y >= dr.y && y < dr.y + dr.h);
                }
        // Every written pixel lies inside the rectangle, so a count equal to its area also rules
        // out gaps.
        EXPECT_EQ(written, dr.w * dr.h);
    }
}

TEST(UpperBlit, NegativeSourceOriginMapsPixels)
{
    SurfacePtr src(QEL_CreateRGBSurface(0, 20, 20, 32, 0, 0, 0, 0));
    SurfacePtr dst(QEL_CreateRGBSurface(0, 40, 40, 32, 0, 0, 0, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            Put(src.get(), x, y, 1000u * x + y + 1);
    // Destination column 10 stands for source column -5, so source column 0 lands at 15 and column
    // 14 at 29. Pixel (29, 29) therefore holds source (14, 19), which is 14000 + 19 + 1.
    QEL_Rect sr{-5, 0, 20, 20}, dr{10, 10, 0, 0};
    ASSERT_EQ(QEL_UpperBlit(src.get(), &sr, dst.get(), &dr), 0);
    EXPECT_EQ(Get(dst.get(), 15, 10), 1u);
    EXPECT_EQ(Get(dst.get(), 29, 29), 1000u * 14 + 20);
    EXPECT_EQ(Get(dst.get(), 14, 10), 0u);
    EXPECT_EQ(sr.x, -5); // the caller's source rect is left alone
}

TEST(UpperBlit, RefusesNullAndLockedSurfaces)
{
    SurfacePtr a(QEL_CreateRGBSurface(0, 4, 4, 8, 0, 0, 0, 0));
    EXPECT_EQ(QEL_UpperBlit(nullptr, nullptr, a.get(), nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "QEL_UpperBlit: passed a NULL surface");
    SurfacePtr b(QEL_CreateRGBSurface(0, 4, 4, 8, 0, 0, 0, 0));
    QEL_LockSurface(b.get());
    // A lock on the destination alone is enough to refuse the blit.
    EXPECT_EQ(QEL_UpperBlit(a.get(), nullptr, b.get(), nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Surfaces must not be locked during blit");
    QEL_UnlockSurface(b.get());
}

TEST(FillRect, EveryDepthWritesTheValueInsideTheClippedRect)
{
    const struct {
        int depth;
        uint32_t value;
    } cases[] = {{8, 0x7A}, {16, 0xBEEF}, {24, 0x123456}, {32, 0x89ABCDEF}, {16, 0}};
    for (const auto &c : cases) {
        // Moving the left edge shifts the first byte written, for example to 0, 3 and 6 at 24
        // bits, so runs of five pixels start and end at different alignments.
        for (int x0 = 0; x0 < 3; ++x0) {
            SurfacePtr s(QEL_CreateRGBSurface(0, 9, 5, c.depth, 0, 0, 0, 0));
            // Shifting a 32-bit value by 32 is undefined, so that depth takes its mask separately.
            // The nonzero background also lets the case that fills with 0 show up.
            QEL_FillRect(s.get(), nullptr, 0x01010101u & (c.depth == 32 ? ~0u : (1u << c.depth) - 1));
            QEL_Rect r{static_cast<int16_t>(x0), 1, 5, 3};
            ASSERT_EQ(QEL_FillRect(s.get(), &r, c.value), 0);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 9; ++x) {
                    const bool in = x >= x0 && x < x0 + 5 && y >= 1 && y < 4;
                    const uint32_t mask = c.depth == 32 ? ~0u : (1u << c.depth) - 1;
                    const uint32_t want = in ? (c.value & mask) : (0x01010101u & mask);
                    EXPECT_EQ(Get(s.get(), x, y), want) << c.depth << " bpp at " << x << "," << y;
                }
        }
    }
}

TEST(FillRect, ClipsAndReportsTheFilledArea)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 8, 8, 8, 0, 0, 0, 0));
    // Clipping -4 to 3 on both axes leaves 4 x 4 at the origin, so (3, 3) is the last pixel filled
    // and (4, 3) is untouched.
    QEL_Rect r{-4, -4, 8, 8};
    ASSERT_EQ(QEL_FillRect(s.get(), &r, 3), 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 4);
    EXPECT_EQ(r.h, 4);
    EXPECT_EQ(Get(s.get(), 3, 3), 3u);
    EXPECT_EQ(Get(s.get(), 4, 3), 0u);
    QEL_Rect away{20, 20, 3, 3};
    // Missing the surface altogether counts as success, not as an error.
    EXPECT_EQ(QEL_FillRect(s.get(), &away, 9), 0);
}

// Depths 1 and 4 each have their own message, while depth 2 gets the general one.
TEST(FillRect, SubByteDepthsAreRefused)
{
    SurfacePtr mono(QEL_CreateRGBSurface(0, 8, 8, 1, 0, 0, 0, 0));
    EXPECT_EQ(QEL_FillRect(mono.get(), nullptr, 1), -1);
    EXPECT_STREQ(QEL_GetError(), "1-bpp rect fill not yet implemented");
    SurfacePtr nib(QEL_CreateRGBSurface(0, 8, 8, 4, 0, 0, 0, 0));
    EXPECT_EQ(QEL_FillRect(nib.get(), nullptr, 1), -1);
    EXPECT_STREQ(QEL_GetError(), "4-bpp rect fill not yet implemented");
    SurfacePtr two(QEL_CreateRGBSurface(0, 8, 8, 2, 0, 0, 0, 0));
    EXPECT_EQ(QEL_FillRect(two.get(), nullptr, 1), -1);
    EXPECT_STREQ(QEL_GetError(), "Fill rect on unsupported surface format");
}

} // namespace

namespace {

TEST(Surface, QuitWarnsAboutSurfacesStillAlive)
{
    const int live = QEL_LiveSurfaceCount;
    // This surface must stay alive across QEL_Quit, because the warning counts it on top of those
    // already live. Its pointer releases it only after the shutdown.
    qeltest::SurfacePtr s(QEL_CreateRGBSurface(0, 2, 2, 8, 0, 0, 0, 0));
    testing::internal::CaptureStderr();
    QEL_Quit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "QEL Warning: " + std::to_string(live + 1) + " QEL surfaces extant\n");
}

} // namespace

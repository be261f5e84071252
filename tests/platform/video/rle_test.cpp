// Run-length encoded surfaces: stream layout, blits equal to the plain blits of
// the same surfaces (whole, clipped in x and y), decoding on lock and on
// settings changes, and the cases that must not crash.
#include <gtest/gtest.h>

#include "blit_reference.h"
#include "platform/video/blit_route.h"
#include "platform/video/rle.h"
#include "qel_error.h"
#include "surface_helpers.h"

namespace {

using qeltest::Format;
using qeltest::Get;
using qeltest::Put;
using qeltest::SurfacePtr;

// Compares blits from run-length encoded surfaces with blits from unencoded copies of the same
// pixels, and checks the encoded bytes directly. A source asks for encoding through a flag; a blit
// to another surface builds the stream, so a test that reads the stream or the chosen routine must
// blit first. A keyed surface then has no pixels until it is locked, and the last unlock encodes
// it again. The stream hangs off the surface's blit map and is null while a keyed surface is
// locked, so it has to be fetched anew after each such step.
const uint8_t *Stream(QEL_Surface *s)
{
    return static_cast<const uint8_t *>(s->map->choice->aux_data);
}

// A sprite: mostly the key, with a few blocks and single pixels of colour.
void DrawSprite(QEL_Surface *s, uint32_t key, uint32_t seed)
{
    qeltest::Lcg rng{seed};
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            // Diagonal bands three pixels wide give runs, and about one pixel in seven elsewhere
            // breaks up the transparent gaps. The fixed seed makes the same picture on each run.
            const bool visible = (x / 3 + y) % 4 == 0 || rng.Next() % 7 == 0;
            uint32_t v = rng.Next() & (s->format->Rmask | s->format->Gmask | s->format->Bmask);
            if (s->format->palette)
                v = rng.Next() & 0xFF;
            Put(s, x, y, visible && v != key ? v : key);
        }
}

SurfacePtr Copy(QEL_Surface *s)
{
    const QEL_PixelFormat *f = s->format;
    SurfacePtr c(QEL_CreateRGBSurface(0, s->w, s->h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask));
    // An encoded keyed surface has null pixels, so the lock is needed to bring them back before
    // the copy. Colour key and per-surface alpha are not carried over; the caller sets them.
    QEL_LockSurface(s);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(static_cast<uint8_t *>(c->pixels) + y * c->pitch, static_cast<uint8_t *>(s->pixels) + y * s->pitch,
                    s->pitch);
    QEL_UnlockSurface(s);
    if (f->palette)
        std::memcpy(c->format->palette->colors, f->palette->colors, sizeof(QEL_Color) * 256);
    return c;
}

bool SamePixels(QEL_Surface *a, QEL_Surface *b)
{
    // Walks the size of the first surface, so the second must be at least as large, and compares
    // raw pixel values, so both need the same layout.
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (Get(a, x, y) != Get(b, x, y)) {
                ADD_FAILURE() << "differs at " << x << "," << y << ": " << std::hex << Get(a, x, y) << " vs "
                              << Get(b, x, y);
                return false;
            }
    return true;
}

// The per-surface blend of a colour-key stream for layout f.
uint32_t RleBlend(const QEL_PixelFormat *f, uint32_t s, uint32_t d, int a)
{
    uint32_t out = 0;
    const bool spread16 = f->BytesPerPixel == 2;
    // Components are blended one at a time so that no carry can reach a neighbour. Alpha 128 is a
    // plain average of the native values, 31 over 0 giving 15. Otherwise 2-byte pixels cut alpha
    // to 5 bits, 77 >> 3 = 9 parts of 32, and wider ones blend at 8 bits by alpha over 256.
    for (uint32_t m : {f->Rmask, f->Gmask, f->Bmask}) {
        const qelref::Comp c = qelref::Of(m);
        const int sv = qelref::Raw(s, m), dv = qelref::Raw(d, m);
        int v;
        if (a == 128)
            v = (sv + dv) / 2;
        else if (spread16)
            v = qelref::FloorBlend(sv, dv, a >> 3, 32);
        else
            v = qelref::FloorBlend(sv << (8 - c.bits), dv << (8 - c.bits), a, 256) >> (8 - c.bits);
        out |= uint32_t(v) << c.shift;
    }
    return out;
}

TEST(RleKey, BlitsEqualThePlainBlitForEveryDepthAndRect)
{
    const Format formats[] = {{"pal8", 8, 0, 0, 0, 0},
                              {"rgb565", 16, 0xF800, 0x07E0, 0x001F, 0},
                              {"rgb555", 15, 0x7C00, 0x03E0, 0x001F, 0},
                              {"rgb24", 24, 0xFF0000, 0xFF00, 0xFF, 0},
                              {"xrgb32", 32, 0xFF0000, 0xFF00, 0xFF, 0}};
    // The whole sprite, a band of rows, a band of columns, an inner part, and the last pixel
    // alone. Clipping in x has to cut through runs, and clipping in y has to pass over encoded
    // rows.
    const QEL_Rect rects[] = {{0, 0, 37, 19}, {0, 3, 37, 3}, {4, 0, 20, 19}, {5, 6, 9, 7}, {36, 18, 1, 1}};
    for (const Format &f : formats) {
        for (int alpha : {255, 128, 77}) {
            // RleBlend works on component masks, which are all 0 for the palettised layout, so
            // that one is compared opaque only.
            if (f.depth == 8 && alpha != 255)
                continue;
            SurfacePtr rle = qeltest::Make(f, 37, 19);
            const uint32_t key = f.depth == 8 ? 3 : 0x0421 & (rle->format->Rmask | rle->format->Gmask | rle->format->Bmask);
            DrawSprite(rle.get(), key, 11);
            SurfacePtr plain = Copy(rle.get());
            QEL_SetColorKey(rle.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, key);
            QEL_SetColorKey(plain.get(), QEL_SURFACE_COLORKEY, key);
            if (alpha != 255) {
                QEL_SetAlpha(rle.get(), QEL_SURFACE_ALPHA | QEL_SURFACE_RLE_OK, static_cast<uint8_t>(alpha));
                QEL_SetAlpha(plain.get(), QEL_SURFACE_ALPHA, static_cast<uint8_t>(alpha));
            }
            for (const QEL_Rect &r : rects) {
                SurfacePtr a = qeltest::Make(f, 45, 25), b = qeltest::Make(f, 45, 25);
                DrawSprite(a.get(), 0, 21);
                QEL_Rect copy_rect{0, 0, 45, 25};
                // The destination's picture before the blit is kept in seed: it fills b, so both
                // blits start alike, and it later supplies the background for the expected blend.
                SurfacePtr seed = Copy(a.get());
                QEL_UpperBlit(seed.get(), &copy_rect, b.get(), nullptr);
                if (f.depth == 8)
                    std::memcpy(b->format->palette->colors, a->format->palette->colors, sizeof(QEL_Color) * 256);
                // Each call gets rectangles of its own, so whatever one blit writes into them
                // cannot reach the other. The 0 x 0 destination size is not used; the source
                // rectangle gives the size.
                QEL_Rect s1 = r, s2 = r, d1{3, 2, 0, 0}, d2{3, 2, 0, 0};
                ASSERT_EQ(QEL_UpperBlit(rle.get(), &s1, a.get(), &d1), 0);
                ASSERT_EQ(QEL_UpperBlit(plain.get(), &s2, b.get(), &d2), 0);
                // Without these checks the test could pass by comparing two plain blits.
                ASSERT_TRUE(rle->flags & QEL_SURFACE_RLE) << f.name;
                EXPECT_EQ(rle->map->sw_blit, &QEL_RleKeyBlit);
                EXPECT_EQ(rle->pixels, nullptr);
                SCOPED_TRACE(testing::Message() << f.name << " alpha " << alpha << " rect " << r.x << "," << r.y);
                if (alpha == 255) {
                    EXPECT_TRUE(SamePixels(a.get(), b.get()));
                    continue;
                }
                // Blended runs use the flooring blends of the run-length path,
                // which differ from the plain keyed blend in the low bit.
                for (int y = 0; y < 25; ++y)
                    for (int x = 0; x < 45; ++x) {
                        const bool inside = x >= 3 && x < 3 + r.w && y >= 2 && y < 2 + r.h;
                        // Destination (x, y) comes from source (r.x + x - 3, r.y + y - 2). Outside
                        // the blitted part the key stands in for the source, so the background is
                        // expected unchanged.
                        const uint32_t sp = inside ? Get(plain.get(), r.x + x - 3, r.y + y - 2) : key;
                        const uint32_t dp = Get(seed.get(), x, y);
                        ASSERT_EQ(Get(a.get(), x, y), sp == key ? dp : RleBlend(rle->format, sp, dp, alpha))
                            << x << "," << y;
                    }
            }
        }
    }
}

TEST(RleKey, EncodedStreamLayout)
{
    // 10 x 2, 8 bits, the second row all key: one row, then the end marker.
    SurfacePtr s(QEL_CreateRGBSurface(0, 10, 2, 8, 0, 0, 0, 0));
    QEL_FillRect(s.get(), nullptr, 9);
    for (int x = 2; x < 5; ++x)
        Put(s.get(), x, 0, 1);
    QEL_SetColorKey(s.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, 9);
    SurfacePtr d(QEL_CreateRGBSurface(0, 10, 2, 8, 0, 0, 0, 0));
    ASSERT_EQ(QEL_UpperBlit(s.get(), nullptr, d.get(), nullptr), 0);
    // Pairs of skip and run counts, each run followed by its pixels: skip 2, run 3 with three
    // ones, then skip 5, run 0 to fill the width of 10. The zero pair ends the stream, so the
    // trailing transparent row takes no bytes.
    const uint8_t want[] = {2, 3, 1, 1, 1, 5, 0, 0, 0};
    ASSERT_TRUE(s->flags & QEL_SURFACE_RLE);
    EXPECT_EQ(std::memcmp(Stream(s.get()), want, sizeof want), 0);
    // Locking rebuilds the second row from the key.
    ASSERT_EQ(QEL_LockSurface(s.get()), 0);
    EXPECT_TRUE(s->flags & QEL_SURFACE_RLE);
    EXPECT_EQ(Get(s.get(), 0, 1), 9u);
    EXPECT_EQ(Get(s.get(), 3, 0), 1u);
    QEL_UnlockSurface(s.get());

    // 600 transparent pixels at 16 bits: (255, 0), (255, 0), (90, ...).
    SurfacePtr wide(QEL_CreateRGBSurface(0, 601, 1, 16, 0, 0, 0, 0));
    QEL_FillRect(wide.get(), nullptr, 5);
    Put(wide.get(), 600, 0, 0x1234);
    QEL_SetColorKey(wide.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, 5);
    SurfacePtr wd(QEL_CreateRGBSurface(0, 601, 1, 16, 0, 0, 0, 0));
    ASSERT_EQ(QEL_UpperBlit(wide.get(), nullptr, wd.get(), nullptr), 0);
    // A count is one byte, so a skip of 600 splits into 255 + 255 + 90 with empty runs between.
    // The pixel 0x1234 is stored low byte first.
    const uint8_t w16[] = {255, 0, 255, 0, 90, 1, 0x34, 0x12, 0, 0};
    EXPECT_EQ(std::memcmp(Stream(wide.get()), w16, sizeof w16), 0);
    EXPECT_EQ(Get(wd.get(), 600, 0), 0x1234u);
}

TEST(RleKey, LockEditUnlockReencodesOnlyAtTheLastUnlock)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 6, 3, 32, 0, 0, 0, 0));
    QEL_SetColorKey(s.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, 0);
    SurfacePtr d(QEL_CreateRGBSurface(0, 6, 3, 32, 0, 0, 0, 0));
    ASSERT_EQ(QEL_UpperBlit(s.get(), nullptr, d.get(), nullptr), 0);
    ASSERT_TRUE(s->flags & QEL_SURFACE_RLE);
    ASSERT_EQ(QEL_LockSurface(s.get()), 0);
    ASSERT_EQ(QEL_LockSurface(s.get()), 0);
    Put(s.get(), 2, 1, 0xABCDEF);
    // The first unlock leaves the outer lock in place, and its holder may still write pixels, so
    // no stream exists yet.
    QEL_UnlockSurface(s.get());
    EXPECT_EQ(Stream(s.get()), nullptr);
    QEL_UnlockSurface(s.get());
    ASSERT_NE(Stream(s.get()), nullptr);
    EXPECT_EQ(s->pixels, nullptr);
    ASSERT_EQ(QEL_UpperBlit(s.get(), nullptr, d.get(), nullptr), 0);
    EXPECT_EQ(Get(d.get(), 2, 1), 0xABCDEFu);
}

TEST(RleKey, SettingsChangesDecodeAndTheRouteRebuilds)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 5, 2, 16, 0, 0, 0, 0));
    Put(s.get(), 1, 1, 0x7777);
    QEL_SetColorKey(s.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, 0);
    SurfacePtr d(QEL_CreateRGBSurface(0, 5, 2, 16, 0, 0, 0, 0));
    ASSERT_EQ(QEL_UpperBlit(s.get(), nullptr, d.get(), nullptr), 0);
    ASSERT_TRUE(s->flags & QEL_SURFACE_RLE);
    // The stream was built for the old key, so dropping the key must bring the pixels back at
    // once, including the 0x7777 one.
    QEL_SetColorKey(s.get(), 0, 0);
    EXPECT_FALSE(s->flags & QEL_SURFACE_RLE);
    ASSERT_NE(s->pixels, nullptr);
    EXPECT_EQ(Get(s.get(), 1, 1), 0x7777u);
    QEL_FillRect(d.get(), nullptr, 0x1111);
    ASSERT_EQ(QEL_UpperBlit(s.get(), nullptr, d.get(), nullptr), 0);
    EXPECT_EQ(Get(d.get(), 0, 0), 0u); // no key any more
}

TEST(RleKey, SelfBlitStaysPlain)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 8, 8, 32, 0, 0, 0, 0));
    Put(s.get(), 0, 0, 0x445566);
    QEL_SetColorKey(s.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, 0);
    QEL_Rect sr{0, 0, 4, 4}, dr{4, 4, 0, 0};
    // Encoding drops the pixels of a keyed surface, and here they are also the destination, so the
    // route must not encode.
    ASSERT_EQ(QEL_UpperBlit(s.get(), &sr, s.get(), &dr), 0);
    EXPECT_FALSE(s->flags & QEL_SURFACE_RLE);
    EXPECT_EQ(Get(s.get(), 4, 4), 0x445566u);
}

TEST(RleKey, DecodingALockedSurfaceKeepsItsPixels)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0));
    Put(s.get(), 3, 3, 0x99);
    QEL_SetColorKey(s.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, 0);
    SurfacePtr d(QEL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0));
    ASSERT_EQ(QEL_UpperBlit(s.get(), nullptr, d.get(), nullptr), 0);
    ASSERT_EQ(QEL_LockSurface(s.get()), 0);
    // The lock has already rebuilt the pixels. Decoding and the key change that follow must leave
    // them alone, as the holder of the lock is still using them.
    EXPECT_EQ(QEL_RleDecodeSurface(s.get(), 1), 0);
    QEL_SetColorKey(s.get(), QEL_SURFACE_COLORKEY | QEL_SURFACE_RLE_OK, 5);
    EXPECT_EQ(Get(s.get(), 3, 3), 0x99u);
    QEL_UnlockSurface(s.get());
    ASSERT_EQ(QEL_UpperBlit(s.get(), nullptr, d.get(), nullptr), 0);
    EXPECT_EQ(Get(d.get(), 3, 3), 0x99u);
}

struct AlphaTarget {
    const char *name;
    int depth;
    uint32_t r, g, b;
};

TEST(RleAlpha, BlitsEqualThePlainPerPixelBlit)
{
    const AlphaTarget targets[] = {{"xrgb32", 32, 0xFF0000, 0xFF00, 0xFF},
                                   {"rgb565", 16, 0xF800, 0x07E0, 0x001F},
                                   {"rgb555", 15, 0x7C00, 0x03E0, 0x001F}};
    const QEL_Rect rects[] = {{0, 0, 29, 13}, {0, 4, 29, 5}, {3, 2, 17, 9}};
    for (const AlphaTarget &t : targets) {
        SurfacePtr rle(QEL_CreateRGBSurface(0, 29, 13, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
        qeltest::Lcg rng{3};
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 29; ++x) {
                const uint32_t pick = rng.Next() % 3;
                // About a third each of clear, opaque and translucent pixels, the last with alpha
                // 1 to 254. Rows 11 and 12 are wholly clear, so the encoder meets empty rows at
                // the end.
                const uint32_t a = y > 10 ? 0 : pick == 0 ? 0 : pick == 1 ? 255 : (rng.Next() % 254) + 1;
                Put(rle.get(), x, y, (a << 24) | (rng.Next() & 0xFFFFFF));
            }
        SurfacePtr plain = Copy(rle.get());
        QEL_SetAlpha(rle.get(), QEL_SURFACE_ALPHA | QEL_SURFACE_RLE_OK, 255);
        for (const QEL_Rect &r : rects) {
            SurfacePtr a(QEL_CreateRGBSurface(0, 32, 16, t.depth, t.r, t.g, t.b, 0));
            SurfacePtr b(QEL_CreateRGBSurface(0, 32, 16, t.depth, t.r, t.g, t.b, 0));
            QEL_FillRect(a.get(), nullptr, 0x5A5A & (t.r | t.g | t.b));
            QEL_FillRect(b.get(), nullptr, 0x5A5A & (t.r | t.g | t.b));
            QEL_Rect s1 = r, s2 = r, d1{2, 1, 0, 0}, d2{2, 1, 0, 0};
            ASSERT_EQ(QEL_UpperBlit(rle.get(), &s1, a.get(), &d1), 0);
            ASSERT_EQ(QEL_UpperBlit(plain.get(), &s2, b.get(), &d2), 0);
            ASSERT_TRUE(rle->flags & QEL_SURFACE_RLE) << t.name;
            EXPECT_EQ(rle->map->sw_blit, &QEL_RleAlphaBlit);
            SCOPED_TRACE(testing::Message() << t.name << " rect " << r.x << "," << r.y);
            // Opaque and transparent pixels match exactly; translucent ones
            // follow the stream's own flooring blend, within one step.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x) {
                    const uint32_t pa = Get(a.get(), x, y), pb = Get(b.get(), x, y);
                    const bool inside = x >= 2 && x < 2 + r.w && y >= 1 && y < 1 + r.h;
                    if (!inside) {
                        ASSERT_EQ(pa, pb);
                        continue;
                    }
                    const uint32_t sa = Get(plain.get(), r.x + x - 2, r.y + y - 1) >> 24;
                    // At 16 bits alpha is cut to 5 bits, so only alphas 248 to 254, which give 31,
                    // fall through to the looser check below; 247 >> 3 is 30 and must match
                    // exactly.
                    if (sa == 0 || sa == 255 || (t.depth != 32 && (sa >> 3) != 31)) {
                        ASSERT_EQ(pa & 0xFFFFFF, pb & 0xFFFFFF) << x << "," << y << " alpha " << sa;
                    } else if (t.depth != 32) {
                        // The stream blends 31/32 where the plain blit writes the
                        // source: one native step at most.
                        for (uint32_t m : {t.r, t.g, t.b})
                            ASSERT_LE(std::abs(qelref::Raw(pa, m) - qelref::Raw(pb, m)), 1);
                    } else {
                        for (int sh = 0; sh < 24; sh += 8)
                            ASSERT_LE(std::abs(int((pa >> sh) & 0xFF) - int((pb >> sh) & 0xFF)), 1);
                    }
                }
        }
        // The pixels stay intact while encoded: a lock shows them unchanged.
        ASSERT_EQ(QEL_LockSurface(rle.get()), 0);
        EXPECT_TRUE(SamePixels(rle.get(), plain.get()));
        QEL_UnlockSurface(rle.get());
    }
}

TEST(RleAlpha, OpaqueAndClearSpriteHasEmptyTranslucentParts)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 4, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    Put(s.get(), 1, 0, 0xFFFF0000);
    Put(s.get(), 2, 0, 0xFF00FF00);
    QEL_SetAlpha(s.get(), QEL_SURFACE_ALPHA | QEL_SURFACE_RLE_OK, 255);
    SurfacePtr d(QEL_CreateRGBSurface(0, 4, 1, 16, 0xF800, 0x07E0, 0x001F, 0));
    ASSERT_EQ(QEL_UpperBlit(s.get(), nullptr, d.get(), nullptr), 0);
    const uint8_t *p = Stream(s.get()) + 24;
    // Skip 1, run 2 with red and green as 565 pixels, then skip 1, run 0 fills the width of 4.
    // These 8 bytes run from offset 24 to 32, already a multiple of 4, so no padding is added. The
    // translucent part then skips all 4 pixels with no run.
    const uint8_t want[] = {1, 2, 0x00, 0xF8, 0xE0, 0x07, 1, 0, /* pad to 4: offset 32 */ 4, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p, want, sizeof want), 0);
    EXPECT_EQ(Get(d.get(), 1, 0), 0xF800u);
    EXPECT_EQ(Get(d.get(), 2, 0), 0x07E0u);
}

} // namespace

// The 8-8-8 alpha blits over rows long enough for their wide loops: every
// pixel against the flooring blend, for many alphas and widths that leave
// tails after eight and after four pixels; the row kernels called directly in
// each form this processor has; and blits within one surface whose
// rectangles overlap, which must see what a pixel-by-pixel walk sees.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/cpu_features.h"
#include "platform/video/blend.h"
#include "surface_helpers.h"

namespace {

using qeltest::Get;
using qeltest::Put;
using qeltest::SurfacePtr;

// Red, green and blue are blended separately and the top byte comes back as zero. The right shift
// rounds negative products down: at a = 100, 255 over 0 gives 99, while 0 over 255 gives 255 - 100
// = 155. For a from 0 to 255 a channel stays between its two inputs, so nothing spills into the
// neighbouring byte.
uint32_t Floor888(uint32_t s, uint32_t d, int a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sc = int(s >> shift) & 0xFF, dc = int(d >> shift) & 0xFF;
        out |= uint32_t(dc + ((a * (sc - dc)) >> 8)) << shift;
    }
    return out;
}

// The per-pixel alpha rule of the 8-8-8-8 routine: 0 keeps, 255 takes,
// others blend; the destination's top byte stays.
uint32_t PixelOver(uint32_t s, uint32_t d)
{
    const int a = int(s >> 24);
    // Opaque pixels need their own branch because the shift divides by 256: Floor888 at 255 would
    // turn 255 over 0 into 65025 >> 8 = 254. At alpha 0 it would already return the destination's
    // colour unchanged.
    const uint32_t rgb = a == 0 ? d & 0xFFFFFF : a == 255 ? s & 0xFFFFFF : Floor888(s, d, a);
    return rgb | (d & 0xFF000000u);
}

SurfacePtr Xrgb(int w, int h) { return SurfacePtr(QEL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0)); }
SurfacePtr Argb(int w, int h)
{
    return SurfacePtr(QEL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
}

// The same seed on the same size gives the same pixels, and the tests use that to rebuild the
// destination as it was before the blit. On an Xrgb surface the forced alphas change just the
// unused top byte.
void Fill(QEL_Surface *s, uint32_t seed)
{
    qeltest::Lcg rng{seed};
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            uint32_t v = rng.Next() ^ (rng.Next() << 16);
            // Alpha 0 and 255 often, for the per-pixel rule's two ends.
            if (x % 5 == 1)
                v &= 0x00FFFFFF;
            else if (x % 5 == 2)
                v |= 0xFF000000;
            Put(s, x, y, v);
        }
}

TEST(AlphaWideRows, SurfaceAlphaFollowsTheFlooringBlendAtEveryWidth)
{
    for (int alpha : {1, 2, 64, 100, 127, 128, 129, 200, 254})
        for (int w : {3, 4, 8, 13, 77}) {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " width " << w);
            SurfacePtr src = Xrgb(90, 4), dst = Xrgb(90, 4);
            Fill(src.get(), 11);
            Fill(dst.get(), 12);
            SurfacePtr before = Xrgb(90, 4);
            Fill(before.get(), 12);
            QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, uint8_t(alpha));
            // Column 3 goes to column 5, so destination x takes source x - 2, and the rows match.
            // The widest blit stops before column 82 of 90, leaving border pixels on both sides to
            // check.
            QEL_Rect from{3, 1, uint16_t(w), 2}, to{5, 1, 0, 0};
            ASSERT_EQ(QEL_UpperBlit(src.get(), &from, dst.get(), &to), 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 90; ++x) {
                    const bool inside = y >= 1 && y < 3 && x >= 5 && x < 5 + w;
                    // The blend is expected to write 0xFF into the top byte although the format
                    // has no alpha mask; pixels outside the rectangle keep the random top byte
                    // from Fill.
                    const uint32_t want = inside ? Floor888(Get(src.get(), x - 2, y), Get(before.get(), x, y), alpha) |
                                                       0xFF000000u
                                                 : Get(before.get(), x, y);
                    ASSERT_EQ(Get(dst.get(), x, y), want) << x << "," << y;
                }
        }
}

TEST(AlphaWideRows, PixelAlphaFollowsItsRuleAtEveryWidth)
{
    for (int w : {3, 4, 8, 13, 77}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        SurfacePtr src = Argb(90, 4), dst = Argb(90, 4), before = Argb(90, 4);
        Fill(src.get(), 31);
        Fill(dst.get(), 32);
        Fill(before.get(), 32);
        QEL_Rect from{3, 1, uint16_t(w), 2}, to{5, 1, 0, 0};
        ASSERT_EQ(QEL_UpperBlit(src.get(), &from, dst.get(), &to), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 90; ++x) {
                const bool inside = y >= 1 && y < 3 && x >= 5 && x < 5 + w;
                const uint32_t want =
                    inside ? PixelOver(Get(src.get(), x - 2, y), Get(before.get(), x, y)) : Get(before.get(), x, y);
                ASSERT_EQ(Get(dst.get(), x, y), want) << x << "," << y;
            }
    }
}

TEST(AlphaWideRows, RowKernelsOfEachFormGiveTheSameBytes)
{
    // 203 is 25 * 8 + 3, so a kernel that works in groups of eight or of four stops at 200 and
    // leaves three pixels over.
    constexpr size_t kPixels = 203;
    qeltest::Lcg rng{5};
    std::vector<uint32_t> s(kPixels), d(kPixels);
    for (size_t i = 0; i < kPixels; ++i) {
        s[i] = rng.Next() ^ (rng.Next() << 16);
        d[i] = rng.Next() ^ (rng.Next() << 16);
    }
    struct Form {
        const char *name;
        bool runs;
        size_t (*row)(const uint8_t *, uint8_t *, size_t, int);
    } forms[] = {
        {"SSE2", true, [](const uint8_t *a, uint8_t *b, size_t w, int al) { return qel::px::SurfaceAlpha888RowSse2(a, b, w, al); }},
        {"AVX2", qel::HasAvx2(), qel::px::SurfaceAlpha888RowAvx2},
    };
    for (const Form &form : forms) {
        if (!form.runs)
            continue;
        // Alpha 0 and 255 are no special cases for these kernels: 255 over 0 must still give 254
        // at 255, and alpha 0 must still set the top byte to 0xFF.
        for (int alpha = 0; alpha < 256; ++alpha) {
            SCOPED_TRACE(testing::Message() << form.name << " alpha " << alpha);
            std::vector<uint32_t> out = d;
            const size_t done = form.row(reinterpret_cast<const uint8_t *>(s.data()),
                                         reinterpret_cast<uint8_t *>(out.data()), kPixels, alpha);
            // The kernel returns how many pixels it finished and may stop up to seven short; from
            // there on the output must still equal d.
            ASSERT_GT(done, kPixels - 8);
            for (size_t i = 0; i < kPixels; ++i)
                ASSERT_EQ(out[i], i < done ? Floor888(s[i], d[i], alpha) | 0xFF000000u : d[i]) << i;
        }
    }
    if (qel::HasAvx2()) {
        // The per-pixel kernel, with alphas of 0 and 255 among the others.
        for (size_t i = 0; i < kPixels; i += 3)
            s[i] = i % 2 ? s[i] | 0xFF000000u : s[i] & 0x00FFFFFFu;
        // Stepping by three makes the index alternate between even and odd, so the forced alphas
        // run 0, 255, 0, 255 with two random pixels between them. d is still the original, since
        // the loop above blended into copies.
        std::vector<uint32_t> out = d;
        const size_t done = qel::px::PixelAlpha888RowAvx2(reinterpret_cast<const uint8_t *>(s.data()),
                                                          reinterpret_cast<uint8_t *>(out.data()), kPixels);
        ASSERT_GT(done, kPixels - 8);
        for (size_t i = 0; i < kPixels; ++i)
            ASSERT_EQ(out[i], i < done ? PixelOver(s[i], d[i]) : d[i]) << i;
    }
}

// What a pixel-by-pixel walk over the rows gives when source and destination
// share one surface: each pixel read as the walk has left it.
template <typename Rule>
std::vector<uint32_t> Walk(std::vector<uint32_t> px, int pitch, int sx, int sy, int dx, int dy, int w, int h,
                           Rule rule)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // d refers into px, so a later step reads what an earlier one wrote. Shifted right by
            // one, pixel 1 is blended from pixel 0, and pixel 2 then from the new pixel 1. The
            // pitch counts pixels here, not bytes.
            uint32_t &d = px[size_t((dy + y) * pitch + dx + x)];
            d = rule(px[size_t((sy + y) * pitch + sx + x)], d);
        }
    return px;
}

TEST(AlphaWideRows, OverlappingBlitsWithinOneSurfaceSeeWhatThePixelWalkSees)
{
    // With a shift of five, a group of eight would load pixels 5 to 7 before the walk has written
    // them, while a group of four would not. Moving left, the walk reads a pixel before it
    // overwrites it.
    const struct {
        const char *name;
        int sx, sy, dx, dy;
    } shifts[] = {{"one to the right", 0, 0, 1, 0}, {"one to the left", 1, 0, 0, 0}, {"one row down", 0, 0, 0, 1},
                  {"five to the right", 0, 0, 5, 0}};
    for (bool per_pixel : {false, true})
        for (const auto &shift : shifts) {
            SCOPED_TRACE(testing::Message() << (per_pixel ? "per-pixel " : "surface ") << shift.name);
            constexpr int kW = 64, kH = 6, kBlitW = 40, kBlitH = 4;
            SurfacePtr s = per_pixel ? Argb(kW, kH) : Xrgb(kW, kH);
            Fill(s.get(), 21);
            if (!per_pixel)
                QEL_SetAlpha(s.get(), QEL_SURFACE_ALPHA, 100);
            std::vector<uint32_t> px(size_t(kW * kH));
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    px[size_t(y * kW + x)] = Get(s.get(), x, y);
            // PixelOver keeps the destination's top byte, so a pixel that is read again later has
            // a new colour but its own old alpha. The per-surface rule sets that byte to 0xFF.
            const auto expected =
                per_pixel ? Walk(px, kW, shift.sx, shift.sy, shift.dx, shift.dy, kBlitW, kBlitH, PixelOver)
                          : Walk(px, kW, shift.sx, shift.sy, shift.dx, shift.dy, kBlitW, kBlitH,
                                 [](uint32_t sp, uint32_t dp) { return Floor888(sp, dp, 100) | 0xFF000000u; });
            QEL_Rect from{int16_t(shift.sx), int16_t(shift.sy), kBlitW, kBlitH};
            QEL_Rect to{int16_t(shift.dx), int16_t(shift.dy), 0, 0};
            ASSERT_EQ(QEL_UpperBlit(s.get(), &from, s.get(), &to), 0);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(Get(s.get(), x, y), expected[size_t(y * kW + x)]) << x << "," << y;
        }
}

} // namespace

// blend.h - the packed blends shared by the alpha blit routines and the run-
// length encoded blits: 16-bit pixels spread over 32 bits, 50 % averages and
// the flooring 8-8-8 blend.  Each gives exactly the per-component result its
// comment states.
#ifndef QEL_VIDEO_BLEND_H
#define QEL_VIDEO_BLEND_H

#include <cstddef>
#include <cstdint>

#include "platform/video/pixel_access.h"

namespace qel::px {

// 5-6-5 spread as green at bits 21-26, red 11-15, blue 0-4; 5-5-5 as green
// 21-25, red 10-14, blue 0-4: every component has room below the next.
inline constexpr uint32_t kSpread565 = 0x07E0F81Fu;
inline constexpr uint32_t kSpread555 = 0x03E07C1Fu;
// The same layouts with the low bit of every component cleared.
inline constexpr uint16_t kHalf565 = 0xF7DE;
inline constexpr uint16_t kHalf555 = 0xFBDE;

inline uint32_t Spread(uint32_t pixel, uint32_t mask)
{
    return (pixel * 0x10001u) & mask;
}

// d + floor(a5 * (s - d) / 32) per component, a5 in 0..31, in the spread layout.
inline uint16_t BlendSpread(uint32_t s_spread, uint32_t d_pixel, uint32_t a5, uint32_t mask)
{
    uint32_t d = Spread(d_pixel, mask);
    d = (d + ((a5 * (s_spread - d)) >> 5)) & mask;
    return static_cast<uint16_t>(d | (d >> 16));
}

// floor((s + d) / 2) per component of a 16-bit pixel; half is kHalf565/555.
inline uint16_t Average16(uint32_t s, uint32_t d, uint32_t half)
{
    return static_cast<uint16_t>((s & d & ~half) + (((s & half) + (d & half)) >> 1));
}

// floor((s + d) / 2) per byte of the low three bytes; the top byte is 0.
inline uint32_t Average888(uint32_t s, uint32_t d)
{
    return (s & d & 0x010101u) + ((s >> 1) & 0x7F7F7Fu) + ((d >> 1) & 0x7F7F7Fu);
}

// d + floor(a * (s - d) / 256) per byte of the low three bytes; the top byte is 0.
inline uint32_t BlendFloor888(uint32_t s, uint32_t d, int a)
{
    const auto at = [](uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
    const int c0 = BlendFloor(at(s, 0), at(d, 0), a);
    const int c1 = BlendFloor(at(s, 8), at(d, 8), a);
    const int c2 = BlendFloor(at(s, 16), at(d, 16), a);
    return static_cast<uint32_t>(c0) | (static_cast<uint32_t>(c1) << 8) | (static_cast<uint32_t>(c2) << 16);
}

// The 8-8-8 blend of BlendFloor888 over a row of w pixels at one alpha, the
// top byte set to 0xFF, as (a s + (256 - a) d) >> 8 per byte (the same value:
// 256 d + a (s - d) floored by 256); returns the pixels done.  The AVX2 form
// (blit_alpha_avx2.cpp) may run only where qel::HasAvx2(); the SSE2 form
// carries on from pixel `from`.
size_t SurfaceAlpha888RowAvx2(const uint8_t *s, uint8_t *d, size_t w, int a);
size_t SurfaceAlpha888RowSse2(const uint8_t *s, uint8_t *d, size_t w, int a, size_t from = 0);

// The per-pixel rule of 8-8-8-8 over 8-8-8-8 (alpha on top: 0 keeps the
// destination, 255 takes the source, others blend as above; the
// destination's top byte stays) over a row, eight pixels at a time; returns
// the pixels done.  Only where qel::HasAvx2().
size_t PixelAlpha888RowAvx2(const uint8_t *s, uint8_t *d, size_t w);

} // namespace qel::px

#endif

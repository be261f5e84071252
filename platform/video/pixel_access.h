// pixel_access.h - reading and writing one pixel of 1 to 4 bytes (3-byte pixels
// little-endian), components on the 8-bit scale, and the row walk every inner
// blit routine shares.  Header-only: the routines are templates over these.
#ifndef QEL_VIDEO_PIXEL_ACCESS_H
#define QEL_VIDEO_PIXEL_ACCESS_H

#include <cstdint>
#include <cstring>

#include "platform/video/blit_route.h"

namespace qel::px {

template <int Bpp>
inline uint32_t Read(const uint8_t *p)
{
    if constexpr (Bpp == 1) {
        return *p;
    } else if constexpr (Bpp == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (Bpp == 3) {
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int Bpp>
inline void Write(uint8_t *p, uint32_t v)
{
    if constexpr (Bpp == 1) {
        *p = static_cast<uint8_t>(v);
    } else if constexpr (Bpp == 2) {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (Bpp == 3) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

struct Rgb {
    int r, g, b;
};

// Components on the 8-bit scale, low bits left empty.
inline Rgb Unpack(uint32_t pixel, const QEL_PixelFormat *f)
{
    return {static_cast<int>(((pixel & f->Rmask) >> f->Rshift) << f->Rloss),
            static_cast<int>(((pixel & f->Gmask) >> f->Gshift) << f->Gloss),
            static_cast<int>(((pixel & f->Bmask) >> f->Bshift) << f->Bloss)};
}

inline uint32_t PixelAlpha(uint32_t pixel, const QEL_PixelFormat *f)
{
    return ((pixel & f->Amask) >> f->Ashift) << f->Aloss;
}

inline uint32_t PackRgb(Rgb c, const QEL_PixelFormat *f)
{
    return (static_cast<uint32_t>(c.r >> f->Rloss) << f->Rshift) | (static_cast<uint32_t>(c.g >> f->Gloss) << f->Gshift) |
           (static_cast<uint32_t>(c.b >> f->Bloss) << f->Bshift);
}

inline uint32_t PackAlpha(uint32_t a, const QEL_PixelFormat *f)
{
    return (a >> f->Aloss) << f->Ashift;
}

// Stores a colour in a destination pixel: 3-byte pixels take the bytes at the
// components' byte positions, others the packed value with the given alpha bits.
template <int Bpp>
inline void Store(uint8_t *p, Rgb c, uint32_t alpha_bits, const QEL_PixelFormat *f)
{
    if constexpr (Bpp == 3) {
        p[f->Rshift / 8] = static_cast<uint8_t>(c.r);
        p[f->Gshift / 8] = static_cast<uint8_t>(c.g);
        p[f->Bshift / 8] = static_cast<uint8_t>(c.b);
    } else {
        Write<Bpp>(p, PackRgb(c, f) | alpha_bits);
    }
}

// The standard blend: d + ((a * (s - d) + 255) >> 8), flooring.
inline int Blend(int s, int d, int a)
{
    return d + ((a * (s - d) + 255) >> 8);
}

// d + floor(a * (s - d) / 256): the blend of the 8-8-8 and run-length paths.
inline int BlendFloor(int s, int d, int a)
{
    return d + ((a * (s - d)) >> 8);
}

inline Rgb Blend(Rgb s, Rgb d, int a)
{
    return {Blend(s.r, d.r, a), Blend(s.g, d.g, a), Blend(s.b, d.b, a)};
}

inline uint8_t To332(Rgb c)
{
    return static_cast<uint8_t>((c.r & 0xE0) | ((c.g >> 5) << 2) | (c.b >> 6));
}

// Calls body(src, dst) for every pixel of the work, rows advanced by the skips.
template <int SBpp, int DBpp, typename Body>
inline void ForEachPixel(const QEL_BlitParams *p, Body body)
{
    const uint8_t *s = p->s_pixels;
    uint8_t *d = p->d_pixels;
    const int w = p->d_width;
    for (int y = 0; y < p->d_height; ++y) {
        for (int x = 0; x < w; ++x, s += SBpp, d += DBpp)
            body(s, d);
        s += p->s_skip;
        d += p->d_skip;
    }
}

// Runs f.template operator()<SBpp, DBpp>() for the runtime pixel sizes (2 to 4
// for sources, 1 to 4 for destinations as the caller allows).
template <typename F>
inline void DispatchSizes(int sbpp, int dbpp, F f)
{
    const auto with_dst = [&]<int S>() {
        switch (dbpp) {
        case 1: f.template operator()<S, 1>(); break;
        case 2: f.template operator()<S, 2>(); break;
        case 3: f.template operator()<S, 3>(); break;
        case 4: f.template operator()<S, 4>(); break;
        default: break;
        }
    };
    switch (sbpp) {
    case 1: with_dst.template operator()<1>(); break;
    case 2: with_dst.template operator()<2>(); break;
    case 3: with_dst.template operator()<3>(); break;
    case 4: with_dst.template operator()<4>(); break;
    default: break;
    }
}

} // namespace qel::px

#endif

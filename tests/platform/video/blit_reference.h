// Scalar reference of what one blit writes into one destination pixel: every
// blend and conversion computed component by component on plain integers,
// following which rule applies to a pair of formats.  The library's routines
// (packed lanes, spread 16-bit layouts, tables) must agree with it exactly.
#ifndef TESTS_PLATFORM_VIDEO_BLIT_REFERENCE_H
#define TESTS_PLATFORM_VIDEO_BLIT_REFERENCE_H

#include <cstdint>
#include <cmath>
#include <cstring>

#include "qel_video.h"

namespace qelref {

// Works out, one pixel at a time, the value a blit should leave in the destination. Expected is
// the entry point: it settles whether the colour key and alpha apply, gets 8-bit red, green and
// blue from SourceRgb, then chooses a copy, conversion or blend formula from the two formats and
// packs the result. Masks are split afresh by Of at each use, so the functions share no state. The
// order of the tests in Expected matters, because the narrow cases return before the general ones
// are reached.
struct Comp {
    uint32_t mask;
    int shift, bits;
};

// Walks up to the lowest set bit, then counts the unbroken run above it: 0x07E0 gives shift 5 and
// 6 bits. A zero mask must return early, since the first loop would find no bit to stop at.
inline Comp Of(uint32_t mask)
{
    Comp c{mask, 0, 0};
    if (!mask)
        return c;
    while (!((mask >> c.shift) & 1))
        ++c.shift;
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1))
        ++c.bits;
    return c;
}

// The raw component value and the value on the 8-bit scale, low bits empty.
inline int Raw(uint32_t p, uint32_t mask) { return static_cast<int>((p & mask) >> Of(mask).shift); }
// Shifts up without repeating bits, so a full 5-bit component gives 248, not 255. Components must
// be at most 8 bits wide or the shift count goes negative.
inline int Scale8(uint32_t p, uint32_t mask)
{
    const Comp c = Of(mask);
    return c.bits ? Raw(p, mask) << (8 - c.bits) : 0;
}
inline uint32_t Place8(int v, uint32_t mask)
{
    const Comp c = Of(mask);
    return c.bits ? (static_cast<uint32_t>(v) >> (8 - c.bits)) << c.shift : 0;
}

// Adding 255 before the shift lets alpha 255 reach a brighter source exactly: from 0 to 255 gives
// 65280 >> 8 = 255. Going down it stops one short: from 255 to 0 gives 1.
inline int Standard(int s, int d, int a) { return d + ((a * (s - d) + 255) >> 8); }
// Rounds towards minus infinity, where integer division would round towards zero: a = 1, s - d =
// -1 and scale 256 give -1, not 0.
inline int FloorBlend(int s, int d, int a, int scale) { return d + static_cast<int>(std::floor(double(a) * (s - d) / scale)); }

struct Palette {
    const QEL_Color *colors;
    int n;
};

// Smallest squared distance wins. The strict comparison keeps the lowest index on a tie, and an
// empty palette yields 0.
inline int Nearest(const QEL_Palette *p, int r, int g, int b)
{
    long best = -1;
    int pick = 0;
    for (int i = 0; i < p->ncolors; ++i) {
        const long d = long(p->colors[i].r - r) * (p->colors[i].r - r) + long(p->colors[i].g - g) * (p->colors[i].g - g) +
                       long(p->colors[i].b - b) * (p->colors[i].b - b);
        if (best < 0 || d < best) {
            best = d;
            pick = i;
        }
    }
    return pick;
}

inline int Grid332(int r, int g, int b) { return (r & 0xE0) | ((g >> 5) << 2) | (b >> 6); }

// Repeats the three bits downwards so the range ends at 255: 0xE0 | 0x1C | 0x03 = 0xFF. Two-bit
// blue gets there by multiplication, 3 * 0x55 = 255.
inline QEL_Color GridColor(int v)
{
    const auto rep = [](int a) { return static_cast<uint8_t>(a | (a >> 3) | (a >> 6)); };
    return {rep(v & 0xE0), rep((v << 3) & 0xE0), static_cast<uint8_t>((v & 3) * 0x55), 0};
}

// Destination index of a 3-3-2 value: the value itself when the destination
// palette is the 3-3-2 table, else its nearest colour.
inline int MapGrid(const QEL_PixelFormat *d, int v, bool grid_palette)
{
    if (grid_palette)
        return v;
    const QEL_Color c = GridColor(v);
    return Nearest(d->palette, c.r, c.g, c.b);
}

inline bool SameRgb(const QEL_PixelFormat *a, const QEL_PixelFormat *b)
{
    return a->Rmask == b->Rmask && a->Gmask == b->Gmask && a->Bmask == b->Bmask;
}

struct Setup {
    const QEL_PixelFormat *s;
    const QEL_PixelFormat *d;
    bool key;
    bool alpha; // QEL_SURFACE_ALPHA on the source
    // Supplied by the caller, not derived here. It permits raw copies and, for 2-byte formats,
    // blending in native units.
    bool identity;
    bool grid_palette; // destination palette equals the 3-3-2 table
};

inline bool IsPal(const QEL_PixelFormat *f) { return f->BytesPerPixel == 1; }

// Colour of a source pixel on the 8-bit scale (palette colour for indices).
inline void SourceRgb(const Setup &u, uint32_t sp, int &r, int &g, int &b)
{
    if (IsPal(u.s)) {
        // An index past the palette's end reads as black.
        const QEL_Color c = sp < unsigned(u.s->palette->ncolors) ? u.s->palette->colors[sp] : QEL_Color{0, 0, 0, 0};
        r = c.r, g = c.g, b = c.b;
    } else {
        r = Scale8(sp, u.s->Rmask), g = Scale8(sp, u.s->Gmask), b = Scale8(sp, u.s->Bmask);
    }
}

inline uint32_t Pack(const QEL_PixelFormat *d, int r, int g, int b, uint32_t alpha_bits)
{
    // Whole bytes are placed by shift / 8, so a red mask of 0xFF0000 lands in byte 2. alpha_bits
    // is ignored here.
    if (d->BytesPerPixel == 3) {
        uint8_t bytes[3] = {};
        bytes[Of(d->Rmask).shift / 8] = uint8_t(r);
        bytes[Of(d->Gmask).shift / 8] = uint8_t(g);
        bytes[Of(d->Bmask).shift / 8] = uint8_t(b);
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
    }
    return Place8(r, d->Rmask) | Place8(g, d->Gmask) | Place8(b, d->Bmask) | alpha_bits;
}

// 5-6-5 to 8-8-8-8 through the expansion tables.
inline uint32_t Expand565(uint32_t p, const QEL_PixelFormat *d)
{
    const uint32_t lo = p & 0xFF, hi = p >> 8;
    const int b = 255 * (lo & 0x1F) / 31;
    // Green is split across the two bytes and each half is truncated on its own, so full green
    // gives 28 + 226 = 254.
    const int g = 4 * (lo >> 5) + 2040 * (hi & 7) / 63;
    const int r = 255 * (hi >> 3) / 31;
    return Place8(r, d->Rmask) | Place8(g, d->Gmask) | Place8(b, d->Bmask) | d->Amask;
}

// What the blit leaves in a destination pixel dp under source pixel sp.
inline uint32_t Expected(const Setup &u, uint32_t sp, uint32_t dp)
{
    const QEL_PixelFormat *s = u.s, *d = u.d;
    const bool pixel_alpha = u.alpha && s->Amask && !IsPal(s);
    // Surface alpha 255 counts as opaque and takes the copy and conversion routes.
    const bool surface_alpha = u.alpha && !pixel_alpha && s->alpha != 255;
    const bool blend = pixel_alpha || surface_alpha;
    const int A = s->alpha;
    // Per-pixel alpha overrides the key. Otherwise alpha bits are removed from both sides, so
    // pixels differing from the key only in alpha still match.
    if (u.key && !pixel_alpha) {
        const uint32_t strip = IsPal(s) ? ~0u : ~s->Amask;
        if ((sp & strip) == (s->colorkey & strip))
            return dp;
    }
    int r, g, b;
    SourceRgb(u, sp, r, g, b);
    if (!blend) {
        // Identity routes copy raw pixels, except keyed 3- and 4-byte ones,
        // which convert (and so drop bits outside the components).
        if (u.identity && (!u.key || s->BytesPerPixel <= 2))
            return sp;
        if (IsPal(d)) {
            if (IsPal(s))
                return Nearest(d->palette, r, g, b);
            return MapGrid(d, Grid332(r, g, b), u.grid_palette);
        }
        if (IsPal(s))
            return Pack(d, r, g, b, d->Amask ? Place8(A, d->Amask) : 0);
        if (!u.key && s->Rmask == 0xF800 && s->Gmask == 0x07E0 && s->BytesPerPixel == 2 && d->BytesPerPixel == 4 &&
            d->Amask && !s->Amask)
            return Expand565(sp, d);
        // With destination alpha the raw pixel is kept and the surface alpha is ORed in; without
        // it, bits outside the components are cleared.
        if (!u.key && s->BytesPerPixel == 4 && d->BytesPerPixel == 4 && SameRgb(s, d))
            return d->Amask ? (sp | Place8(A, d->Amask)) : (sp & (s->Rmask | s->Gmask | s->Bmask));
        uint32_t alpha_bits = 0;
        if (d->Amask)
            alpha_bits = s->Amask ? Place8(Scale8(sp, s->Amask), d->Amask) : Place8(A, d->Amask);
        return Pack(d, r, g, b, alpha_bits);
    }
    int a = pixel_alpha ? Scale8(sp, s->Amask) : A;
    int dr, dg, db;
    if (IsPal(d)) {
        // The blend is reduced to 3-3-2 before it is mapped to an index. dp must be a valid index,
        // as it is not checked.
        const QEL_Color c = d->palette->colors[dp];
        const int v = Grid332(Standard(r, c.r, a), Standard(g, c.g, a), Standard(b, c.b, a));
        return MapGrid(d, v, u.grid_palette);
    }
    dr = Scale8(dp, d->Rmask), dg = Scale8(dp, d->Gmask), db = Scale8(dp, d->Bmask);
    if (IsPal(s))
        return Pack(d, Standard(r, dr, a), Standard(g, dg, a), Standard(b, db, a), 0);
    // 16-bit special cases work at the format's own precision.
    const auto native16 = [&](uint32_t srcnative, int a5) {
        uint32_t out = 0;
        // Each component blends in its own units with a5 out of 32: 31 over 0 at a5 = 16 gives
        // floor(15.5) = 15.
        for (uint32_t m : {d->Rmask, d->Gmask, d->Bmask}) {
            const int sv = Raw(srcnative, m), dv = Raw(dp, m);
            out |= uint32_t(FloorBlend(sv, dv, a5, 32)) << Of(m).shift;
        }
        return out;
    };
    const auto half16 = [&](uint32_t sv) {
        uint32_t out = 0;
        for (uint32_t m : {d->Rmask, d->Gmask, d->Bmask})
            out |= uint32_t((Raw(sv, m) + Raw(dp, m)) / 2) << Of(m).shift;
        return out;
    };
    // Covers the low three bytes only; callers supply the top byte.
    const auto per_byte = [&](uint32_t sv, uint32_t dv, auto f) {
        uint32_t out = 0;
        for (int sh = 0; sh < 24; sh += 8)
            out |= uint32_t(f(int((sv >> sh) & 0xFF), int((dv >> sh) & 0xFF))) << sh;
        return out;
    };
    if (surface_alpha) {
        // A keyed blit uses the general formula even between equal formats, so this test must
        // precede the special cases.
        if (u.key)
            return Pack(d, Standard(r, dr, a), Standard(g, dg, a), Standard(b, db, a), d->Amask ? d->Amask : 0);
        if (d->BytesPerPixel == 2 && u.identity && (d->Gmask == 0x07E0 || d->Gmask == 0x03E0))
            return A == 128 ? half16(sp) : native16(sp, A >> 3);
        if (d->BytesPerPixel == 4 && s->BytesPerPixel == 4 && SameRgb(s, d) &&
            (s->Rmask | s->Gmask | s->Bmask) == 0xFFFFFF) {
            if (A == 128)
                return per_byte(sp, dp, [](int x, int y) { return (x + y) / 2; }) | 0xFF000000u;
            return per_byte(sp, dp, [A](int x, int y) { return FloorBlend(x, y, A, 256); }) | 0xFF000000u;
        }
        return Pack(d, Standard(r, dr, a), Standard(g, dg, a), Standard(b, db, a), d->Amask ? d->Amask : 0);
    }
    // Per-pixel alpha.
    const bool argb_src = s->BytesPerPixel == 4 && s->Amask == 0xFF000000u;
    if (d->BytesPerPixel == 2 && argb_src && s->Gmask == 0xFF00 &&
        ((s->Rmask == 0xFF && d->Rmask == 0x1F) || (s->Bmask == 0xFF && d->Bmask == 0x1F)) &&
        (d->Gmask == 0x07E0 || d->Gmask == 0x03E0)) {
        // Five bits of alpha remain: below 8 the destination stays untouched, and from 248 up the
        // source is copied.
        const int a5 = a >> 3;
        if (a5 == 0)
            return dp;
        const uint32_t truncated = Pack(d, r, g, b, 0);
        return a5 == 31 ? truncated : native16(truncated, a5);
    }
    if (d->BytesPerPixel == 4 && argb_src && SameRgb(s, d)) {
        if (a == 0)
            return dp;
        // Needs its own case, since FloorBlend at 255 of 256 would turn 255 over 0 into 254.
        if (a == 255)
            return (sp & 0xFFFFFF) | (dp & 0xFF000000u);
        return per_byte(sp, dp, [a](int x, int y) { return FloorBlend(x, y, a, 256); }) | (dp & 0xFF000000u);
    }
    // Standard would give back the same components at zero alpha, but Pack would drop destination
    // bits outside the masks.
    if (a == 0)
        return dp;
    return Pack(d, Standard(r, dr, a), Standard(g, dg, a), Standard(b, db, a), dp & d->Amask);
}

} // namespace qelref

#endif

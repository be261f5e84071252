// The picture a display should show, computed in the test from the surface the
// application drew into: each pixel's colour (through a palette, or the
// components of a packed pixel widened by their loss) packed into the
// screen's format.  Compared with the test driver's framebuffer pixel for
// pixel.
#ifndef TESTS_PLATFORM_VIDEO_DISPLAY_REFERENCE_H
#define TESTS_PLATFORM_VIDEO_DISPLAY_REFERENCE_H

#include <gtest/gtest.h>

#include <string>

#include "fake_video_driver.h"
#include "surface_helpers.h"

namespace qeltest {

inline uint32_t Pack(const QEL_PixelFormat *f, int r, int g, int b)
{
    return (static_cast<uint32_t>(r >> f->Rloss) << f->Rshift) | (static_cast<uint32_t>(g >> f->Gloss) << f->Gshift) |
           (static_cast<uint32_t>(b >> f->Bloss) << f->Bshift);
}

// The screen pixel for pixel (x, y) of src; colours (when given) stand for
// src's palette.
inline uint32_t ShownPixel(QEL_Surface *src, int x, int y, const QEL_PixelFormat *screen,
                           const QEL_Color *colours = nullptr)
{
    const uint32_t p = Get(src, x, y);
    const QEL_PixelFormat *f = src->format;
    if (f->BytesPerPixel == 1) {
        const QEL_Color c = (colours ? colours : f->palette->colors)[p];
        if (screen->BytesPerPixel == 1)
            return p; // same palette on both sides in these tests
        return Pack(screen, c.r, c.g, c.b);
    }
    const int r = static_cast<int>(((p & f->Rmask) >> f->Rshift) << f->Rloss);
    const int g = static_cast<int>(((p & f->Gmask) >> f->Gshift) << f->Gloss);
    const int b = static_cast<int>(((p & f->Bmask) >> f->Bshift) << f->Bloss);
    return Pack(screen, r, g, b);
}

// Every pixel of area of src shows at (ox + x, oy + y) of the framebuffer.
inline ::testing::AssertionResult FramebufferShows(QEL_Surface *src, const QEL_PixelFormat *screen, int ox, int oy,
                                                   QEL_Rect area, const QEL_Color *colours = nullptr)
{
    // Drawn surfaces are read as an application reads them: locked, so a
    // centred picture's offset applies.
    struct Lock {
        QEL_Surface *s;
        explicit Lock(QEL_Surface *surface) : s(surface) { QEL_LockSurface(s); }
        ~Lock() { QEL_UnlockSurface(s); }
    } lock(src);
    // Bits outside the components (the top bit of a 15-bit pixel) show nothing.
    const uint32_t shown = screen->BytesPerPixel == 1 ? 0xFFu : screen->Rmask | screen->Gmask | screen->Bmask;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            const uint32_t want = ShownPixel(src, x, y, screen, colours);
            const uint32_t got = FakeVideoDriver::FramebufferPixel(ox + x, oy + y) & shown;
            if (want != got)
                return ::testing::AssertionFailure() << "pixel (" << std::dec << x << ", " << y << "): shows 0x"
                                                     << std::hex << got << ", should show 0x" << want;
        }
    return ::testing::AssertionSuccess();
}

inline void FillRandom(QEL_Surface *s, uint32_t seed)
{
    QEL_LockSurface(s);
    Lcg rng{seed};
    const uint32_t limit = s->format->BytesPerPixel == 1 ? 256 : 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const uint32_t v = rng.Next();
            Put(s, x, y, limit ? v % limit : v);
        }
    QEL_UnlockSurface(s);
}

} // namespace qeltest

#endif

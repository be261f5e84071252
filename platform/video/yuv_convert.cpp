// The YUV converters: planar 4:2:0 and packed 4:2:2 input into 2-, 3- and
// 4-byte pixels, at one and at two times the size, as one template over the
// three.  No arithmetic per pixel: four colour-table lookups per chrominance
// sample give three row pointers into the pixel table, and each pixel is the
// OR of three lookups indexed by its luminance, the table's ends doing the
// clamping.  Inputs and target are stepped by their pitches in bytes, so odd
// widths and padded targets come out straight; an odd last row or column of a
// planar picture, and an odd last column of a packed one, is left out.
#include <cstring>

#include "platform/video/yuv_overlay.h"

namespace {

// The three pixel-table blocks one chrominance pair selects.
struct Chroma {
    const uint32_t *r;
    const uint32_t *g;
    const uint32_t *b;
};

inline Chroma Lookup(const int32_t *ct, const uint32_t *pt, unsigned cr, unsigned cb)
{
    return Chroma{pt + ct[cr] + 256, pt + ct[256 + cr] + ct[512 + cb] + 1024, pt + ct[768 + cb] + 1792};
}

inline uint32_t Pixel(const Chroma &c, unsigned y) { return c.r[y] | c.g[y] | c.b[y]; }

// One pixel at one times the size.
template <int Bpp>
inline void Store(uint8_t *p, uint32_t v)
{
    if constexpr (Bpp == 2) {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (Bpp == 3) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// One pixel twice, side by side.  A 2-byte display's table already holds its
// pixel in both halves, so one 32-bit store writes both.
template <int Bpp>
inline void StoreTwice(uint8_t *p, uint32_t v)
{
    if constexpr (Bpp == 2) {
        std::memcpy(p, &v, 4);
    } else {
        Store<Bpp>(p, v);
        Store<Bpp>(p + Bpp, v);
    }
}

// A pair of neighbouring pixels into the rows of the target they cover: one
// row at one times the size, two rows of doubled pixels at two times.
template <int Bpp, int Scale>
inline void PutPair(uint8_t *row, int out_pitch, size_t x, uint32_t a, uint32_t b)
{
    if constexpr (Scale == 1) {
        Store<Bpp>(row + x * Bpp, a);
        Store<Bpp>(row + (x + 1) * Bpp, b);
    } else {
        uint8_t *p = row + 2 * x * Bpp;
        StoreTwice<Bpp>(p, a);
        StoreTwice<Bpp>(p + 2 * Bpp, b);
        StoreTwice<Bpp>(p + out_pitch, a);
        StoreTwice<Bpp>(p + out_pitch + 2 * Bpp, b);
    }
}

template <int Bpp, int Scale>
void ConvertPlanar(const QEL_YuvJob &j)
{
    const int pairs = j.cols / 2;
    const int32_t *ct = j.colours;
    const uint32_t *pt = j.pixels;
    for (int pass = 0; pass < j.rows / 2; ++pass) {
        const uint8_t *y0 = j.y + static_cast<size_t>(2 * pass) * j.y_pitch;
        const uint8_t *y1 = y0 + j.y_pitch;
        const uint8_t *cr = j.cr + static_cast<size_t>(pass) * j.c_pitch;
        const uint8_t *cb = j.cb + static_cast<size_t>(pass) * j.c_pitch;
        uint8_t *o0 = j.out + static_cast<size_t>(2 * Scale * pass) * j.out_pitch;
        uint8_t *o1 = o0 + static_cast<size_t>(Scale) * j.out_pitch;
        for (int c = 0; c < pairs; ++c) {
            const Chroma ch = Lookup(ct, pt, cr[c], cb[c]);
            const size_t x = 2 * static_cast<size_t>(c);
            PutPair<Bpp, Scale>(o0, j.out_pitch, x, Pixel(ch, y0[x]), Pixel(ch, y0[x + 1]));
            PutPair<Bpp, Scale>(o1, j.out_pitch, x, Pixel(ch, y1[x]), Pixel(ch, y1[x + 1]));
        }
    }
}

template <int Bpp, int Scale>
void ConvertPacked(const QEL_YuvJob &j)
{
    const int groups = j.cols / 2;
    const int32_t *ct = j.colours;
    const uint32_t *pt = j.pixels;
    for (int row = 0; row < j.rows; ++row) {
        const size_t in = static_cast<size_t>(row) * j.y_pitch;
        const uint8_t *y = j.y + in, *cr = j.cr + in, *cb = j.cb + in;
        uint8_t *o = j.out + static_cast<size_t>(Scale * row) * j.out_pitch;
        for (int g = 0; g < groups; ++g) {
            const size_t k = 4 * static_cast<size_t>(g);
            const Chroma ch = Lookup(ct, pt, cr[k], cb[k]);
            PutPair<Bpp, Scale>(o, j.out_pitch, 2 * static_cast<size_t>(g), Pixel(ch, y[k]), Pixel(ch, y[k + 2]));
        }
    }
}

} // namespace

void QEL_YuvPlanarTo16(const QEL_YuvJob &j) { ConvertPlanar<2, 1>(j); }
void QEL_YuvPlanarTo24(const QEL_YuvJob &j) { ConvertPlanar<3, 1>(j); }
void QEL_YuvPlanarTo32(const QEL_YuvJob &j) { ConvertPlanar<4, 1>(j); }
void QEL_YuvPlanarTo16x2(const QEL_YuvJob &j) { ConvertPlanar<2, 2>(j); }
void QEL_YuvPlanarTo24x2(const QEL_YuvJob &j) { ConvertPlanar<3, 2>(j); }
void QEL_YuvPlanarTo32x2(const QEL_YuvJob &j) { ConvertPlanar<4, 2>(j); }
void QEL_YuvPackedTo16(const QEL_YuvJob &j) { ConvertPacked<2, 1>(j); }
void QEL_YuvPackedTo24(const QEL_YuvJob &j) { ConvertPacked<3, 1>(j); }
void QEL_YuvPackedTo32(const QEL_YuvJob &j) { ConvertPacked<4, 1>(j); }
void QEL_YuvPackedTo16x2(const QEL_YuvJob &j) { ConvertPacked<2, 2>(j); }
void QEL_YuvPackedTo24x2(const QEL_YuvJob &j) { ConvertPacked<3, 2>(j); }
void QEL_YuvPackedTo32x2(const QEL_YuvJob &j) { ConvertPacked<4, 2>(j); }

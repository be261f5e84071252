// Colour to pixel and back, nearest palette colours, and the three colour
// translation tables that blit routes are bound with.
#include <cstdlib>
#include <cstring>

#include "platform/video/pixel_format.h"
#include "qel_error.h"

// Converts between colours and pixel values, and builds the tables that translate palette indices
// in bulk. Palettised formats go through the nearest-colour search here, while packed formats are
// assembled and taken apart with each channel's loss (low bits dropped), shift and mask. The table
// builders reuse the same search or the same packing, once per index. The tables they return are
// heap blocks that pass to the caller.
uint8_t QEL_NearestColorIndex(const QEL_Palette *palette, uint8_t r, uint8_t g, uint8_t b)
{
    if (!palette || !palette->colors)
        return 0;
    // The largest unsigned value lets the first entry win. The worst distance, 3 * 255 * 255 =
    // 195075, fits easily. The strict comparison keeps the lowest index on a tie, and a palette
    // with no entries yields 0.
    unsigned best = ~0u;
    uint8_t pick = 0;
    for (int i = 0; i < palette->ncolors; ++i) {
        const int dr = palette->colors[i].r - r;
        const int dg = palette->colors[i].g - g;
        const int db = palette->colors[i].b - b;
        const unsigned d = static_cast<unsigned>(dr * dr + dg * dg + db * db);
        if (d < best) {
            best = d;
            pick = static_cast<uint8_t>(i);
            if (d == 0)
                break;
        }
    }
    return pick;
}

extern "C" QEL_EXPORT uint32_t QEL_MapRGB(const QEL_PixelFormat *f, uint8_t r, uint8_t g, uint8_t b)
{
    if (f->palette)
        return QEL_NearestColorIndex(f->palette, r, g, b);
    // In a 5-6-5 format with Rloss 3 and Rshift 11, red 255 becomes 31 and lands at 0xF800.
    // Setting all of Amask makes the pixel opaque where the format has alpha.
    return (static_cast<uint32_t>(r >> f->Rloss) << f->Rshift) | (static_cast<uint32_t>(g >> f->Gloss) << f->Gshift) |
           (static_cast<uint32_t>(b >> f->Bloss) << f->Bshift) | f->Amask;
}

extern "C" QEL_EXPORT uint32_t QEL_MapRGBA(const QEL_PixelFormat *f, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (f->palette)
        return QEL_NearestColorIndex(f->palette, r, g, b);
    // The final mask drops the alpha term when the format has no alpha bits.
    return (static_cast<uint32_t>(r >> f->Rloss) << f->Rshift) | (static_cast<uint32_t>(g >> f->Gloss) << f->Gshift) |
           (static_cast<uint32_t>(b >> f->Bloss) << f->Bshift) |
           ((static_cast<uint32_t>(a >> f->Aloss) << f->Ashift) & f->Amask);
}

namespace {

// Widens by adding the top bits below the value, which leaves a 3-bit 7 at 224
// (only losses up to 4 get the fill).
uint8_t Widen(uint32_t pixel, uint32_t mask, uint8_t shift, uint8_t loss)
{
    // With 5 bits (loss 3), 31 gives 248 + 7 = 255 and 16 gives 128 + 4 = 132. Above a loss of 4
    // the fill's shift count, 8 - 2 * loss, would be negative, so those values are only shifted
    // up.
    const uint32_t v = (pixel & mask) >> shift;
    if (loss <= 4)
        return static_cast<uint8_t>((v << loss) + (v >> (8 - 2 * loss)));
    return static_cast<uint8_t>(v << loss);
}

} // namespace

extern "C" QEL_EXPORT void QEL_GetRGBA(uint32_t pixel, const QEL_PixelFormat *f,
                                       uint8_t *r, uint8_t *g, uint8_t *b, uint8_t *a)
{
    if (f->palette) {
        const QEL_Color c = QEL_PaletteColor(f->palette, pixel);
        *r = c.r, *g = c.g, *b = c.b;
        *a = 255;
        return;
    }
    *r = Widen(pixel, f->Rmask, f->Rshift, f->Rloss);
    *g = Widen(pixel, f->Gmask, f->Gshift, f->Gloss);
    *b = Widen(pixel, f->Bmask, f->Bshift, f->Bloss);
    *a = f->Amask ? Widen(pixel, f->Amask, f->Ashift, f->Aloss) : 255;
}

extern "C" QEL_EXPORT void QEL_GetRGB(uint32_t pixel, const QEL_PixelFormat *f, uint8_t *r, uint8_t *g, uint8_t *b)
{
    uint8_t a;
    QEL_GetRGBA(pixel, f, r, g, b, &a);
}

// A null palette counts as empty. With identical given, a null result has two meanings: *identical
// is 1 when src matches the start of dst and indices can be used unchanged, and 0 when memory ran
// out.
uint8_t *QEL_MapPaletteToPalette(const QEL_Palette *src, const QEL_Palette *dst, int *identical)
{
    const int sn = src ? src->ncolors : 0;
    const int dn = dst ? dst->ncolors : 0;
    if (identical) {
        if (sn <= dn && (sn == 0 || std::memcmp(src->colors, dst->colors, sizeof(QEL_Color) * sn) == 0)) {
            *identical = 1;
            return nullptr;
        }
        *identical = 0;
    }
    // Always 256 entries, whatever the source's colour count, so an 8-bit index cannot read past
    // the end.
    auto *table = static_cast<uint8_t *>(std::malloc(256));
    if (!table) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    for (int i = 0; i < 256; ++i) {
        const QEL_Color c = QEL_PaletteColor(src, static_cast<unsigned>(i));
        table[i] = QEL_NearestColorIndex(dst, c.r, c.g, c.b);
    }
    return table;
}

uint8_t *QEL_MapPaletteToPixels(const QEL_PixelFormat *src, const QEL_PixelFormat *dst)
{
    // Three-byte pixels get four-byte entries. Each channel goes to the byte its shift names, so a
    // shift of 16 means byte 2, and calloc leaves the spare byte zero.
    const int bpp = dst->BytesPerPixel == 3 ? 4 : dst->BytesPerPixel;
    const int count = QEL_IndexCount(src);
    auto *table = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(count), static_cast<size_t>(bpp)));
    if (!table) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    // The source's alpha value is written into each entry, but only when the destination has alpha
    // bits.
    const uint32_t alpha = dst->Amask ? src->alpha : 0;
    for (int i = 0; i < count; ++i) {
        const QEL_Color c = QEL_PaletteColor(src->palette, static_cast<unsigned>(i));
        uint8_t *entry = table + static_cast<size_t>(i) * bpp;
        if (dst->BytesPerPixel == 3) {
            entry[dst->Rshift / 8] = c.r;
            entry[dst->Gshift / 8] = c.g;
            entry[dst->Bshift / 8] = c.b;
            continue;
        }
        const uint32_t v = (static_cast<uint32_t>(c.r >> dst->Rloss) << dst->Rshift) |
                           (static_cast<uint32_t>(c.g >> dst->Gloss) << dst->Gshift) |
                           (static_cast<uint32_t>(c.b >> dst->Bloss) << dst->Bshift) |
                           ((alpha >> dst->Aloss) << dst->Ashift);
        if (bpp == 4) {
            std::memcpy(entry, &v, 4);
        } else if (bpp == 2) {
            const uint16_t v16 = static_cast<uint16_t>(v);
            std::memcpy(entry, &v16, 2);
        } else {
            entry[0] = static_cast<uint8_t>(v);
        }
    }
    return table;
}

// The source format is ignored: its pixels are taken as already reduced to the 256-colour dither
// grid. The grid may live on the stack because the table holds only indices.
uint8_t *QEL_MapPixelsToPalette(const QEL_PixelFormat *, const QEL_PixelFormat *dst, int *identical)
{
    QEL_Color colors[256] = {};
    QEL_FillDitherColors(colors, 8);
    const QEL_Palette grid{256, colors};
    return QEL_MapPaletteToPalette(&grid, dst->palette, identical);
}

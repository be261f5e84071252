// Pixel formats: construction from masks (or the default layout of a depth),
// the palette a format of 8 bits or fewer starts with, the format version
// counter, row sizes and the 3-3-2 colour table.  Plain computation: no
// locking, no operating-system calls.
#include <cstdlib>
#include <cstring>

#include "platform/video/blit_route.h"
#include "platform/video/pixel_format.h"
#include "qel_error.h"

// Starts at 0, and QEL_MarkFormatChanged hands out values from 1 upwards, so 0 is not a version it
// ever stamps on a surface.
std::atomic<int32_t> QEL_FormatVersionCounter{0};

namespace {

// Where a component sits in a pixel: shift is the position of its lowest bit, loss the bits it
// lacks of 8. The mask 0x07E0 gives shift 5 and, with six bits, loss 2.
struct MaskLayout {
    uint8_t shift;
    uint8_t loss;
};

MaskLayout LayoutOf(uint32_t mask)
{
    // The first loop below would not end on an empty mask. A loss of 8 makes an absent component
    // pack to 0, since an 8-bit value shifted right by 8 is 0.
    if (mask == 0)
        return {0, 8};
    uint8_t shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    uint8_t bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    // Components wider than 8 bits are given loss 0, because the loss is unsigned and used as a
    // shift count.
    return {shift, static_cast<uint8_t>(bits >= 8 ? 0 : 8 - bits)};
}

// Widens an n-bit value to 8 bits by repeating its bit pattern downwards, so
// that the largest value gives 255.  A component of no bits is 0 (the walk that
// builds the repeat would not advance).
uint8_t Expand(uint32_t v, int loss)
{
    const int n = 8 - loss;
    if (n <= 0)
        return 0;
    // m holds one copy of v per repeat, scaled up by n bits. With 3 bits (loss 5), m = 32 + 4 =
    // 36; v = 7 gives 224 | (252 >> 3) = 224 | 31 = 255, and v = 1 gives 32 | 4 = 36.
    uint32_t m = 0;
    for (int k = loss; k > 0; k -= n)
        m += 1u << k;
    return static_cast<uint8_t>((v << loss) | ((v * m) >> n));
}

} // namespace

QEL_PixelFormat *QEL_NewPixelFormat(int bpp, uint32_t Rmask, uint32_t Gmask, uint32_t Bmask, uint32_t Amask)
{
    // Zeroed memory supplies the fields that the branches below leave alone. The caller owns the
    // result, palette included, and releases it with QEL_DeletePixelFormat.
    auto *f = static_cast<QEL_PixelFormat *>(std::calloc(1, sizeof(QEL_PixelFormat)));
    if (!f) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    f->BitsPerPixel = static_cast<uint8_t>(bpp);
    f->BytesPerPixel = static_cast<uint8_t>((bpp + 7) / 8);
    f->alpha = 255;

    // The alpha mask does not count here: passed without any colour mask, it is ignored.
    const bool has_masks = Rmask || Gmask || Bmask;
    if (has_masks) {
        const MaskLayout r = LayoutOf(Rmask), g = LayoutOf(Gmask), b = LayoutOf(Bmask), a = LayoutOf(Amask);
        f->Rshift = r.shift, f->Rloss = r.loss, f->Rmask = Rmask;
        f->Gshift = g.shift, f->Gloss = g.loss, f->Gmask = Gmask;
        f->Bshift = b.shift, f->Bloss = b.loss, f->Bmask = Bmask;
        f->Ashift = a.shift, f->Aloss = a.loss, f->Amask = Amask;
    } else if (bpp > 8) {
        // Bits are split evenly and green takes the remainder. For 16 bits, third is 5 and rest is
        // 1, giving masks 0xF800, 0x07E0 and 0x001F; 32 bits are laid out as 24, with the top byte
        // unused.
        const int bits = bpp > 24 ? 24 : bpp;
        const int third = bits / 3, rest = bits % 3;
        f->Rloss = f->Bloss = static_cast<uint8_t>(8 - third);
        f->Gloss = static_cast<uint8_t>(8 - third - rest);
        f->Rshift = static_cast<uint8_t>(rest + 2 * third);
        f->Gshift = static_cast<uint8_t>(third);
        f->Bshift = 0;
        f->Rmask = (0xFFu >> f->Rloss) << f->Rshift;
        f->Gmask = (0xFFu >> f->Gloss) << f->Gshift;
        f->Bmask = (0xFFu >> f->Bloss) << f->Bshift;
        f->Aloss = 8;
    } else {
        f->Rloss = f->Gloss = f->Bloss = f->Aloss = 8;
    }

    if (bpp <= 8) {
        const int ncolors = 1 << bpp;
        auto *pal = static_cast<QEL_Palette *>(std::malloc(sizeof(QEL_Palette)));
        auto *colors = static_cast<QEL_Color *>(std::calloc(static_cast<size_t>(ncolors), sizeof(QEL_Color)));
        if (!pal || !colors) {
            // Freeing null does nothing, so this covers either allocation having failed.
            std::free(pal);
            std::free(colors);
            std::free(f);
            QEL_Error(QEL_ERR_NOMEM);
            return nullptr;
        }
        pal->ncolors = ncolors;
        pal->colors = colors;
        f->palette = pal;
        if (has_masks) {
            // Entry i becomes the colour that the masks read out of pixel value i. With masks
            // 0xE0, 0x1C and 0x03, index 0xE3 becomes 255, 0, 255.
            for (int i = 0; i < ncolors; ++i) {
                const uint32_t v = static_cast<uint32_t>(i);
                colors[i].r = Expand((v & Rmask) >> f->Rshift, f->Rloss);
                colors[i].g = Expand((v & Gmask) >> f->Gshift, f->Gloss);
                colors[i].b = Expand((v & Bmask) >> f->Bshift, f->Bloss);
            }
        } else if (ncolors == 2) {
            // One-bit formats start with 0 as white and 1 as black; larger palettes without masks
            // stay all zero from calloc.
            colors[0] = QEL_Color{255, 255, 255, 0};
            colors[1] = QEL_Color{0, 0, 0, 0};
        }
    }
    return f;
}

void QEL_DeletePixelFormat(QEL_PixelFormat *format)
{
    if (!format)
        return;
    if (format->palette) {
        std::free(format->palette->colors);
        std::free(format->palette);
    }
    std::free(format);
}

QEL_PixelFormat *QEL_ReplaceSurfaceFormat(QEL_Surface *surface, int bpp,
                                          uint32_t Rmask, uint32_t Gmask, uint32_t Bmask, uint32_t Amask)
{
    if (surface->format) {
        QEL_DeletePixelFormat(surface->format);
        QEL_MarkFormatChanged(surface);
    }
    // The old format is already gone here, so when the allocation fails the surface is left with a
    // null format and null is returned.
    surface->format = QEL_NewPixelFormat(bpp, Rmask, Gmask, Bmask, Amask);
    return surface->format;
}

void QEL_MarkFormatChanged(QEL_Surface *surface)
{
    // Wraps by hand (signed overflow would be undefined), and atomically: two
    // threads changing formats at once must never share a version, or a blit
    // route built for one format would be taken for the other.
    int32_t old = QEL_FormatVersionCounter.load(std::memory_order_relaxed);
    int32_t next;
    do {
        // A failed exchange reloads old, so next is worked out afresh on each turn. Relaxed order
        // is enough because only the number itself has to be unique; no other data is published
        // through it.
        next = (old == INT32_MAX || old < 0) ? 1 : old + 1;
    } while (!QEL_FormatVersionCounter.compare_exchange_weak(old, next, std::memory_order_relaxed));
    surface->format_version = static_cast<uint32_t>(next);
    QEL_InvalidateBlitRoute(surface->map);
}

void QEL_FillDitherColors(QEL_Color *colors, int bpp)
{
    if (bpp != 8)
        return;
    // Repeats the top three bits downwards: 0xE0 gives 0xE0 | 0x1C | 0x03 = 255, and 0x20 gives
    // 0x24.
    const auto rep = [](unsigned a) { return static_cast<uint8_t>(a | (a >> 3) | (a >> 6)); };
    for (unsigned i = 0; i < 256; ++i) {
        colors[i].r = rep(i & 0xE0);
        colors[i].g = rep((i << 3) & 0xE0);
        colors[i].b = static_cast<uint8_t>((i & 3) * 0x55);
    }
}

uint16_t QEL_ComputePitch(const QEL_Surface *surface)
{
    // Starts from whole bytes per pixel, then the small depths shrink it, and the end rounds up to
    // a multiple of 4. Ten pixels at 1 bit go 10, 2, 4; at 4 bits they go 10, 5, 8.
    uint16_t n = static_cast<uint16_t>(surface->w * surface->format->BytesPerPixel);
    switch (surface->format->BitsPerPixel) {
    case 1:
        n = static_cast<uint16_t>((n + 7) / 8);
        break;
    case 4:
        n = static_cast<uint16_t>((n + 1) / 2);
        break;
    default:
        break;
    }
    return static_cast<uint16_t>((n + 3) & ~3);
}

void QEL_GammaCorrectColors(const uint16_t *ramp, const QEL_Color *src, QEL_Color *dst, int count)
{
    // The ramp is three tables of 256 entries in a row, red, green, blue, of which the high byte
    // is used. Each component is read before it is written, so src and dst may be the same array.
    for (int i = 0; i < count; ++i) {
        dst[i].r = static_cast<uint8_t>(ramp[src[i].r] >> 8);
        dst[i].g = static_cast<uint8_t>(ramp[256 + src[i].g] >> 8);
        dst[i].b = static_cast<uint8_t>(ramp[512 + src[i].b] >> 8);
    }
}

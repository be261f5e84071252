/*
 * render_quality.h - what sets the three render qualities apart: the surface
 * each makes, the glyph image it draws, how an image byte joins a pixel, and
 * how it paints a style line.  The text and glyph renderers are templates over
 * these.
 *
 * Depends on qel12's surfaces (QEL_CreateRGBSurface, QEL_SetColorKey,
 * QEL_FillRect) and the style lines.
 */
#ifndef KRT_RENDER_QUALITY_H
#define KRT_RENDER_QUALITY_H

#include "font/font_record.h"
#include "font/style_lines.h"

namespace krt {

// 8 bits: index 0 the transparent inverse of fg, index 1 fg; pixels 0 or 1.
struct SolidQuality {
    using Pixel = uint8_t;
    static constexpr int want = KRT_CACHED_METRICS | KRT_CACHED_BITMAP;
    QEL_Color fg;

    QEL_Surface *Create(int w, int h) const;
    static const FT_Bitmap &Image(const KRT_GlyphEntry &glyph) { return glyph.bitmap; }
    // A single glyph's surface is as wide as the bitmap's rows are long.
    static int GlyphWidth(const FT_Bitmap &image) { return image.pitch; }
    Pixel Join(Pixel pixel, uint8_t value) const { return pixel | value; }
    Pixel Glyph(uint8_t value) const { return value; }
    void PaintLine(const KRT_Font *font, QEL_Surface *surface, int row) const {
        KRT_PaintLineSolid(font, surface, row);
    }
};

// 8 bits: a 256-entry ramp from bg (0) to fg (255); pixels are coverage.
struct ShadedQuality {
    using Pixel = uint8_t;
    static constexpr int want = KRT_CACHED_METRICS | KRT_CACHED_PIXMAP;
    QEL_Color fg;
    QEL_Color bg;

    QEL_Surface *Create(int w, int h) const;
    static const FT_Bitmap &Image(const KRT_GlyphEntry &glyph) { return glyph.pixmap; }
    static int GlyphWidth(const FT_Bitmap &image) { return static_cast<int>(image.width); }
    Pixel Join(Pixel pixel, uint8_t value) const { return pixel | value; }
    Pixel Glyph(uint8_t value) const { return value; }
    void PaintLine(const KRT_Font *font, QEL_Surface *surface, int row) const {
        KRT_PaintLineShaded(font, surface, row);
    }
};

// 32 bits ARGB: fg everywhere, the coverage in the alpha.
struct BlendedQuality {
    using Pixel = uint32_t;
    static constexpr int want = KRT_CACHED_METRICS | KRT_CACHED_PIXMAP;
    QEL_Color fg;
    uint32_t pixel;

    explicit BlendedQuality(QEL_Color colour)
        : fg(colour), pixel(static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b) {}
    QEL_Surface *Create(int w, int h) const;
    static const FT_Bitmap &Image(const KRT_GlyphEntry &glyph) { return glyph.pixmap; }
    static int GlyphWidth(const FT_Bitmap &image) { return static_cast<int>(image.width); }
    // Overlapping glyphs OR their coverage.
    Pixel Join(Pixel current, uint8_t value) const { return current | static_cast<uint32_t>(value) << 24 | pixel; }
    Pixel Glyph(uint8_t value) const { return static_cast<uint32_t>(value) << 24 | pixel; }
    void PaintLine(const KRT_Font *font, QEL_Surface *surface, int row) const {
        KRT_PaintLineBlended(font, surface, row, pixel);
    }
};

// Row y of a surface as pixels of the quality.
template <class Pixel>
Pixel *SurfaceRow(QEL_Surface *surface, int y) {
    return reinterpret_cast<Pixel *>(static_cast<uint8_t *>(surface->pixels) +
                                     static_cast<size_t>(y) * surface->pitch);
}

}  // namespace krt

#endif

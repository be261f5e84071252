/*
 * render_glyph.cpp - rendering one character's glyph image alone, in the
 * Solid, Shaded and Blended qualities, with the font's style lines.
 *
 * Depends on the glyph cache, the qualities and the style lines.  The surface
 * is the image's own size: the glyph's offsets from the pen are not applied.
 */
#include <algorithm>

#include "font/glyph_cache.h"
#include "font/render_quality.h"

using namespace krt;

namespace {

template <class Quality>
QEL_Surface *RenderGlyph(KRT_Font *font, uint16_t ch, const Quality &quality) {
    using Pixel = typename Quality::Pixel;
    if (KRT_GetCachedGlyph(font, ch, Quality::want) != 0) {
        return nullptr;
    }
    const FT_Bitmap &image = Quality::Image(*font->current);
    const int width = Quality::GlyphWidth(image);
    QEL_Surface *surface = quality.Create(width, static_cast<int>(image.rows));
    if (!surface) {
        return nullptr;
    }
    for (unsigned r = 0; r < image.rows; ++r) {
        const uint8_t *src = image.buffer + static_cast<size_t>(r) * static_cast<size_t>(image.pitch);
        Pixel *dst = SurfaceRow<Pixel>(surface, static_cast<int>(r));
        std::transform(src, src + width, dst, [&](uint8_t value) { return quality.Glyph(value); });
    }
    PaintStyleLines(font, [&](int row) { quality.PaintLine(font, surface, row); });
    return surface;
}

}  // namespace

extern "C" {

KRT_EXPORT QEL_Surface *KRT_RenderGlyph_Solid(KRT_Font *font, uint16_t ch, QEL_Color fg) {
    return RenderGlyph(font, ch, SolidQuality{fg});
}

KRT_EXPORT QEL_Surface *KRT_RenderGlyph_Shaded(KRT_Font *font, uint16_t ch, QEL_Color fg, QEL_Color bg) {
    return RenderGlyph(font, ch, ShadedQuality{fg, bg});
}

KRT_EXPORT QEL_Surface *KRT_RenderGlyph_Blended(KRT_Font *font, uint16_t ch, QEL_Color fg) {
    return RenderGlyph(font, ch, BlendedQuality(fg));
}

}  // extern "C"

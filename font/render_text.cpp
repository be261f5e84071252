/*
 * render_text.cpp - rendering Latin-1, UTF-8 and UCS-2 texts in the Solid,
 * Shaded and Blended qualities.
 *
 * Depends on sizing (SizeForRender), the text walk, the qualities and the
 * style lines.  Glyph images are clipped to the surface on both axes, so a
 * glyph that reaches left of its pen (a combining accent after a narrow
 * letter) never writes into the row before it.
 */
#include <algorithm>

#include "font/render_quality.h"
#include "font/text_size.h"
#include "font/text_walk.h"
#include "qel_error.h"

using namespace krt;

namespace {

// Turns a 0-terminated text into a new surface in two walks over the same units: SizeForRender
// fixes the width and height, then WalkText draws each glyph at a pen that must advance as it did
// while measuring. The exported calls choose a quality object; byte texts are converted by
// RenderBytes first, while UCS-2 texts enter RenderUCS2 directly. Style lines come last, over the
// glyphs. The caller frees the returned surface; null means failure.
template <class Quality>
QEL_Surface *RenderUCS2(KRT_Font *font, const uint16_t *text, const Quality &quality) {
    using Pixel = typename Quality::Pixel;
    int w = 0;
    int h = 0;
    // A failed measurement and a zero width end alike: this message replaces whatever error
    // SizeForRender set.
    if (SizeForRender(font, text, &w, &h, Quality::want) < 0 || w == 0) {
        QEL_SetError("Text has zero width");
        return nullptr;
    }
    QEL_Surface *surface = quality.Create(w, h);
    if (!surface) {
        return nullptr;
    }
    const bool bold = BoldEmulated(font);
    int x = 0;
    int status = WalkText(font, text, Quality::want, [&](const KRT_GlyphEntry &glyph, int kern, bool first) {
        const FT_Bitmap &image = Quality::Image(glyph);
        int width = static_cast<int>(image.width);
        // Without an outline, columns beyond the measured box are dropped: an image 10 wide with
        // minx 1 and maxx 9 draws 8.
        if (font->outline <= 0) {
            width = std::min(width, glyph.maxx - glyph.minx);
        }
        x += kern;
        // Moves the pen so that the first glyph starts at column 0: minx -2 makes x 2 and left 0.
        // Measuring has already widened the surface by those 2 pixels.
        if (first && glyph.minx < 0) {
            x -= glyph.minx;
        }
        const int left = x + glyph.minx;
        // Keeps left + c inside the row: left -3 and width 8 on a wide surface give from 3 and to
        // 8, so image columns 3 to 7 land on 0 to 4.
        const int from = std::max(0, -left);
        const int to = std::min(width, surface->w - left);
        for (unsigned r = 0; r < image.rows && from < to; ++r) {
            const int y = static_cast<int>(r) + glyph.yoffset;
            if (y < 0 || y >= surface->h) {
                continue;
            }
            const uint8_t *src = image.buffer + static_cast<size_t>(r) * static_cast<size_t>(image.pitch);
            Pixel *dst = SurfaceRow<Pixel>(surface, y);
            for (int c = from; c < to; ++c) {
                dst[left + c] = quality.Join(dst[left + c], src[c]);
            }
        }
        x += glyph.advance + (bold ? font->bold_overhang : 0);
    });
    // Codes of 256 and above had only metrics built while measuring, so their images can first
    // fail here, with the surface already allocated.
    if (status != 0) {
        QEL_FreeSurface(surface);
        return nullptr;
    }
    PaintStyleLines(font, [&](int row) { quality.PaintLine(font, surface, row); });
    return surface;
}

// A Latin-1 or UTF-8 text through its UCS-2 form.
template <class Quality>
QEL_Surface *RenderBytes(KRT_Font *font, const char *text, UCS2Text::Converter convert, const Quality &quality) {
    UCS2Text units(text, convert);
    return units.units() ? RenderUCS2(font, units.units(), quality) : nullptr;
}

}  // namespace

extern "C" {

KRT_EXPORT QEL_Surface *KRT_RenderUNICODE_Solid(KRT_Font *font, const uint16_t *text, QEL_Color fg) {
    return RenderUCS2(font, text, SolidQuality{fg});
}
KRT_EXPORT QEL_Surface *KRT_RenderText_Solid(KRT_Font *font, const char *text, QEL_Color fg) {
    return RenderBytes(font, text, KRT_Latin1ToUCS2, SolidQuality{fg});
}
KRT_EXPORT QEL_Surface *KRT_RenderUTF8_Solid(KRT_Font *font, const char *text, QEL_Color fg) {
    return RenderBytes(font, text, KRT_UTF8ToUCS2, SolidQuality{fg});
}

KRT_EXPORT QEL_Surface *KRT_RenderUNICODE_Shaded(KRT_Font *font, const uint16_t *text, QEL_Color fg, QEL_Color bg) {
    return RenderUCS2(font, text, ShadedQuality{fg, bg});
}
KRT_EXPORT QEL_Surface *KRT_RenderText_Shaded(KRT_Font *font, const char *text, QEL_Color fg, QEL_Color bg) {
    return RenderBytes(font, text, KRT_Latin1ToUCS2, ShadedQuality{fg, bg});
}
KRT_EXPORT QEL_Surface *KRT_RenderUTF8_Shaded(KRT_Font *font, const char *text, QEL_Color fg, QEL_Color bg) {
    return RenderBytes(font, text, KRT_UTF8ToUCS2, ShadedQuality{fg, bg});
}

// The colour's own alpha is not used: fg 200, 100, 50 with coverage 128 gives the pixel
// 0x80C86432.
KRT_EXPORT QEL_Surface *KRT_RenderUNICODE_Blended(KRT_Font *font, const uint16_t *text, QEL_Color fg) {
    return RenderUCS2(font, text, BlendedQuality(fg));
}
KRT_EXPORT QEL_Surface *KRT_RenderText_Blended(KRT_Font *font, const char *text, QEL_Color fg) {
    return RenderBytes(font, text, KRT_Latin1ToUCS2, BlendedQuality(fg));
}
KRT_EXPORT QEL_Surface *KRT_RenderUTF8_Blended(KRT_Font *font, const char *text, QEL_Color fg) {
    return RenderBytes(font, text, KRT_UTF8ToUCS2, BlendedQuality(fg));
}

}  // extern "C"

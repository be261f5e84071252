/*
 * text_size.cpp - measuring texts and single glyphs: KRT_SizeText,
 * KRT_SizeUTF8, KRT_SizeUNICODE and KRT_GlyphMetrics.
 *
 * Depends on the text walk and the glyph cache; builds glyph metrics only,
 * unless a renderer measures for itself (SizeForRender).
 */
#include <algorithm>

#include "font/style_lines.h"
#include "font/text_size.h"
#include "font/text_walk.h"
#include "qel_error.h"

using namespace krt;

namespace krt {

// Measures by moving a pen over the text and keeping the leftmost and rightmost edges and the
// lowest miny. The public sizing calls and the renderers both end up here, the byte versions after
// conversion to UCS-2; KRT_GlyphMetrics alone reads a single cache entry instead. Null output
// pointers are skipped, and on failure no output is written.
int SizeForRender(KRT_Font *font, const uint16_t *text, int *w, int *h, int want) {
    if (InitCount() == 0) {
        QEL_SetError("Library not initialized");
        return -1;
    }
    const bool bold = BoldEmulated(font);
    int x = 0;
    // Starting at 0 keeps the origin inside the box, so a first glyph with a positive minx still
    // counts its left gap.
    int minx = 0;
    int maxx = 0;
    int miny = 0;
    auto measure = [&](const KRT_GlyphEntry &glyph, int kern, bool) {
        x += kern;
        minx = std::min(minx, x + glyph.minx);
        // The overhang joins after the left edge but before the right one: from x 0, overhang 2,
        // maxx 9 and advance 10 give right 12.
        if (bold) {
            x += font->bold_overhang;
        }
        // Taking the larger value lets a glyph with maxx 0 and advance 5 still add its 5 pixels at
        // the end of a text.
        int right = glyph.advance > glyph.maxx ? x + glyph.advance : x + glyph.maxx;
        maxx = std::max(maxx, right);
        x += glyph.advance;
        miny = std::min(miny, glyph.miny);
    };
    if (WalkText(font, text, want | KRT_CACHED_METRICS, measure, KRT_CACHED_METRICS) != 0) {
        return -1;
    }
    const int extra = OutlineExtra(font);
    int height = std::max(font->ascent - miny + extra, font->height);
    // An underline can lie below every glyph: ascent 20, offset -6 and thickness 2 need 27 rows
    // without an outline.
    if (font->style & KRT_UNDERLINE) {
        height = std::max(height, KRT_UnderlineLowestRow(font));
    }
    if (w) {
        *w = maxx - minx + extra;
    }
    if (h) {
        *h = height;
    }
    return 0;
}

}  // namespace krt

extern "C" {

KRT_EXPORT int KRT_GlyphMetrics(KRT_Font *font, uint16_t ch, int *minx, int *maxx, int *miny, int *maxy,
                                int *advance) {
    if (KRT_GetCachedGlyph(font, ch, KRT_CACHED_METRICS) != 0) {
        QEL_SetError("Couldn't find glyph");
        return -1;
    }
    const KRT_GlyphEntry &glyph = *font->current;
    if (minx) {
        *minx = glyph.minx;
    }
    if (maxx) {
        *maxx = glyph.maxx;
    }
    if (miny) {
        *miny = glyph.miny;
    }
    if (maxy) {
        *maxy = glyph.maxy;
    }
    // Includes the bold overhang, as the pen does in a text; maxx above is left without it.
    if (advance) {
        *advance = glyph.advance + (BoldEmulated(font) ? font->bold_overhang : 0);
    }
    return 0;
}

KRT_EXPORT int KRT_SizeUNICODE(KRT_Font *font, const uint16_t *text, int *w, int *h) {
    return SizeForRender(font, text, w, h, KRT_CACHED_METRICS);
}

KRT_EXPORT int KRT_SizeText(KRT_Font *font, const char *text, int *w, int *h) {
    UCS2Text units(text, KRT_Latin1ToUCS2);
    return units.units() ? KRT_SizeUNICODE(font, units.units(), w, h) : -1;
}

KRT_EXPORT int KRT_SizeUTF8(KRT_Font *font, const char *text, int *w, int *h) {
    UCS2Text units(text, KRT_UTF8ToUCS2);
    return units.units() ? KRT_SizeUNICODE(font, units.units(), w, h) : -1;
}

}  // extern "C"

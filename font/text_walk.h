/*
 * text_walk.h - the walk over a UCS-2 text that sizing and the renderers
 * share: byte-order marks, byte swapping, glyph lookup and kerning.
 *
 * Depends on the glyph cache and the library's UCS-2 default.
 */
#ifndef KRT_TEXT_WALK_H
#define KRT_TEXT_WALK_H

#include "font/glyph_cache.h"
#include "font/library.h"
#include "font/text_convert.h"

namespace krt {

// Calls visit(glyph, kerning, first) for each character of text, where
// kerning is the pixels to add to the pen before placing the glyph and first
// marks the first character after any leading marks.  Marks are neither
// measured nor drawn: 0xFEFF switches to native order, 0xFFFE to swapped.
// 0, or -1 when a glyph cannot be built (no text is set).  Codes of 256 and
// above are looked up with want_scratch (want when it is -1): their shared
// entry is rebuilt at every change, so building more than asked is wasted.
template <class Visit>
int WalkText(KRT_Font *font, const uint16_t *text, int want, Visit &&visit, int want_scratch = -1) {
    if (want_scratch < 0) {
        want_scratch = want;
    }
    bool swapped = UCS2SwappedByDefault();
    const bool kerning = FT_HAS_KERNING(font->face) && font->kerning;
    FT_UInt previous = 0;
    bool first = true;
    for (const uint16_t *unit = text; *unit; ++unit) {
        uint16_t ch = *unit;
        if (ch == 0xFEFF) {
            swapped = false;
            continue;
        }
        if (ch == 0xFFFE) {
            swapped = true;
            continue;
        }
        if (swapped) {
            ch = KRT_Swap16(ch);
        }
        if (KRT_GetCachedGlyph(font, ch, ch < 256 ? want : want_scratch) != 0) {
            return -1;
        }
        const KRT_GlyphEntry &glyph = *font->current;
        int kern = 0;
        if (kerning && previous && glyph.index) {
            FT_Vector delta;
            if (FT_Get_Kerning(font->face, previous, glyph.index, FT_KERNING_DEFAULT, &delta) == 0) {
                kern = static_cast<int>(delta.x >> 6);
            }
        }
        previous = glyph.index;
        visit(glyph, kern, first);
        first = false;
    }
    return 0;
}

}  // namespace krt

#endif

/*
 * glyph_cache.cpp - finding a character's cache entry and emptying entries.
 *
 * Depends on the glyph builder (glyph_build.cpp).  No eviction: codes below
 * 256 keep their entry until a shape setting changes or the font closes;
 * codes of 256 and above share the scratch entry, rebuilt at each change.
 */
#include "font/glyph_cache.h"

#include <cstdlib>

int KRT_GetCachedGlyph(KRT_Font *font, uint16_t ch, int want) {
    KRT_GlyphEntry *entry;
    if (ch < 256) {
        entry = &font->cache[ch];
    } else {
        entry = &font->scratch;
        if (entry->character != ch) {
            KRT_ClearGlyphEntry(entry);
        }
    }
    font->current = entry;
    if ((entry->stored & want) == want) {
        return 0;
    }
    return KRT_BuildGlyph(font, ch, entry, want);
}

void KRT_ClearGlyphEntry(KRT_GlyphEntry *entry) {
    entry->index = 0;
    entry->stored = 0;
    std::free(entry->bitmap.buffer);
    entry->bitmap.buffer = nullptr;
    std::free(entry->pixmap.buffer);
    entry->pixmap.buffer = nullptr;
    entry->character = 0;
}

void KRT_ClearGlyphCache(KRT_Font *font) {
    for (KRT_GlyphEntry &entry : font->cache) {
        if (entry.stored || entry.character) {
            KRT_ClearGlyphEntry(&entry);
        }
    }
    if (font->scratch.stored || font->scratch.character) {
        KRT_ClearGlyphEntry(&font->scratch);
    }
}

/*
 * glyph_cache.h - the font's glyph cache: one entry per character code below
 * 256 and one scratch entry shared by all higher codes, each built lazily in
 * parts (metrics, a 0/1 bitmap, a coverage pixmap).
 */
#ifndef KRT_GLYPH_CACHE_H
#define KRT_GLYPH_CACHE_H

#include "font/font_record.h"

// Makes the font's current glyph the entry of ch with at least the parts of
// want; 0 or a FreeType error code.
int KRT_GetCachedGlyph(KRT_Font *font, uint16_t ch, int want);
// Builds the parts of want that entry lacks; 0 or a FreeType error code.
int KRT_BuildGlyph(KRT_Font *font, uint16_t ch, KRT_GlyphEntry *entry, int want);
void KRT_ClearGlyphEntry(KRT_GlyphEntry *entry);
void KRT_ClearGlyphCache(KRT_Font *font);

#endif

/*
 * font_settings.cpp - the queries on an open font (metrics, face properties,
 * glyph presence) and its style, outline, hinting and kerning settings.
 *
 * Depends on FreeType's face record and the glyph cache, which the settings
 * that change glyph shapes empty.  None of these checks for a null font.
 */
#include "font/font_record.h"
#include "font/glyph_cache.h"

namespace {

// The stored load flags of each hinting setting, by setting number.
constexpr int kHintingLoadFlags[] = {0, FT_LOAD_TARGET_LIGHT, FT_LOAD_TARGET_MONO, FT_LOAD_NO_HINTING};

// Bits that only add lines over the text and leave glyphs as they are.
constexpr int kLineStyles = KRT_UNDERLINE | KRT_STRIKETHROUGH;

}  // namespace

extern "C" {

KRT_EXPORT int KRT_FontHeight(const KRT_Font *font) { return font->height; }
KRT_EXPORT int KRT_FontAscent(const KRT_Font *font) { return font->ascent; }
KRT_EXPORT int KRT_FontDescent(const KRT_Font *font) { return font->descent; }
KRT_EXPORT int KRT_FontLineSkip(const KRT_Font *font) { return font->lineskip; }
KRT_EXPORT long KRT_FontFaces(const KRT_Font *font) { return font->face->num_faces; }

KRT_EXPORT int KRT_FontFaceIsFixedWidth(const KRT_Font *font) {
    return static_cast<int>(font->face->face_flags & FT_FACE_FLAG_FIXED_WIDTH);
}

KRT_EXPORT const char *KRT_FontFaceFamilyName(const KRT_Font *font) { return font->face->family_name; }
KRT_EXPORT const char *KRT_FontFaceStyleName(const KRT_Font *font) { return font->face->style_name; }

KRT_EXPORT int KRT_GlyphIsProvided(const KRT_Font *font, uint16_t ch) {
    return static_cast<int>(FT_Get_Char_Index(font->face, ch));
}

KRT_EXPORT void KRT_SetFontStyle(KRT_Font *font, int style) {
    int previous = font->style;
    font->style = style | font->face_style;
    if ((previous | kLineStyles) != (font->style | kLineStyles)) {
        KRT_ClearGlyphCache(font);
    }
}

KRT_EXPORT int KRT_GetFontStyle(const KRT_Font *font) { return font->style; }

KRT_EXPORT void KRT_SetFontOutline(KRT_Font *font, int outline) {
    font->outline = outline;
    KRT_ClearGlyphCache(font);
}

KRT_EXPORT int KRT_GetFontOutline(const KRT_Font *font) { return font->outline; }

KRT_EXPORT void KRT_SetFontHinting(KRT_Font *font, int hinting) {
    font->hinting = hinting >= 1 && hinting <= 3 ? kHintingLoadFlags[hinting] : 0;
    KRT_ClearGlyphCache(font);
}

KRT_EXPORT int KRT_GetFontHinting(const KRT_Font *font) {
    for (int setting = 1; setting <= 3; ++setting) {
        if (font->hinting == kHintingLoadFlags[setting]) {
            return setting;
        }
    }
    return KRT_HINTING_NORMAL;
}

KRT_EXPORT void KRT_SetFontKerning(KRT_Font *font, int allowed) { font->kerning = allowed; }
KRT_EXPORT int KRT_GetFontKerning(const KRT_Font *font) { return font->kerning; }

}  // extern "C"

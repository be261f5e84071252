/*
 * font_record.h - the open font and its cached glyphs, shared by every part of
 * qelkrt, with the 26.6 fixed-point helpers and the style tests they all use.
 *
 * Depends on FreeType's public records and qel12's byte streams.  The record is
 * internal: krt.h hands it out as an opaque pointer.
 */
#ifndef KRT_FONT_RECORD_H
#define KRT_FONT_RECORD_H

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "krt.h"

namespace krt {
struct LibraryHandle;
}

// Parts of a glyph entry, as bits of its stored parts and of a lookup's want.
inline constexpr int KRT_CACHED_METRICS = 0x10;
inline constexpr int KRT_CACHED_BITMAP = 0x01;
inline constexpr int KRT_CACHED_PIXMAP = 0x02;

struct KRT_GlyphEntry {
    int stored;          // KRT_CACHED_* bits
    uint32_t index;      // FreeType's glyph index; 0 until looked up
    FT_Bitmap bitmap;    // one byte per pixel, 0 or 1; buffer owned
    FT_Bitmap pixmap;    // one byte of coverage per pixel; buffer owned
    int minx;
    int maxx;
    int miny;
    int maxy;
    int yoffset;         // top image row below the text's top: ascent - maxy
    int advance;
    uint16_t character;  // 0 when empty
};

// FreeType reads the font through this record; FreeType sees offsets counted
// from where the source stood when the font was opened.
struct KRT_FontStream {
    FT_StreamRec rec;  // first, so FreeType's FT_Stream converts back
    QEL_RWops *source;
    int64_t start;
};

struct KRT_Font {
    FT_Face face;
    int height;
    int ascent;
    int descent;
    int lineskip;
    int face_style;
    int style;
    int outline;
    int kerning;
    int bold_overhang;     // pixels added to a glyph when bold is emulated
    float italic_slant;    // 0.207 x height
    int underline_offset;  // pixels, negative below the baseline
    int underline_thickness;
    KRT_GlyphEntry *current;
    KRT_GlyphEntry cache[256];
    KRT_GlyphEntry scratch;
    QEL_RWops *source;
    int owns_source;
    FT_Open_Args args;
    int strike_index;      // the fixed-size strike of a bitmap-only face
    int hinting;           // FreeType load flags
    // The FreeType library the face lives on, kept alive by this font until
    // it is closed (see library.cpp), and the stream FreeType reads.
    krt::LibraryHandle *library;
    KRT_FontStream *stream;
};

namespace krt {

// 26.6 fixed point to whole pixels.
constexpr int Floor26_6(long v) { return static_cast<int>((v & -64) / 64); }
constexpr int Ceil26_6(long v) { return static_cast<int>(((v + 63) & -64) / 64); }

inline bool BoldEmulated(const KRT_Font *font) {
    return (font->style & KRT_BOLD) && !(font->face_style & KRT_BOLD);
}
inline bool ItalicEmulated(const KRT_Font *font) {
    return (font->style & KRT_ITALIC) && !(font->face_style & KRT_ITALIC);
}
// The italic slant as whole columns added to a glyph's width.
int ItalicExtraColumns(const KRT_Font *font);

// Extra pixels an outline adds on each axis.
inline int OutlineExtra(const KRT_Font *font) { return font->outline > 0 ? 2 * font->outline : 0; }

}  // namespace krt

#endif

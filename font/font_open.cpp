/*
 * font_open.cpp - opening a font from a file or a byte stream at a point size
 * (or, for a face made only of bitmaps, a strike), computing its metrics, and
 * closing it.
 *
 * Depends on the library state (library.h), the stream adapter, the glyph
 * cache (emptied at close) and qel12's streams and error texts.
 */
#include <cstdlib>

#include "font/font_record.h"
#include "font/font_stream.h"
#include "font/glyph_cache.h"
#include "font/library.h"
#include "qel_error.h"

using namespace krt;

namespace {

// Every failure once the font record exists: the text, then the half-built
// font is closed (closing the source when the font owns it).
KRT_Font *Fail(KRT_Font *font, const char *text) {
    QEL_SetError("%s", text);
    KRT_CloseFont(font);
    return nullptr;
}

bool SetScalableMetrics(KRT_Font *font, int point_size) {
    FT_Face face = font->face;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(point_size) * 64, 0, 0) != 0) {
        return false;
    }
    FT_Fixed scale = face->size->metrics.y_scale;
    font->ascent = Ceil26_6(FT_MulFix(face->ascender, scale));
    font->descent = Ceil26_6(FT_MulFix(face->descender, scale));
    font->height = font->ascent - font->descent + 1;
    font->lineskip = Ceil26_6(FT_MulFix(face->height, scale));
    font->underline_offset = Floor26_6(FT_MulFix(face->underline_position, scale));
    font->underline_thickness = Floor26_6(FT_MulFix(face->underline_thickness, scale));
    return true;
}

bool SetStrikeMetrics(KRT_Font *font, int point_size) {
    FT_Face face = font->face;
    int strike = point_size;
    if (strike >= face->num_fixed_sizes) {
        strike = face->num_fixed_sizes - 1;
    }
    font->strike_index = strike;
    const FT_Bitmap_Size &size = face->available_sizes[strike];
    // FreeType matches a pixel size against the strike's ppem, which often
    // differs from its nominal width and height; when that request misses,
    // select the strike by number so that glyphs can be loaded at all.
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(size.width), static_cast<FT_UInt>(size.height)) != 0 &&
        FT_Select_Size(face, strike) != 0) {
        return false;
    }
    font->ascent = size.height;
    font->height = size.height;
    font->descent = 0;
    // A bitmap face has no separate line gap: lines follow one strike apart.
    font->lineskip = size.height;
    font->underline_offset = Floor26_6(face->underline_position);
    font->underline_thickness = Floor26_6(face->underline_thickness);
    return true;
}

// The open of KRT_OpenFontIndexRW; taken tells whether the font took charge of
// the source (so that a failure closed it when it owns it).
KRT_Font *OpenFont(QEL_RWops *source, int owns_source, int point_size, long face_index, bool &taken) {
    taken = false;
    if (InitCount() == 0) {
        QEL_SetError("Library not initialized");
        return nullptr;
    }
    if (!source) {
        QEL_SetError("Can't seek in stream");
        return nullptr;
    }
    int start = source->seek(source, 0, QEL_RW_SEEK_CUR);
    if (start < 0) {
        QEL_SetError("Can't seek in stream");
        return nullptr;
    }
    auto *font = static_cast<KRT_Font *>(std::calloc(1, sizeof(KRT_Font)));
    if (!font) {
        QEL_SetError("Out of memory");
        return nullptr;
    }
    font->source = source;
    font->owns_source = owns_source;
    taken = true;
    font->library = AcquireLibrary();

    // FreeType opens a face of a negative index as an empty probe, and a
    // negative size has no strike or scale to stand for.
    if (face_index < 0) {
        return Fail(font, "Invalid face index");
    }
    if (point_size < 0) {
        return Fail(font, "Invalid point size");
    }

    font->stream = static_cast<KRT_FontStream *>(std::calloc(1, sizeof(KRT_FontStream)));
    if (!font->stream) {
        return Fail(font, "Out of memory");
    }
    if (!KRT_InitFontStream(font->stream, source, start)) {
        return Fail(font, "Can't seek in stream");
    }
    font->args.flags = FT_OPEN_STREAM;
    font->args.stream = &font->stream->rec;
    FT_Error error;
    {
        FaceLock lock;
        error = FT_Open_Face(font->library->ft, &font->args, face_index, &font->face);
    }
    if (error != 0) {
        font->face = nullptr;
        return Fail(font, "Couldn't load font file");
    }

    FT_Face face = font->face;
    if (FT_IS_SCALABLE(face)) {
        if (!SetScalableMetrics(font, point_size)) {
            return Fail(font, "Couldn't set font size");
        }
    } else if (face->num_fixed_sizes > 0 && face->available_sizes) {
        if (!SetStrikeMetrics(font, point_size)) {
            return Fail(font, "Couldn't set font size");
        }
    } else {
        return Fail(font, "Font has neither outlines nor bitmap strikes");
    }
    // The italic shear divides by the height.
    if (font->height <= 0) {
        return Fail(font, "Font height is not positive");
    }
    if (font->underline_thickness < 1) {
        font->underline_thickness = 1;
    }

    if (face->style_flags & FT_STYLE_FLAG_BOLD) {
        font->face_style |= KRT_BOLD;
    }
    if (face->style_flags & FT_STYLE_FLAG_ITALIC) {
        font->face_style |= KRT_ITALIC;
    }
    font->style = font->face_style;
    font->outline = 0;
    font->kerning = 1;
    font->bold_overhang = face->size->metrics.y_ppem / 10;
    font->italic_slant = 0.207f * static_cast<float>(font->height);
    font->hinting = 0;
    return font;
}

}  // namespace

extern "C" {

KRT_EXPORT KRT_Font *KRT_OpenFontIndexRW(QEL_RWops *source, int owns_source, int point_size, long face_index) {
    bool taken;
    return OpenFont(source, owns_source, point_size, face_index, taken);
}

KRT_EXPORT KRT_Font *KRT_OpenFontRW(QEL_RWops *source, int owns_source, int point_size) {
    return KRT_OpenFontIndexRW(source, owns_source, point_size, 0);
}

KRT_EXPORT KRT_Font *KRT_OpenFontIndex(const char *file, int point_size, long face_index) {
    QEL_RWops *source = QEL_RWFromFile(file, "rb");
    if (!source) {
        return nullptr;
    }
    // The stream is ours: when the open refuses it before taking charge of
    // it, nobody else would close it.
    bool taken;
    KRT_Font *font = OpenFont(source, 1, point_size, face_index, taken);
    if (!taken) {
        source->close(source);
    }
    return font;
}

KRT_EXPORT KRT_Font *KRT_OpenFont(const char *file, int point_size) {
    return KRT_OpenFontIndex(file, point_size, 0);
}

KRT_EXPORT void KRT_CloseFont(KRT_Font *font) {
    if (!font) {
        return;
    }
    KRT_ClearGlyphCache(font);
    if (font->face) {
        FaceLock lock;
        FT_Done_Face(font->face);
    }
    std::free(font->stream);
    ReleaseLibrary(font->library);
    if (font->owns_source && font->source) {
        font->source->close(font->source);
    }
    std::free(font);
}

}  // extern "C"

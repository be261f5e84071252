/*
 * glyph_build.cpp - building a cache entry's parts from FreeType: the glyph's
 * metrics, and its image as a 0/1 bitmap or a 0..255 coverage pixmap, with
 * emulated bold and italic and outlines drawn by FreeType's stroker.
 *
 * Depends on FreeType (glyph loading and rendering, outline transforms, glyph
 * objects, the stroker) and the font record.  Every build loads the glyph
 * afresh, so the italic shear never accumulates.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "font/glyph_cache.h"
#include "font/library.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

using namespace krt;

int krt::ItalicExtraColumns(const KRT_Font *font) {
    return static_cast<int>(std::ceil(font->italic_slant));
}

namespace {

struct GlyphDone {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphHolder = std::unique_ptr<std::remove_pointer_t<FT_Glyph>, GlyphDone>;

struct StrokerDone {
    void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
using StrokerHolder = std::unique_ptr<std::remove_pointer_t<FT_Stroker>, StrokerDone>;

void BuildMetrics(KRT_Font *font, KRT_GlyphEntry *entry) {
    const FT_Glyph_Metrics &m = font->face->glyph->metrics;
    entry->minx = Floor26_6(m.horiBearingX);
    entry->maxy = Floor26_6(m.horiBearingY);
    entry->advance = Ceil26_6(m.horiAdvance);
    if (FT_IS_SCALABLE(font->face)) {
        entry->maxx = entry->minx + Ceil26_6(m.width);
        entry->miny = entry->maxy - Ceil26_6(m.height);
        entry->yoffset = font->ascent - entry->maxy;
    } else {
        // A strike's glyph image is drawn from the top of the line; its lowest
        // row then lies its height below the top, counted from the baseline at
        // the strike's height, so that sizing leaves room for every row.
        entry->maxx = entry->minx + Ceil26_6(m.horiAdvance);
        entry->miny = font->ascent - Ceil26_6(m.height);
        entry->yoffset = 0;
    }
    if (BoldEmulated(font)) {
        entry->maxx += font->bold_overhang;
    }
    if (ItalicEmulated(font)) {
        entry->maxx += ItalicExtraColumns(font);
    }
    entry->stored |= KRT_CACHED_METRICS;
}

// The outline copy of the loaded glyph, stroked outline pixels wide and
// rendered; the holder keeps the bitmap glyph alive for the copy that follows.
FT_Error StrokeGlyph(KRT_Font *font, bool mono, GlyphHolder &holder) {
    FT_Glyph glyph;
    FT_Error error = FT_Get_Glyph(font->face->glyph, &glyph);
    if (error) {
        return error;
    }
    holder.reset(glyph);
    FT_Stroker raw_stroker;
    error = FT_Stroker_New(font->library->ft, &raw_stroker);
    if (error) {
        return error;
    }
    StrokerHolder stroker(raw_stroker);
    FT_Stroker_Set(raw_stroker, static_cast<FT_Fixed>(font->outline) * 64, FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    // On success the unstroked copy is released and glyph replaced; on
    // failure glyph is untouched and still held.
    error = FT_Glyph_Stroke(&glyph, raw_stroker, 1);
    if (error) {
        return error;
    }
    (void)holder.release();
    holder.reset(glyph);
    stroker.reset();
    error = FT_Glyph_To_Bitmap(&glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL, nullptr, 1);
    if (error) {
        return error;
    }
    (void)holder.release();
    holder.reset(glyph);
    return 0;
}

// One source row into a one-byte-per-pixel destination row.  Packed modes
// write whole source bytes, which the destination pitch always holds.
void ConvertRow(const FT_Bitmap &src, const uint8_t *in, uint8_t *out, bool mono) {
    const unsigned width = src.width;
    switch (src.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        for (unsigned x = 0; x < width; ++in) {
            for (int bit = 7; bit >= 0; --bit, ++x) {
                bool on = (*in >> bit) & 1;
                *out++ = mono ? on : (on ? 255 : 0);
            }
        }
        break;
    case FT_PIXEL_MODE_GRAY2:
        for (unsigned x = 0; x < width; ++in) {
            for (int shift = 6; shift >= 0; shift -= 2, ++x) {
                unsigned v = (*in >> shift) & 3;
                *out++ = mono ? (v >= 2) : (v ? static_cast<uint8_t>(v * 256 / 3 - 1) : 0);
            }
        }
        break;
    case FT_PIXEL_MODE_GRAY4:
        for (unsigned x = 0; x < width; ++in) {
            for (int shift = 4; shift >= 0; shift -= 4, ++x) {
                unsigned v = (*in >> shift) & 15;
                *out++ = mono ? (v >= 8) : (v ? static_cast<uint8_t>(v * 256 / 15 - 1) : 0);
            }
        }
        break;
    default:
        if (mono) {
            for (unsigned x = 0; x < width; ++x) {
                *out++ = in[x] >= 0x80;
            }
        } else {
            std::memcpy(out, in, static_cast<size_t>(std::abs(src.pitch)));
        }
        break;
    }
}

// Smears every row right by overhang pixels.
void Embolden(FT_Bitmap &image, int overhang, bool mono) {
    for (int row = static_cast<int>(image.rows) - 1; row >= 0; --row) {
        uint8_t *pixels = image.buffer + static_cast<size_t>(row) * static_cast<size_t>(image.pitch);
        for (int pass = 0; pass < overhang; ++pass) {
            for (int col = static_cast<int>(image.width) - 1; col > 0; --col) {
                if (mono) {
                    pixels[col] |= pixels[col - 1];
                } else {
                    pixels[col] = static_cast<uint8_t>(std::min(255, pixels[col] + pixels[col - 1]));
                }
            }
        }
    }
}

// Copies src into a new one-byte-per-pixel image with room for the emulated
// styles; the destination is replaced only on success.
FT_Error CopyImage(const KRT_Font *font, const FT_Bitmap &src, bool mono, FT_Bitmap &dst) {
    FT_Bitmap image = src;
    int src_pitch = std::abs(src.pitch);
    int pitch = src_pitch;
    switch (src.pixel_mode) {
    case FT_PIXEL_MODE_MONO: pitch *= 8; break;
    case FT_PIXEL_MODE_GRAY2: pitch *= 4; break;
    case FT_PIXEL_MODE_GRAY4: pitch *= 2; break;
    default: break;
    }
    int extra = 0;
    if (BoldEmulated(font)) {
        extra += font->bold_overhang;
    }
    if (ItalicEmulated(font)) {
        extra += ItalicExtraColumns(font);
    }
    image.pitch = pitch + extra;
    image.width = src.width + static_cast<unsigned>(extra);
    image.buffer = nullptr;
    if (image.rows > 0) {
        size_t bytes = static_cast<size_t>(image.pitch) * image.rows;
        image.buffer = static_cast<unsigned char *>(std::calloc(bytes ? bytes : 1, 1));
        if (!image.buffer) {
            return FT_Err_Out_Of_Memory;
        }
        for (unsigned row = 0; row < src.rows; ++row) {
            ConvertRow(src, src.buffer + static_cast<size_t>(row) * static_cast<size_t>(src_pitch),
                       image.buffer + static_cast<size_t>(row) * static_cast<size_t>(image.pitch), mono);
        }
        if (BoldEmulated(font)) {
            Embolden(image, font->bold_overhang, mono);
        }
    }
    dst = image;
    return 0;
}

FT_Error BuildImage(KRT_Font *font, KRT_GlyphEntry *entry, bool mono) {
    FT_GlyphSlot slot = font->face->glyph;
    if (ItalicEmulated(font) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Matrix shear;
        shear.xx = 0x10000;
        shear.xy = static_cast<FT_Fixed>(static_cast<int>(font->italic_slant * 65536.0) / font->height);
        shear.yx = 0;
        shear.yy = 0x10000;
        FT_Outline_Transform(&slot->outline, &shear);
    }
    GlyphHolder stroked;
    const FT_Bitmap *src;
    if (font->outline > 0 && slot->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Error error = StrokeGlyph(font, mono, stroked);
        if (error) {
            return error;
        }
        src = &reinterpret_cast<FT_BitmapGlyph>(stroked.get())->bitmap;
    } else {
        FT_Error error = FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
        if (error) {
            return error;
        }
        src = &slot->bitmap;
    }
    FT_Bitmap &dst = mono ? entry->bitmap : entry->pixmap;
    FT_Bitmap image;
    FT_Error error = CopyImage(font, *src, mono, image);
    if (error) {
        return error;
    }
    std::free(dst.buffer);
    dst = image;
    entry->stored |= mono ? KRT_CACHED_BITMAP : KRT_CACHED_PIXMAP;
    return 0;
}

}  // namespace

int KRT_BuildGlyph(KRT_Font *font, uint16_t ch, KRT_GlyphEntry *entry, int want) {
    if (!font || !font->face) {
        return FT_Err_Invalid_Handle;
    }
    FT_Face face = font->face;
    if (entry->index == 0) {
        entry->index = FT_Get_Char_Index(face, ch);
    }
    FT_Error error = FT_Load_Glyph(face, entry->index, font->hinting);
    if (error) {
        return error;
    }
    if ((want & KRT_CACHED_METRICS) && !(entry->stored & KRT_CACHED_METRICS)) {
        BuildMetrics(font, entry);
    }
    bool want_bitmap = (want & KRT_CACHED_BITMAP) && !(entry->stored & KRT_CACHED_BITMAP);
    bool want_pixmap = (want & KRT_CACHED_PIXMAP) && !(entry->stored & KRT_CACHED_PIXMAP);
    if (want_bitmap || want_pixmap) {
        // A request for both builds the bitmap only.
        error = BuildImage(font, entry, want_bitmap);
        if (error) {
            return error;
        }
    }
    entry->character = ch;
    return 0;
}

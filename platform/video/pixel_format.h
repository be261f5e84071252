// pixel_format.h - building and freeing pixel formats, the process-wide format
// version counter, row sizes, nearest colours, gamma and the colour translation
// tables that blit routes hand to the inner blit routines.
#ifndef QEL_VIDEO_PIXEL_FORMAT_H
#define QEL_VIDEO_PIXEL_FORMAT_H

#include <atomic>
#include <cstdint>

#include "qel_video.h"

// Grows with every format change; a value that would turn negative restarts at 1.
extern std::atomic<int32_t> QEL_FormatVersionCounter;

QEL_PixelFormat *QEL_NewPixelFormat(int bpp, uint32_t Rmask, uint32_t Gmask, uint32_t Bmask, uint32_t Amask);
void QEL_DeletePixelFormat(QEL_PixelFormat *format);
QEL_PixelFormat *QEL_ReplaceSurfaceFormat(QEL_Surface *surface, int bpp,
                                          uint32_t Rmask, uint32_t Gmask, uint32_t Bmask, uint32_t Amask);
void QEL_MarkFormatChanged(QEL_Surface *surface);
void QEL_FillDitherColors(QEL_Color *colors, int bpp);
uint16_t QEL_ComputePitch(const QEL_Surface *surface);
uint8_t QEL_NearestColorIndex(const QEL_Palette *palette, uint8_t r, uint8_t g, uint8_t b);
void QEL_GammaCorrectColors(const uint16_t *ramp, const QEL_Color *src, QEL_Color *dst, int count);

// Translation tables, freed with std::free.  Palette-indexed tables have an
// entry for every index a pixel of the source depth can hold (256 for 8 bits),
// so an index beyond the palette's colour count maps as black instead of
// reading past the table.
uint8_t *QEL_MapPaletteToPalette(const QEL_Palette *src, const QEL_Palette *dst, int *identical);
uint8_t *QEL_MapPaletteToPixels(const QEL_PixelFormat *src, const QEL_PixelFormat *dst);
uint8_t *QEL_MapPixelsToPalette(const QEL_PixelFormat *src, const QEL_PixelFormat *dst, int *identical);

// Number of entries in a palette-indexed table for a source of this depth.
inline int QEL_IndexCount(const QEL_PixelFormat *format)
{
    return format->BitsPerPixel >= 8 ? 256 : 1 << format->BitsPerPixel;
}

// The colour of a palette index, black beyond the colours the palette has.
inline QEL_Color QEL_PaletteColor(const QEL_Palette *palette, unsigned index)
{
    if (palette && palette->colors && index < static_cast<unsigned>(palette->ncolors))
        return palette->colors[index];
    return QEL_Color{0, 0, 0, 0};
}

#endif

/*
 * style_lines.cpp - painting underline and strikethrough rows into a rendered
 * surface: index 1 (Solid), 255 (Shaded) or the opaque foreground (Blended)
 * across the whole width.
 *
 * Depends on the font's line metrics and qel12's surface record.  A line that
 * reaches below the surface is cut at its last row.
 */
#include "font/style_lines.h"

#include <algorithm>

using namespace krt;

namespace {

template <class Pixel>
void PaintRows(const KRT_Font *font, QEL_Surface *surface, int row, Pixel value) {
    if (!surface->pixels || std::max(row, 0) >= surface->h) {
        return;
    }
    uint8_t *start;
    int thickness;
    KRT_LineStartAndThickness(font, surface, row, &start, &thickness);
    auto *base = static_cast<uint8_t *>(surface->pixels);
    uint8_t *end = base + static_cast<size_t>(surface->h) * surface->pitch;
    for (int line = 0; line < thickness && start < end; ++line, start += surface->pitch) {
        std::fill_n(reinterpret_cast<Pixel *>(start), surface->w, value);
    }
}

}  // namespace

int KRT_UnderlineLowestRow(const KRT_Font *font) {
    return UnderlineRow(font) + font->underline_thickness + OutlineExtra(font);
}

void KRT_LineStartAndThickness(const KRT_Font *font, const QEL_Surface *surface, int row, uint8_t **start,
                               int *thickness) {
    *start = static_cast<uint8_t *>(surface->pixels) + static_cast<size_t>(std::max(row, 0)) * surface->pitch;
    *thickness = font->underline_thickness + OutlineExtra(font);
}

void KRT_PaintLineSolid(const KRT_Font *font, QEL_Surface *surface, int row) {
    PaintRows<uint8_t>(font, surface, row, 1);
}

void KRT_PaintLineShaded(const KRT_Font *font, QEL_Surface *surface, int row) {
    PaintRows<uint8_t>(font, surface, row, 255);
}

void KRT_PaintLineBlended(const KRT_Font *font, QEL_Surface *surface, int row, uint32_t pixel) {
    PaintRows<uint32_t>(font, surface, row, (pixel & 0x00FFFFFFu) | 0xFF000000u);
}

/*
 * style_lines.h - underline and strikethrough, painted over a rendered text or
 * glyph in each of the three qualities.
 */
#ifndef KRT_STYLE_LINES_H
#define KRT_STYLE_LINES_H

#include "font/font_record.h"

// The row just below the underline: ascent - offset - 1 + thickness, plus the
// outline on both sides.
int KRT_UnderlineLowestRow(const KRT_Font *font);
// The first byte of surface row row (row 0 for rows above the surface) and
// the line's thickness in rows.
void KRT_LineStartAndThickness(const KRT_Font *font, const QEL_Surface *surface, int row, uint8_t **start,
                               int *thickness);
void KRT_PaintLineSolid(const KRT_Font *font, QEL_Surface *surface, int row);
void KRT_PaintLineShaded(const KRT_Font *font, QEL_Surface *surface, int row);
void KRT_PaintLineBlended(const KRT_Font *font, QEL_Surface *surface, int row, uint32_t pixel);

namespace krt {

// The rows of the font's style lines; the strikethrough crosses the middle.
inline int UnderlineRow(const KRT_Font *font) { return font->ascent - font->underline_offset - 1; }
inline int StrikethroughRow(const KRT_Font *font) { return font->height / 2; }

// Paints the lines that the font's style asks for, with paint(row).
template <class Paint>
void PaintStyleLines(const KRT_Font *font, Paint &&paint) {
    if (font->style & KRT_UNDERLINE) {
        paint(UnderlineRow(font));
    }
    if (font->style & KRT_STRIKETHROUGH) {
        paint(StrikethroughRow(font));
    }
}

}  // namespace krt

#endif

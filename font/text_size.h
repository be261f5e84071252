/*
 * text_size.h - the measuring walk shared by KRT_SizeUNICODE and the text
 * renderers.
 */
#ifndef KRT_TEXT_SIZE_H
#define KRT_TEXT_SIZE_H

#include <cstdint>

#include "font/font_record.h"

namespace krt {

// Measures text like KRT_SizeUNICODE.  A renderer passes the parts it is about
// to draw as want: entries of codes below 256 get them in the same glyph load
// as their metrics, so the drawing walk finds them cached instead of loading
// every glyph a second time.  Codes of 256 and above build metrics only.
int SizeForRender(KRT_Font *font, const uint16_t *text, int *w, int *h, int want);

}  // namespace krt

#endif

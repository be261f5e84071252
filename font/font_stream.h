/*
 * font_stream.h - the FreeType stream over a qel12 byte stream.
 */
#ifndef KRT_FONT_STREAM_H
#define KRT_FONT_STREAM_H

#include "font/font_record.h"

// FreeType's read function for every font: seeks the source to the font's
// start plus offset, then reads count bytes.  A count of 0 is FreeType's
// seek-only call, answered 0 on success and non-zero on failure; a read
// answers the bytes read, 0 when the seek or the read fails.
unsigned long KRT_StreamReadCallback(FT_Stream stream, unsigned long offset, unsigned char *buffer,
                                     unsigned long count);

// Fills stream to read source from its current position (start) to its end;
// false when the source cannot seek there and back.
bool KRT_InitFontStream(KRT_FontStream *stream, QEL_RWops *source, int64_t start);

#endif

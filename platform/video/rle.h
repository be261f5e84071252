// rle.h - run-length encoded surfaces: encoding a colour-keyed or per-pixel
// alpha surface into a stream of runs kept in its blit route, decoding it back,
// and the surface-level blits that draw from the stream.
#ifndef QEL_VIDEO_RLE_H
#define QEL_VIDEO_RLE_H

#include "qel_video.h"

int QEL_RleEncodeSurface(QEL_Surface *surface);
// With rebuild, plain pixels are made from the stream when the surface holds
// none; returns -1 (stream and flag kept) when they could not be allocated.
int QEL_RleDecodeSurface(QEL_Surface *surface, int rebuild);

int QEL_RleKeyBlit(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect);
int QEL_RleAlphaBlit(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect);

// Draws a colour-key stream of src into dst without consulting routes (used to
// rebuild a surface's own pixels); alpha 255 copies, other values blend.
void QEL_RleDrawKeyStream(const QEL_Surface *src, const void *stream, const QEL_Rect *srcrect, QEL_Surface *dst,
                          const QEL_Rect *dstrect, int alpha);

#endif

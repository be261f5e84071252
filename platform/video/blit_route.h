// blit_route.h - each surface's cached blit decision and the records the inner
// blit routines work from.  A route is bound to one destination and its format
// version; while both stay, every blit goes straight to the stored surface-level
// blit, which calls the stored inner routine with a parameter record.
#ifndef QEL_VIDEO_BLIT_ROUTE_H
#define QEL_VIDEO_BLIT_ROUTE_H

#include <cstdint>

#include "qel_video.h"

// Work for one inner routine: both rectangles have the same size, and the
// routines take the destination's width and height as the size of the work.
// A skip is the bytes from the end of a row's pixels to the start of the next.
// For formats under 8 bits per pixel the first pixel of each row lies bit_x
// pixels into the byte that pixels points at (counted from the top bits).
struct QEL_BlitParams {
    uint8_t *s_pixels;
    int s_width;
    int s_height;
    int s_skip;
    uint8_t *d_pixels;
    int d_width;
    int d_height;
    int d_skip;
    void *aux_data;
    QEL_PixelFormat *src;
    uint8_t *table;
    QEL_PixelFormat *dst;
    int s_bit_x;
    int d_bit_x;
};

using QEL_BlitRoutine = void (*)(QEL_BlitParams *params);
using QEL_SurfaceBlit = int (*)(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect);

struct QEL_BlitChoice {
    QEL_BlitRoutine blit;
    void *aux_data;    // the run-length stream, or a packed-pixel rule's data
    bool alpha_stream; // the stream is the alpha form (else the colour-key form)
};

struct QEL_BlitRoute {
    QEL_Surface *dst;
    int identity;
    uint8_t *table;
    QEL_SurfaceBlit hw_blit;
    QEL_SurfaceBlit sw_blit;
    void *hw_data;
    QEL_BlitChoice *choice;
    uint32_t format_version;
};

inline constexpr uint32_t QEL_ROUTE_INVALID = 0xFFFFFFFFu;

QEL_BlitRoute *QEL_NewBlitRoute();
void QEL_InvalidateBlitRoute(QEL_BlitRoute *route);
void QEL_DeleteBlitRoute(QEL_BlitRoute *route);
int QEL_BindBlitRoute(QEL_Surface *src, QEL_Surface *dst);
int QEL_ChooseBlitRoutine(QEL_Surface *src);
int QEL_RunBlitRoutine(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect);
void QEL_CopyRows(QEL_BlitParams *params);
void QEL_CopyRowsOverlapped(QEL_BlitParams *params);

// The blit index: 1 with a colour key, 2 with alpha other than opaque.
int QEL_BlitIndex(const QEL_Surface *src);

// Family selectors; each reads the destination from the source's route.
QEL_BlitRoutine QEL_ChooseMonoBlit(QEL_Surface *src, int index);
QEL_BlitRoutine QEL_ChoosePal8Blit(QEL_Surface *src, int index);
QEL_BlitRoutine QEL_ChooseAlphaBlit(QEL_Surface *src, int index);
QEL_BlitRoutine QEL_ChoosePackedBlit(QEL_Surface *src, int index);

#endif

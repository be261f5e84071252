// surface.h - surface helpers shared inside the library: whether a surface must
// be locked before its pixels are touched, rectangle intersection and the alpha
// channel fill.
#ifndef QEL_VIDEO_SURFACE_H
#define QEL_VIDEO_SURFACE_H

#include <cstdint>

#include "qel_video.h"

inline bool QEL_SurfaceNeedsLock(const QEL_Surface *s)
{
    return QEL_MUSTLOCK(s);
}

int QEL_IntersectRects(const QEL_Rect *a, const QEL_Rect *b, QEL_Rect *result);
int QEL_FillAlphaChannel(QEL_Surface *surface, uint8_t alpha);

#endif

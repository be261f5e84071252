// backend_geometry.h - what the back ends compute from the rectangles they
// are handed, apart from the calls that draw: DIVE's line marks and VMAN's
// blit geometry.
#ifndef QEL_VIDEO_OS2_BACKEND_GEOMETRY_H
#define QEL_VIDEO_OS2_BACKEND_GEOMETRY_H

#include <cstdint>

#include "qel_video.h"

// One mark byte per surface line (height of them) set to 1 for every line
// that a rectangle covers.  True when the whole image is to be blitted: a
// rectangle of all zeros, or one that covers every line.  Rectangles that
// start at or below the bottom line are passed over; those that reach past
// it are cut.  x and w are not looked at: DIVE blits whole lines.
bool QEL_DiveMarkLines(int height, int count, const QEL_Rect *rects, uint8_t *marks);

// A rectangle with left, bottom, right and top inclusive, y upward.
struct QEL_VmanRect {
    int32_t left, bottom, right, top;
};
struct QEL_VmanPoint {
    int32_t x, y;
};
struct QEL_VmanBlitRect {
    int32_t x, y, w, h;
};

// VMAN's blit of count surface rectangles (of a surface surface_h high) to
// the screen at origin + layout: per rectangle its source point, its
// destination rectangle and its exclusion rectangle (window-system terms),
// and the bounding rectangles in the surface and on the screen.  dst_h is the
// screen's height.  False when the bounding rectangle is empty.
struct QEL_VmanBlitGeometry {
    QEL_VmanPoint *points;
    QEL_VmanBlitRect *dests;
    QEL_VmanRect *exclusions;
    QEL_VmanRect bound;
    QEL_VmanRect screen_bound;
};
bool QEL_VmanComputeBlit(int surface_h, int16_t origin_x, int16_t origin_y, const QEL_Rect &layout, int dst_h,
                         int count, const QEL_Rect *rects, QEL_VmanBlitGeometry *out);

#endif

// layout.h - where the surface lies in the client window, and the mapping of
// points between the window's coordinates (PM: y grows upward from the
// bottom-left corner) and the surface's (y grows downward from the top).
#ifndef QEL_VIDEO_OS2_LAYOUT_H
#define QEL_VIDEO_OS2_LAYOUT_H

#include <cstdint>

#include "qel_video.h"

struct QEL_Os2Size {
    int w;
    int h;
};

// The layout rectangle, centred in a window of size win: the surface's own
// size, or for a scaling back end the largest rectangle of the surface's
// aspect ratio that fits.
QEL_Rect QEL_Os2Layout(bool scales, QEL_Os2Size surface, QEL_Os2Size win);

// Window point to surface point, and back, through a layout rectangle.
void QEL_Os2MapWindowToSurface(const QEL_Rect &layout, QEL_Os2Size surface, int win_h, int32_t *x, int32_t *y);
void QEL_Os2MapSurfaceToWindow(const QEL_Rect &layout, QEL_Os2Size surface, int win_h, int sx, int sy, int32_t *x,
                               int32_t *y);

// A surface rectangle (top-down) in client coordinates (bottom-up), with the
// layout's scale applied: a scaling back end draws a surface rectangle over
// the enlarged (or reduced) window area, so the area to clip against the
// visible region is the scaled one.  The result covers every window pixel
// that the rectangle's pixels reach.
struct QEL_Os2WinRect {
    int32_t left, bottom, right, top; // right and top exclusive
};
QEL_Os2WinRect QEL_Os2SurfaceRectToWindow(const QEL_Rect &layout, QEL_Os2Size surface, int win_h, const QEL_Rect &r);
// A window rectangle back in surface terms: every surface line and column
// drawn into any of its pixels.
QEL_Rect QEL_Os2WindowRectToSurface(const QEL_Rect &layout, QEL_Os2Size surface, int win_h, const QEL_Os2WinRect &r);

#endif

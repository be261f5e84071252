/*
 * layout.cpp - the layout rectangle of the surface in the client window and
 * the mappings between window and surface coordinates.  Sizes come from the
 * window system and may be zero (a minimised window): nothing divides by a
 * zero size.
 */
#include "platform/video/os2/layout.h"

#include <algorithm>

namespace {

// QEL_Os2Layout places the surface in the window, and the other functions convert points and
// rectangles through that rectangle. Window y grows upward from the bottom while surface y grows
// downward, hence the subtractions from win_h. Points use plain division, which truncates;
// rectangles use DivFloor and DivCeil to grow outward, also for negative values: DivFloor(-1, 4)
// is -1, not 0. Both need a positive divisor.
int64_t DivFloor(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t DivCeil(int64_t a, int64_t b) { return -DivFloor(-a, b); }

} // namespace

// Without scaling the surface keeps its size, and a smaller window gives a negative x or y.
QEL_Rect QEL_Os2Layout(bool scales, QEL_Os2Size surface, QEL_Os2Size win)
{
    int64_t w = surface.w, h = surface.h;
    if (scales && surface.w > 0 && surface.h > 0) {
        // Compares the aspect ratios by cross-multiplying, so a zero window height is harmless.
        // For 640x480 in 1000x600, 480000 > 384000: the height fills 600, the width becomes 800
        // and x is 100.
        if (int64_t(win.w) * surface.h > int64_t(win.h) * surface.w) {
            h = win.h;
            w = int64_t(win.h) * surface.w / surface.h;
        } else {
            w = win.w;
            h = int64_t(win.w) * surface.h / surface.w;
        }
    }
    QEL_Rect r;
    r.x = static_cast<int16_t>((win.w - w) / 2);
    r.y = static_cast<int16_t>((win.h - h) / 2);
    r.w = static_cast<uint16_t>(w);
    r.h = static_cast<uint16_t>(h);
    return r;
}

// x and y are both input and output; they stay unchanged for an empty layout and are not clamped
// to the surface.
void QEL_Os2MapWindowToSurface(const QEL_Rect &layout, QEL_Os2Size surface, int win_h, int32_t *x, int32_t *y)
{
    if (layout.w == 0 || layout.h == 0)
        return;
    *x = static_cast<int32_t>((int64_t(*x) - layout.x) * surface.w / layout.w);
    *y = static_cast<int32_t>((int64_t(win_h) - *y - layout.y) * surface.h / layout.h);
}

void QEL_Os2MapSurfaceToWindow(const QEL_Rect &layout, QEL_Os2Size surface, int win_h, int sx, int sy, int32_t *x,
                               int32_t *y)
{
    if (surface.w <= 0 || surface.h <= 0)
        return;
    *x = static_cast<int32_t>(int64_t(sx) * layout.w / surface.w + layout.x);
    *y = static_cast<int32_t>(int64_t(win_h) - layout.y - int64_t(sy) * layout.h / surface.h);
}

QEL_Os2WinRect QEL_Os2SurfaceRectToWindow(const QEL_Rect &layout, QEL_Os2Size surface, int win_h, const QEL_Rect &r)
{
    if (surface.w <= 0 || surface.h <= 0)
        return QEL_Os2WinRect{0, 0, 0, 0};
    // Rows counted from the window's top, outward to whole pixels.
    const int64_t left = layout.x + DivFloor(int64_t(r.x) * layout.w, surface.w);
    // With 640 columns shown over 800 pixels at x 100, column 1 covers 101 to 103.
    const int64_t right = layout.x + DivCeil((int64_t(r.x) + r.w) * layout.w, surface.w);
    const int64_t top_row = layout.y + DivFloor(int64_t(r.y) * layout.h, surface.h);
    const int64_t end_row = layout.y + DivCeil((int64_t(r.y) + r.h) * layout.h, surface.h);
    return QEL_Os2WinRect{static_cast<int32_t>(left), static_cast<int32_t>(win_h - end_row),
                          static_cast<int32_t>(right), static_cast<int32_t>(win_h - top_row)};
}

QEL_Rect QEL_Os2WindowRectToSurface(const QEL_Rect &layout, QEL_Os2Size surface, int win_h, const QEL_Os2WinRect &r)
{
    QEL_Rect out{0, 0, 0, 0};
    if (layout.w == 0 || layout.h == 0)
        return out;
    const int64_t x0 = std::max<int64_t>(0, DivFloor((int64_t(r.left) - layout.x) * surface.w, layout.w));
    const int64_t x1 = std::min<int64_t>(surface.w, DivCeil((int64_t(r.right) - layout.x) * surface.w, layout.w));
    const int64_t y0 = std::max<int64_t>(0, DivFloor((int64_t(win_h) - r.top - layout.y) * surface.h, layout.h));
    const int64_t y1 =
        std::min<int64_t>(surface.h, DivCeil((int64_t(win_h) - r.bottom - layout.y) * surface.h, layout.h));
    // A rectangle beside the layout leaves crossed bounds; returning here keeps a negative size
    // from wrapping in the unsigned fields.
    if (x1 <= x0 || y1 <= y0)
        return out;
    out.x = static_cast<int16_t>(x0);
    out.y = static_cast<int16_t>(y0);
    out.w = static_cast<uint16_t>(x1 - x0);
    out.h = static_cast<uint16_t>(y1 - y0);
    return out;
}

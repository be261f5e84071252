/*
 * backend_geometry.cpp - the arithmetic of the two back ends' updates: which
 * lines DIVE blits, and where VMAN copies each rectangle, which screen areas
 * it asks to have to itself (the exclusion rectangles) and their bounds.
 */
#include "platform/video/os2/backend_geometry.h"

#include <algorithm>
#include <cstring>

bool QEL_DiveMarkLines(int height, int count, const QEL_Rect *rects, uint8_t *marks)
{
    std::memset(marks, 0, static_cast<size_t>(height));
    for (int i = 0; i < count; ++i) {
        const QEL_Rect &r = rects[i];
        if (r.x == 0 && r.y == 0 && r.w == 0 && r.h == 0)
            return true;
        // Read as unsigned, so a negative y is far below the surface.
        const unsigned y = static_cast<uint16_t>(r.y);
        if (y >= static_cast<unsigned>(height))
            continue;
        const unsigned end = std::min<unsigned>(y + r.h, static_cast<unsigned>(height));
        if (end - y >= static_cast<unsigned>(height))
            return true;
        std::memset(marks + y, 1, end - y);
    }
    return false;
}

bool QEL_VmanComputeBlit(int surface_h, int16_t origin_x, int16_t origin_y, const QEL_Rect &layout, int dst_h,
                         int count, const QEL_Rect *rects, QEL_VmanBlitGeometry *out)
{
    const int32_t dx = origin_x + layout.x, dy = origin_y + layout.y;
    // The exclusion rectangles are in upward terms of the screen.
    const int32_t ex = dx, ey = dst_h - origin_y - layout.y;
    bool any = false;
    QEL_VmanRect bound{0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const QEL_Rect &r = rects[i];
        out->points[i] = QEL_VmanPoint{r.x, r.y};
        out->dests[i] = QEL_VmanBlitRect{r.x + dx, r.y + dy, r.w, r.h};
        const QEL_VmanRect e{r.x, surface_h - r.y - r.h + 1, r.x + r.w - 1, surface_h - r.y};
        if (!any) {
            bound = e;
            any = true;
        } else {
            bound.left = std::min(bound.left, e.left);
            bound.bottom = std::min(bound.bottom, e.bottom);
            bound.right = std::max(bound.right, e.right);
            bound.top = std::max(bound.top, e.top);
        }
        out->exclusions[i] = QEL_VmanRect{e.left + ex, e.bottom + ey, e.right + ex, e.top + ey};
    }
    out->bound = bound;
    out->screen_bound = QEL_VmanRect{bound.left + ex, bound.bottom + ey, bound.right + ex, bound.top + ey};
    return any && bound.right >= bound.left && bound.top >= bound.bottom;
}

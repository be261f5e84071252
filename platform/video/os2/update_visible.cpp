/*
 * update_visible.cpp - hands surface rectangles to the back end, clipped to
 * the part of the client window that is visible, so that a covered window
 * draws only its uncovered parts.
 *
 * A scaling back end draws each surface rectangle over the scaled window
 * area, so that is the area clipped; what remains is taken back to whole
 * surface lines and columns.  The caller holds the driver mutex.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/video/os2/layout.h"
#include "platform/video/os2/os2_video_data.h"

namespace {

constexpr ULONG kRectsPerQuery = 10;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Rectangles clipped to the surface; returns how many remain.
int ClipToSurface(const QEL_Surface *s, int count, const QEL_Rect *in, QEL_Rect *out)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int x0 = std::max<int>(in[i].x, 0), y0 = std::max<int>(in[i].y, 0);
        const int x1 = std::min<int>(in[i].x + in[i].w, s->w), y1 = std::min<int>(in[i].y + in[i].h, s->h);
        if (x1 > x0 && y1 > y0)
            out[n++] = QEL_Rect{int16_t(x0), int16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)};
    }
    return n;
}

// The visible parts of the window rectangles, in surface terms, appended to
// out; false when memory ran out.
bool ClipToVisibleRegion(QEL_Os2VideoData *data, const QEL_Rect &layout, QEL_Os2Size surface, int win_h,
                         std::vector<RECTL> &window_rects, std::vector<QEL_Rect> &out)
{
    HPS ps = WinGetPS(data->client);
    if (ps == NULLHANDLE)
        return false;
    HRGN update = GpiCreateRegion(ps, static_cast<LONG>(window_rects.size()), window_rects.data());
    HRGN visible = GpiCreateRegion(ps, 0, nullptr);
    bool ok = update != NULLHANDLE && visible != NULLHANDLE;
    if (ok) {
        WinQueryVisibleRegion(data->client, visible);
        GpiCombineRegion(ps, update, update, visible, CRGN_AND);
        RECTL batch[kRectsPerQuery];
        RGNRECT control{};
        control.ircStart = kOs2FirstRegionRect;
        control.ulDirection = RECTDIR_LFRT_TOPBOT;
        for (;;) {
            control.crc = kRectsPerQuery;
            control.crcReturned = 0;
            if (!GpiQueryRegionRects(ps, update, nullptr, &control, batch))
                break;
            for (ULONG i = 0; i < control.crcReturned; ++i) {
                const QEL_Os2WinRect w{batch[i].xLeft, batch[i].yBottom, batch[i].xRight, batch[i].yTop};
                const QEL_Rect r = QEL_Os2WindowRectToSurface(layout, surface, win_h, w);
                if (r.w != 0 && r.h != 0)
                    out.push_back(r);
            }
            if (control.crcReturned < control.crc)
                break;
            control.ircStart += control.crcReturned;
        }
    }
    if (update != NULLHANDLE)
        GpiDestroyRegion(ps, update);
    if (visible != NULLHANDLE)
        GpiDestroyRegion(ps, visible);
    WinReleasePS(ps);
    return ok;
}

} // namespace

void QEL_Os2UpdateVisible(QEL_Os2VideoData *data, int count, const QEL_Rect *rects)
{
    if (data->state == kOs2FullScreenHidden || data->surface == nullptr || count < 0)
        return;
    QEL_Surface *s = data->surface;
    const QEL_Rect whole{0, 0, uint16_t(s->w), uint16_t(s->h)};
    if (count == 0) {
        count = 1;
        rects = &whole;
    }

    QEL_Rect layout;
    QEL_Os2Size win;
    QEL_Os2LayoutRect(data, &layout, &win);

    try {
        std::vector<QEL_Rect> clipped(static_cast<size_t>(count));
        const int n = ClipToSurface(s, count, rects, clipped.data());
        if (n == 0)
            return;
        clipped.resize(static_cast<size_t>(n));

        if (data->fullscreen_request) {
            const QEL_Os2Origin origin{0, 0, int16_t(win.w), int16_t(win.h)};
            data->backend->Update(data, &origin, &layout, n, clipped.data());
            return;
        }
        if (data->client == NULLHANDLE)
            return;

        POINTL corner{0, 0};
        WinMapWindowPoints(data->client, HWND_DESKTOP, &corner, 1);
        const LONG desktop_h = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        const QEL_Os2Origin origin{int16_t(corner.x), int16_t(desktop_h - corner.y - win.h), int16_t(win.w),
                                   int16_t(win.h)};

        const QEL_Os2Size surface{s->w, s->h};
        std::vector<RECTL> window_rects;
        window_rects.reserve(clipped.size());
        for (const QEL_Rect &r : clipped) {
            const QEL_Os2WinRect w = QEL_Os2SurfaceRectToWindow(layout, surface, win.h, r);
            if (w.right > w.left && w.top > w.bottom)
                window_rects.push_back(RECTL{w.left, w.bottom, w.right, w.top});
        }
        if (window_rects.empty())
            return;
        std::vector<QEL_Rect> visible;
        if (!ClipToVisibleRegion(data, layout, surface, win.h, window_rects, visible) || visible.empty())
            return;
        data->backend->Update(data, &origin, &layout, static_cast<int>(visible.size()), visible.data());
    } catch (const std::bad_alloc &) {
        // The update is dropped; the next one draws again.
    }
}

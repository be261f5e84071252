// Drawing the cursor in software: saving the pixels under it, painting its
// black and white pixels through the mask, and putting the saved pixels back.
// The screen remembers where and with which cursor it was drawn, so an erase
// restores exactly what the draw covered, and only once.
#include <algorithm>
#include <cstring>

#include "platform/video/blit_route.h"
#include "platform/video/pixel_access.h"
#include "platform/video/video_core.h"

namespace {

// What the screen shows of the cursor: the clipped area drawn, and whose
// save area holds the pixels under it.
struct ScreenMark {
    bool drawn = false;
    QEL_Rect area{};
    QEL_Cursor *cursor = nullptr;
} on_screen;

// The 8-bit cursor colours, mapped through the palette in force when they
// were computed.
bool palette_changed = true;
uint32_t mapped_version = 0;
const QEL_Palette *mapped_palette = nullptr;
uint32_t white8 = 0, black8 = 0;

bool ScreenFormat(const QEL_Surface *s, const QEL_Surface *screen)
{
    return s == screen || (s->format->BitsPerPixel == screen->format->BitsPerPixel &&
                           s->format->Rmask == screen->format->Rmask && s->format->Amask == screen->format->Amask);
}

void Colours(const QEL_Surface *s, uint32_t *white, uint32_t *black)
{
    if (s->format->BytesPerPixel != 1) {
        *white = 0xFFFFFFFFu;
        *black = 0;
        return;
    }
    if (palette_changed || mapped_version != s->format_version || mapped_palette != s->format->palette) {
        white8 = QEL_MapRGB(s->format, 255, 255, 255);
        black8 = QEL_MapRGB(s->format, 0, 0, 0);
        palette_changed = false;
        mapped_version = s->format_version;
        mapped_palette = s->format->palette;
    }
    *white = white8;
    *black = black8;
}

// Area clipped to the screen (and to the surface drawn into, which has the
// screen's size but is checked all the same).
QEL_Rect Clip(const QEL_Cursor *c, const QEL_Surface *screen, const QEL_Surface *s)
{
    const int x0 = std::max(0, int{c->area.x}), y0 = std::max(0, int{c->area.y});
    const int x1 = std::min({c->area.x + int{c->area.w}, screen->w, s->w});
    const int y1 = std::min({c->area.y + int{c->area.h}, screen->h, s->h});
    if (x1 <= x0 || y1 <= y0)
        return QEL_Rect{static_cast<int16_t>(x0), static_cast<int16_t>(y0), 0, 0};
    return QEL_Rect{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint16_t>(x1 - x0),
                    static_cast<uint16_t>(y1 - y0)};
}

uint8_t *PixelAt(const QEL_Surface *s, int x, int y)
{
    return static_cast<uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch +
           static_cast<size_t>(x) * s->format->BytesPerPixel;
}

void CopyOut(const QEL_Surface *s, const QEL_Rect &a, uint8_t *save)
{
    const size_t row = static_cast<size_t>(a.w) * s->format->BytesPerPixel;
    for (int y = 0; y < a.h; ++y)
        std::memcpy(save + y * row, PixelAt(s, a.x, a.y + y), row);
}

void CopyIn(const QEL_Surface *s, const QEL_Rect &a, const uint8_t *save)
{
    const size_t row = static_cast<size_t>(a.w) * s->format->BytesPerPixel;
    for (int y = 0; y < a.h; ++y)
        std::memcpy(PixelAt(s, a.x, a.y + y), save + y * row, row);
}

// A part of the cursor (rel, in cursor coordinates) to draw at the surface's
// (sx, sy).
struct Paint {
    const QEL_Cursor *cursor;
    const QEL_Surface *surface;
    QEL_Rect rel;
    int sx, sy;
    uint32_t white, black;
};

// Calls row(data, mask, target) for each row of the part, with the cursor's
// bitmap rows and the surface pixel under the row's first cursor column.
template <typename Row>
void ForEachRow(const Paint &p, Row row)
{
    const int row_bytes = p.cursor->area.w / 8;
    for (int y = 0; y < p.rel.h; ++y)
        row(p.cursor->data + (p.rel.y + y) * row_bytes, p.cursor->mask + (p.rel.y + y) * row_bytes,
            PixelAt(p.surface, p.sx, p.sy + y));
}

// Whole rows: a mask byte at a time, skipping bytes with nothing to draw.
template <int Bpp>
void DrawFast(const Paint &p)
{
    const int row_bytes = p.cursor->area.w / 8;
    ForEachRow(p, [&](const uint8_t *data, const uint8_t *mask, uint8_t *dst) {
        for (int b = 0; b < row_bytes; ++b, dst += 8 * Bpp) {
            if (!mask[b])
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                const unsigned m = 0x80u >> bit;
                if (mask[b] & m)
                    qel::px::Write<Bpp>(dst + bit * Bpp, (data[b] & m) ? p.black : p.white);
            }
        }
    });
}

// Part of each row (the cursor reaches past the left or right edge): column
// by column, writing only those inside.
template <int Bpp>
void DrawSlow(const Paint &p)
{
    ForEachRow(p, [&](const uint8_t *data, const uint8_t *mask, uint8_t *dst) {
        for (int x = p.rel.x; x < p.rel.x + p.rel.w; ++x, dst += Bpp) {
            const unsigned m = 0x80u >> (x % 8);
            if (mask[x / 8] & m)
                qel::px::Write<Bpp>(dst, (data[x / 8] & m) ? p.black : p.white);
        }
    });
}

template <int Bpp>
void Draw(const Paint &p)
{
    if (p.rel.x == 0 && p.rel.w == p.cursor->area.w)
        DrawFast<Bpp>(p);
    else
        DrawSlow<Bpp>(p);
}

// Converts restored pixels of a surface in another format than the screen
// into the screen's format, through the surface's blit to the screen, so the
// screen's save area holds what now lies under the cursor there.
void ConvertSave(QEL_Cursor *c, QEL_Surface *s, const QEL_Surface *screen, const QEL_Rect &a)
{
    QEL_BlitRoute *route = s->map;
    if (!route)
        return;
    if (route->dst != screen || route->format_version != screen->format_version) {
        if (QEL_BindBlitRoute(s, const_cast<QEL_Surface *>(screen)) < 0)
            return;
    }
    if (route->sw_blit != QEL_RunBlitRoutine || !route->choice->blit)
        return;
    QEL_BlitParams params{};
    params.s_pixels = c->save[1];
    params.s_width = a.w;
    params.s_height = a.h;
    params.d_pixels = c->save[0];
    params.d_width = a.w;
    params.d_height = a.h;
    params.aux_data = route->choice->aux_data;
    params.src = s->format;
    params.table = route->table;
    params.dst = screen->format;
    route->choice->blit(&params);
}

bool NeedsLock(const QEL_Surface *s) { return QEL_MUSTLOCK(s); }

template <typename Work>
void Locked(QEL_Surface *s, Work work)
{
    const bool lock = NeedsLock(s);
    if (lock && QEL_LockSurface(s) < 0)
        return;
    work();
    if (lock)
        QEL_UnlockSurface(s);
}

void TellDriver(QEL_VideoDevice *device, QEL_Surface *s, const QEL_Rect &a)
{
    if (s == device->screen && !(s->flags & QEL_SURFACE_HW) && a.w && a.h)
        QEL_SendScreenRects(device, 1, &a);
}

} // namespace

void QEL_CursorPaletteChanged(void) { palette_changed = true; }

void QEL_CursorForgetScreen(void) { on_screen = ScreenMark{}; }

void QEL_ClipCursorArea(QEL_Rect *area)
{
    const QEL_VideoDevice *device = QEL_CurrentVideo;
    const QEL_Cursor *c = QEL_CurrentCursorForDrawing();
    if (!device || !device->screen || !c) {
        *area = QEL_Rect{};
        return;
    }
    *area = Clip(c, device->screen, device->screen);
}

void QEL_DrawCursorNoLock(QEL_Surface *s)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    QEL_Cursor *c = QEL_CurrentCursorForDrawing();
    if (!device || !device->screen || !c || !s || !s->pixels)
        return;
    const bool on_the_screen = s == device->screen;
    if (on_the_screen && on_screen.drawn)
        QEL_EraseCursorNoLock(s); // drawing twice would save the cursor's own pixels
    const QEL_Rect a = Clip(c, device->screen, s);
    if (!a.w || !a.h)
        return;
    CopyOut(s, a, ScreenFormat(s, device->screen) ? c->save[0] : c->save[1]);
    Paint p{c, s, QEL_Rect{static_cast<int16_t>(a.x - c->area.x), static_cast<int16_t>(a.y - c->area.y), a.w, a.h},
            a.x, a.y, 0, 0};
    Colours(s, &p.white, &p.black);
    switch (s->format->BytesPerPixel) {
    case 1: Draw<1>(p); break;
    case 2: Draw<2>(p); break;
    case 3: Draw<3>(p); break;
    case 4: Draw<4>(p); break;
    default: break;
    }
    if (on_the_screen)
        on_screen = ScreenMark{true, a, c};
}

void QEL_EraseCursorNoLock(QEL_Surface *s)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !device->screen || !s || !s->pixels)
        return;
    if (s == device->screen) {
        // Only what a draw covered, from the save area that draw filled.
        if (!on_screen.drawn)
            return;
        CopyIn(s, on_screen.area, on_screen.cursor->save[0]);
        on_screen.drawn = false;
        return;
    }
    QEL_Cursor *c = QEL_CurrentCursorForDrawing();
    if (!c)
        return;
    const QEL_Rect a = Clip(c, device->screen, s);
    if (!a.w || !a.h)
        return;
    if (ScreenFormat(s, device->screen)) {
        CopyIn(s, a, c->save[0]);
    } else {
        CopyIn(s, a, c->save[1]);
        ConvertSave(c, s, device->screen, a);
    }
}

void QEL_DrawCursor(QEL_Surface *s)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!s || !device)
        return;
    // A cursor already on the screen is taken off first, wherever it was.
    QEL_Rect before{}, drawn{};
    Locked(s, [&] {
        if (s == device->screen && on_screen.drawn)
            before = on_screen.area;
        QEL_DrawCursorNoLock(s);
        if (s == device->screen && on_screen.drawn)
            drawn = on_screen.area;
    });
    TellDriver(device, s, before);
    TellDriver(device, s, drawn);
}

void QEL_EraseCursor(QEL_Surface *s)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!s || !device)
        return;
    QEL_Rect erased{};
    Locked(s, [&] {
        if (s == device->screen && on_screen.drawn)
            erased = on_screen.area;
        QEL_EraseCursorNoLock(s);
    });
    TellDriver(device, s, erased);
}

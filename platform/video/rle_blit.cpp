// Blits from run-length streams: the colour-key stream (copied, or blended with
// the per-surface alpha) and the alpha stream (opaque runs copied, translucent
// ones blended with their stored alpha).  Rows above the source rectangle are
// walked over; runs are cut to its columns when it does not cover whole rows.
#include <cstring>

#include "platform/video/blend.h"
#include "platform/video/blit_route.h"
#include "platform/video/rle.h"
#include "platform/video/rle_stream.h"
#include "platform/video/surface.h"

namespace {

using namespace qel::px;
using namespace qel::rle;

// Where the drawing goes: the first destination pixel and the row stride.
struct Target {
    // Points at the column where the source rectangle's left edge lands, so drawing offsets are
    // taken relative to that edge. It moves down by pitch after a drawn row.
    uint8_t *row;
    int pitch;
};

// Calls put(dst, src, n) for the part of each run inside columns [x0, x1) of
// the h rows after skipping `skip_rows`; Clipped says whether the columns cut.
template <int Bpp, bool Clipped, typename Put>
void DrawKeyRows(const uint8_t *p, int width, const QEL_Rect &sr, Target t, Put put)
{
    const int cb = KeyCountBytes(Bpp);
    // Encoded rows differ in length and there is no row index, so the rows above the rectangle
    // have to be parsed to find where it starts.
    for (int y = 0; y < sr.y; ++y) {
        for (int x = 0; x < width;) {
            const unsigned skip = ReadCount(p, cb), run = ReadCount(p, cb);
            // Two zero counts end the stream. The encoder drops blank rows at the bottom, so the
            // end can come before the rectangle's first row, and then there is nothing to draw.
            if (!skip && !run)
                return;
            x += static_cast<int>(skip + run);
            p += static_cast<size_t>(run) * Bpp;
        }
    }
    const int x0 = sr.x, x1 = sr.x + sr.w;
    for (int y = 0; y < sr.h; ++y, t.row += t.pitch) {
        for (int x = 0; x < width;) {
            const unsigned skip = ReadCount(p, cb), run = ReadCount(p, cb);
            if (!skip && !run)
                return;
            x += static_cast<int>(skip);
            const int end = x + static_cast<int>(run);
            // Cuts the run [x, end) to [x0, x1). With columns 10 to 20 and a run of 10 at x = 5, a
            // is 10 and b is 15: five pixels go to target column 0, read from five pixels into the
            // run.
            const int a = Clipped && x < x0 ? x0 : x;
            const int b = Clipped && end > x1 ? x1 : end;
            if (a < b)
                put(t.row + static_cast<size_t>(a - x0) * Bpp, p + static_cast<size_t>(a - x) * Bpp, b - a);
            // The whole run is stepped over even if it was cut or lay outside the columns,
            // otherwise the next counts would be read from pixel data.
            p += static_cast<size_t>(run) * Bpp;
            x = end;
        }
    }
}

template <int Bpp, typename Put>
void DrawKey(const uint8_t *p, int width, const QEL_Rect &sr, Target t, Put put)
{
    // When the rectangle spans whole rows no run can cross its edges, so the column tests are
    // compiled out.
    if (sr.x == 0 && sr.w == width)
        DrawKeyRows<Bpp, false>(p, width, sr, t, put);
    else
        DrawKeyRows<Bpp, true>(p, width, sr, t, put); // QEL_RleKeyBlitClipped
}

// Per-pixel blend of n pixels with the per-surface alpha a, chosen by layout.
template <int Bpp>
void DrawKeyBlended(const uint8_t *p, int width, const QEL_Rect &sr, Target t, const QEL_PixelFormat *sf,
                    const QEL_PixelFormat *df, int a)
{
    // The union of the masks together with the middle one identifies the layout without fixing the
    // order of red and blue, which these blends treat alike. Only the destination is tested, and
    // source pixels go in unconverted, so the fast paths need both surfaces to share a layout.
    const uint32_t rgb = df->Rmask | df->Gmask | df->Bmask;
    const auto has = [df](uint32_t m) { return df->Rmask == m || df->Gmask == m || df->Bmask == m; };
    // Turns a function of two pixel values, source and destination, into a loop over the visible
    // runs, so the cases below supply only the arithmetic.
    const auto each = [&](auto blend) {
        DrawKey<Bpp>(p, width, sr, t, [&](uint8_t *d, const uint8_t *s, int n) {
            for (int i = 0; i < n; ++i, d += Bpp, s += Bpp)
                Write<Bpp>(d, blend(Read<Bpp>(s), Read<Bpp>(d)));
        });
    };
    if constexpr (Bpp == 2) {
        const bool is565 = rgb == 0xFFFF && has(0x07E0);
        const bool is555 = rgb == 0x7FFF && has(0x03E0);
        if (is565 || is555) {
            const uint32_t spread = is565 ? kSpread565 : kSpread555;
            const uint32_t half = is565 ? kHalf565 : kHalf555;
            // Half alpha has its own averaging routine. Other values are reduced to 5 bits for the
            // 16-bit blend: 200 becomes 25.
            if (a == 128)
                each([half](uint32_t s, uint32_t d) { return Average16(s, d, half); });
            else
                each([spread, a5 = static_cast<uint32_t>(a >> 3)](uint32_t s, uint32_t d) {
                    return BlendSpread(Spread(s, spread), d, a5, spread);
                });
            return;
        }
    }
    if constexpr (Bpp == 4) {
        if (rgb == 0x00FFFFFF && has(0x0000FF00)) {
            if (a == 128)
                each([](uint32_t s, uint32_t d) { return Average888(s, d); });
            else
                each([a](uint32_t s, uint32_t d) { return BlendFloor888(s, d, a); });
            return;
        }
    }
    // For layouts without a fast path, components are unpacked, blended and repacked. With s =
    // 200, d = 100 and a = 64, the result is 100 + (6400 >> 8) = 125. Only colour bits are packed,
    // so other bits of the destination pixel become 0.
    each([sf, df, a](uint32_t s, uint32_t d) {
        const Rgb sc = Unpack(s, sf), dc = Unpack(d, df);
        return PackRgb({BlendFloor(sc.r, dc.r, a), BlendFloor(sc.g, dc.g, a), BlendFloor(sc.b, dc.b, a)}, df);
    });
}

template <int Bpp>
void DrawKeyStream(const uint8_t *p, const QEL_Surface *src, const QEL_Rect &sr, Target t,
                   const QEL_PixelFormat *df, int alpha)
{
    // Full alpha copies bytes without conversion, which relies on the stream having the
    // destination's pixel format.
    if (alpha == 255) {
        DrawKey<Bpp>(p, src->w, sr, t, [](uint8_t *d, const uint8_t *s, int n) {
            std::memcpy(d, s, static_cast<size_t>(n) * Bpp);
        });
    } else if constexpr (Bpp > 1) {
        DrawKeyBlended<Bpp>(p, src->w, sr, t, src->format, df, alpha);
    }
}

Target TargetOf(QEL_Surface *dst, const QEL_Rect *dr)
{
    // Reads dst->pixels, so a surface that needs locking must be locked before this is called.
    return {static_cast<uint8_t *>(dst->pixels) + static_cast<size_t>(dr->y) * dst->pitch +
                static_cast<size_t>(dr->x) * dst->format->BytesPerPixel,
            dst->pitch};
}

// A route whose surface lost its stream (a failed re-encoding, a setting that
// decoded it) is bound again, which gives the plain blit or a fresh stream.
int Rebind(QEL_Surface *src, QEL_Rect *sr, QEL_Surface *dst, QEL_Rect *dr)
{
    // The stale route has to be dropped first, so that the blit below chooses again instead of
    // coming back to this one.
    QEL_InvalidateBlitRoute(src->map);
    return QEL_LowerBlit(src, sr, dst, dr);
}

// Walks one opaque part, calling copy(x, p, n) for each run.
template <int DBpp, typename Run>
bool WalkOpaque(const uint8_t *&p, int width, Run run_fn)
{
    const int cb = OpaqueCountBytes(DBpp);
    bool first = true;
    for (int x = 0; x < width; first = false) {
        const unsigned skip = ReadCount(p, cb), run = ReadCount(p, cb);
        // Two zero counts mean the end of the stream only at the start of a row. False tells the
        // caller to stop; otherwise p has been moved past this row's opaque part.
        if (first && !skip && !run)
            return false;
        x += static_cast<int>(skip);
        run_fn(x, p, static_cast<int>(run));
        p += static_cast<size_t>(run) * DBpp;
        x += static_cast<int>(run);
    }
    return true;
}

template <typename Run>
void WalkTranslucent(const uint8_t *&p, int width, Run run_fn)
{
    // Counts are 2 bytes and elements 4 bytes whatever the destination. There is no end test,
    // because the encoder writes the end mark where an opaque part would begin.
    for (int x = 0; x < width;) {
        const unsigned skip = ReadCount(p, 2), run = ReadCount(p, 2);
        x += static_cast<int>(skip);
        run_fn(x, p, static_cast<int>(run));
        p += static_cast<size_t>(run) * 4;
        x += static_cast<int>(run);
    }
}

inline void AlignStream(const uint8_t *start, const uint8_t *&p)
{
    // Skips 0 to 3 bytes, measured from the start of the stream as the encoder's Align4 does, not
    // from the memory address. Offset 42 moves to 44, and 44 stays.
    p += (4 - static_cast<size_t>(p - start) % 4) % 4;
}

template <int DBpp, bool Is565>
void DrawAlphaStream(const uint8_t *start, int width, const QEL_Rect &sr, Target t)
{
    const uint8_t *p = start + kHeaderSize;
    const auto none = [](int, const uint8_t *, int) {};
    // Skipped rows go through the same two walks as drawn ones, with a callback that does nothing,
    // to bring p to the rectangle's first row.
    for (int y = 0; y < sr.y; ++y) {
        if (!WalkOpaque<DBpp>(p, width, none))
            return;
        if (DBpp == 2)
            AlignStream(start, p);
        WalkTranslucent(p, width, none);
    }
    const int x0 = sr.x, x1 = sr.x + sr.w;
    // Cuts a run at x of n elements of size `size` to the columns; calls f(dst, src, count).
    const auto clip = [&](int x, const uint8_t *s, int n, int size, auto f) {
        // The element size is separate from DBpp because translucent elements take 4 bytes even
        // when the destination pixel has 2.
        const int a = x < x0 ? x0 : x;
        const int b = x + n > x1 ? x1 : x + n;
        if (a < b)
            f(t.row + static_cast<size_t>(a - x0) * DBpp, s + static_cast<size_t>(a - x) * size, b - a);
    };
    for (int y = 0; y < sr.h; ++y, t.row += t.pitch) {
        // A row is stored as two full-width parts, opaque then translucent. Both are drawn on the
        // same target row, and their runs do not overlap because a pixel belongs to at most one
        // part.
        const bool more = WalkOpaque<DBpp>(p, width, [&](int x, const uint8_t *s, int n) {
            clip(x, s, n, DBpp, [](uint8_t *d, const uint8_t *src, int count) {
                std::memcpy(d, src, static_cast<size_t>(count) * DBpp);
            });
        });
        if (!more)
            return;
        // Must match the padding condition in EncodeAlphaRows, or the translucent counts would be
        // read from the wrong offset.
        if (DBpp == 2)
            AlignStream(start, p);
        WalkTranslucent(p, width, [&](int x, const uint8_t *s, int n) {
            clip(x, s, n, 4, [](uint8_t *d, const uint8_t *src, int count) {
                for (int i = 0; i < count; ++i, d += DBpp, src += 4) {
                    // For 32-bit targets the top byte is the alpha. For 16-bit ones the colour is
                    // spread out by the mask and a 5-bit alpha sits in bits 5 to 9, so the mask
                    // strips it from the colour before blending.
                    const uint32_t e = Read<4>(src);
                    if constexpr (DBpp == 4) {
                        Write<4>(d, BlendFloor888(e, Read<4>(d), static_cast<int>(e >> 24)));
                    } else {
                        const uint32_t mask = Is565 ? kSpread565 : kSpread555;
                        Write<2>(d, BlendSpread(e & mask, Read<2>(d), (e >> 5) & 0x1F, mask));
                    }
                }
            });
        });
    }
}

} // namespace

void QEL_RleDrawKeyStream(const QEL_Surface *src, const void *stream, const QEL_Rect *srcrect, QEL_Surface *dst,
                          const QEL_Rect *dstrect, int alpha)
{
    const auto *p = static_cast<const uint8_t *>(stream);
    const Target t = TargetOf(dst, dstrect);
    // The source's pixel size selects the reader, since a colour-key stream keeps the source
    // format. The rectangles are not checked against either surface, and no lock is taken, so both
    // are up to the caller.
    switch (src->format->BytesPerPixel) {
    case 1: DrawKeyStream<1>(p, src, *srcrect, t, dst->format, alpha); break;
    case 2: DrawKeyStream<2>(p, src, *srcrect, t, dst->format, alpha); break;
    case 3: DrawKeyStream<3>(p, src, *srcrect, t, dst->format, alpha); break;
    case 4: DrawKeyStream<4>(p, src, *srcrect, t, dst->format, alpha); break;
    default: break;
    }
}

int QEL_RleKeyBlit(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect)
{
    const QEL_BlitChoice *choice = src->map->choice;
    // The two kinds of stream have different layouts, so a route holding an alpha stream is bound
    // again rather than read as a colour-key one.
    if (!(src->flags & QEL_SURFACE_RLE) || !choice->aux_data || choice->alpha_stream)
        return Rebind(src, srcrect, dst, dstrect);
    // Only the destination is locked: the source is drawn from its stream, not from its pixels.
    const bool lock = QEL_SurfaceNeedsLock(dst);
    if (lock && QEL_LockSurface(dst) < 0)
        return -1;
    // The per-surface alpha counts only when the flag is set; otherwise 255 selects the plain
    // copy.
    const int alpha = (src->flags & QEL_SURFACE_ALPHA) ? src->format->alpha : 255;
    QEL_RleDrawKeyStream(src, choice->aux_data, srcrect, dst, dstrect, alpha);
    if (lock)
        QEL_UnlockSurface(dst);
    return 0;
}

int QEL_RleAlphaBlit(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect)
{
    const QEL_BlitChoice *choice = src->map->choice;
    if (!(src->flags & QEL_SURFACE_RLE) || !choice->aux_data || !choice->alpha_stream)
        return Rebind(src, srcrect, dst, dstrect);
    const bool lock = QEL_SurfaceNeedsLock(dst);
    if (lock && QEL_LockSurface(dst) < 0)
        return -1;
    const auto *start = static_cast<const uint8_t *>(choice->aux_data);
    // The layout is taken from the header at the front of the stream, because the stored pixels
    // were converted for the format recorded there.
    TargetFormat head;
    std::memcpy(&head, start, sizeof head);
    const Target t = TargetOf(dst, dstrect);
    // QEL_RleEncodeAlpha accepts just three layouts, so a stream that is neither 4 bytes wide nor
    // has a 0x07E0 mask is 5-5-5.
    if (head.BytesPerPixel == 4)
        DrawAlphaStream<4, false>(start, src->w, *srcrect, t);
    else if (head.Rmask == 0x07E0 || head.Gmask == 0x07E0 || head.Bmask == 0x07E0)
        DrawAlphaStream<2, true>(start, src->w, *srcrect, t);
    else
        DrawAlphaStream<2, false>(start, src->w, *srcrect, t);
    if (lock)
        QEL_UnlockSurface(dst);
    return 0;
}

// Blit routes: binding a source's route to a destination (translation table,
// identity), choosing the inner routine and the surface-level blit (plain, run-
// length encoded or the driver's), running it, and the identity row copies.
#include <cstdlib>
#include <cstring>

#include "platform/video/blit_route.h"
#include "platform/video/pixel_format.h"
#include "platform/video/rle.h"
#include "platform/video/surface.h"
#include "platform/video/video_device.h"
#include "qel_error.h"

// Decides how pixels travel from one surface to another and stores that decision in the source's
// route. Binding fills in the table, the identity flag and the destination. Only then can the
// choosing step run, because it and the family selectors read the destination back from the route.
// Choosing leaves an inner routine in the choice record and a surface-level blit in the route. The
// general surface-level blit locks both surfaces, turns the rectangles into a parameter record and
// calls the inner routine.
QEL_BlitRoute *QEL_NewBlitRoute()
{
    auto *route = static_cast<QEL_BlitRoute *>(std::calloc(1, sizeof(QEL_BlitRoute)));
    auto *choice = static_cast<QEL_BlitChoice *>(std::calloc(1, sizeof(QEL_BlitChoice)));
    if (!route || !choice) {
        std::free(route);
        std::free(choice);
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    route->choice = choice;
    route->format_version = QEL_ROUTE_INVALID;
    return route;
}

// Returns the route to its unbound state and frees the table it owns. The choice record stays
// allocated for the next binding, and the destination is only forgotten, since the route does not
// own it.
void QEL_InvalidateBlitRoute(QEL_BlitRoute *route)
{
    if (!route)
        return;
    route->format_version = QEL_ROUTE_INVALID;
    route->dst = nullptr;
    std::free(route->table);
    route->table = nullptr;
}

void QEL_DeleteBlitRoute(QEL_BlitRoute *route)
{
    if (!route)
        return;
    QEL_InvalidateBlitRoute(route);
    std::free(route->choice);
    std::free(route);
}

// The two bits combine, so a key plus surface alpha 128 gives 3. An alpha flag with surface alpha
// 255 and no alpha mask adds nothing, which keeps such a surface eligible for the plain row copy.
int QEL_BlitIndex(const QEL_Surface *src)
{
    int index = (src->flags & QEL_SURFACE_COLORKEY) ? 1 : 0;
    if ((src->flags & QEL_SURFACE_ALPHA) && (src->format->alpha != 255 || src->format->Amask))
        index |= 2;
    return index;
}

// The destination and version are written last, so a failure while building the table leaves the
// route unbound.
int QEL_BindBlitRoute(QEL_Surface *src, QEL_Surface *dst)
{
    QEL_BlitRoute *route = src->map;
    QEL_InvalidateBlitRoute(route);
    // The stream has to become ordinary pixels again before a new routine is picked to read them.
    if ((src->flags & QEL_SURFACE_RLE) && QEL_RleDecodeSurface(src, 1) < 0)
        return -1;
    route->identity = 0;

    const QEL_PixelFormat *s = src->format, *d = dst->format;
    if (s->BytesPerPixel == 1 && d->BytesPerPixel == 1) {
        if ((src->flags & QEL_SURFACE_HW) && (dst->flags & QEL_SURFACE_HW)) {
            route->identity = 1;
        } else {
            route->table = QEL_MapPaletteToPalette(s->palette, d->palette, &route->identity);
            // A null table with identity set means the palettes already agree; null with identity
            // clear is a failure.
            if (!route->table && !route->identity)
                return -1;
        }
        // A 1-bit and an 8-bit surface both count as one byte per pixel but lay out their rows
        // differently, so rows cannot be copied whole. A null table stays valid here: the palette
        // routines then write the index itself.
        if (s->BitsPerPixel != d->BitsPerPixel)
            route->identity = 0;
    } else if (s->BytesPerPixel == 1) {
        route->table = QEL_MapPaletteToPixels(s, d);
        if (!route->table)
            return -1;
    } else if (d->BytesPerPixel == 1) {
        route->table = QEL_MapPixelsToPalette(s, d, &route->identity);
        if (!route->table && !route->identity)
            return -1;
        // Wide pixels become one-byte indices, so a row copy is impossible even when the mapping
        // reports identity.
        route->identity = 0;
    } else {
        route->identity = s->BitsPerPixel == d->BitsPerPixel && s->Rmask == d->Rmask && s->Amask == d->Amask;
    }
    route->dst = dst;
    route->format_version = dst->format_version;
    return QEL_ChooseBlitRoutine(src);
}

namespace {

// Offers the blit to the driver when its capabilities cover this kind.
void TryAcceleration(QEL_Surface *src, QEL_Surface *dst)
{
    QEL_VideoDevice *dev = QEL_CurrentVideo;
    if (!dev || !dev->CheckBlit)
        return;
    const uint32_t caps = dev->info.flags;
    bool ask = false;
    if (src->map->identity && (dst->flags & QEL_SURFACE_HW)) {
        const bool hw = src->flags & QEL_SURFACE_HW;
        ask = caps & (hw ? QEL_VIDEO_CAP_HW_TO_HW_BLIT : QEL_VIDEO_CAP_SW_TO_HW_BLIT);
        // A missing key or alpha capability vetoes the offer, whatever the basic copy capability
        // says.
        if ((src->flags & QEL_SURFACE_COLORKEY) && !(caps & (hw ? QEL_VIDEO_CAP_HW_KEY_BLIT : QEL_VIDEO_CAP_SW_KEY_BLIT)))
            ask = false;
        if ((src->flags & QEL_SURFACE_ALPHA) &&
            !(caps & (hw ? QEL_VIDEO_CAP_HW_ALPHA_BLIT : QEL_VIDEO_CAP_SW_ALPHA_BLIT)))
            ask = false;
    }
    // This case needs no identity and overrides the vetoes above, as the driver has its own alpha
    // format.
    if ((src->flags & QEL_SURFACE_HW) && (src->flags & QEL_SURFACE_ALPHA) && dev->alpha_format &&
        (caps & QEL_VIDEO_CAP_HW_ALPHA_BLIT))
        ask = true;
    if (ask)
        dev->CheckBlit(dev, src, dst);
}

} // namespace

int QEL_ChooseBlitRoutine(QEL_Surface *src)
{
    QEL_BlitRoute *route = src->map;
    QEL_Surface *dst = route->dst;
    if ((src->flags & QEL_SURFACE_RLE) && QEL_RleDecodeSurface(src, 1) < 0) {
        QEL_InvalidateBlitRoute(route);
        return -1;
    }
    route->sw_blit = nullptr;
    // Cleared first so that a driver's acceptance for an earlier destination cannot carry over;
    // the flag is tested again before run-length encoding.
    src->flags &= ~QEL_SURFACE_HWBLIT;
    TryAcceleration(src, dst);

    const int index = QEL_BlitIndex(src);
    QEL_BlitChoice *choice = route->choice;
    // The record outlives each binding, so old results must be wiped before a new choice.
    choice->blit = nullptr;
    choice->aux_data = nullptr;
    if (route->identity && index == 0) {
        choice->blit = dst == src ? QEL_CopyRowsOverlapped : QEL_CopyRows;
    } else if (src->format->BitsPerPixel < 8) {
        choice->blit = QEL_ChooseMonoBlit(src, index);
    } else if (src->format->BytesPerPixel == 1) {
        choice->blit = QEL_ChoosePal8Blit(src, index);
    } else if (src->format->BytesPerPixel <= 4) {
        choice->blit = QEL_ChoosePackedBlit(src, index);
    }
    // Selectors answer null for unsupported pairs: an 8-bit palettised source with index 2 has no
    // blend onto a one-byte destination.
    if (!choice->blit) {
        QEL_InvalidateBlitRoute(route);
        QEL_SetError("Blit combination not supported");
        return -1;
    }

    // A surface drawn onto itself stays plain: encoding would free the very
    // pixels the stream is to be drawn into.
    if ((src->flags & QEL_SURFACE_RLE_OK) && !(src->flags & QEL_SURFACE_HWBLIT) && dst != src) {
        // The key stream needs matching formats and admits index 3 only when the alpha is per
        // surface, not per pixel.
        const bool key_stream = route->identity && (index == 1 || (index == 3 && !src->format->Amask));
        const bool alpha_stream = index == 2 && src->format->Amask;
        if (key_stream && QEL_RleEncodeSurface(src) == 0)
            route->sw_blit = QEL_RleKeyBlit;
        else if (alpha_stream && QEL_RleEncodeSurface(src) == 0)
            route->sw_blit = QEL_RleAlphaBlit;
    }
    // Also reached when encoding fails, so the blit still works from plain pixels.
    if (!route->sw_blit)
        route->sw_blit = QEL_RunBlitRoutine;
    return 0;
}

namespace {

// Byte and bit position of pixel x in a row.
void Locate(const QEL_Surface *s, const QEL_Rect *r, uint8_t **pixels, int *bit_x)
{
    const QEL_PixelFormat *f = s->format;
    uint8_t *row = static_cast<uint8_t *>(s->pixels) + static_cast<size_t>(r->y) * s->pitch;
    if (f->BitsPerPixel < 8) {
        // For a 1-bit surface, x = 13 gives byte 1 and bit_x 5.
        const int per_byte = 8 / f->BitsPerPixel;
        *pixels = row + r->x / per_byte;
        *bit_x = r->x % per_byte;
    } else {
        *pixels = row + static_cast<size_t>(r->x) * f->BytesPerPixel;
        *bit_x = 0;
    }
}

// Bytes a row of w pixels starting bit_x pixels into its first byte covers.
int RowBytes(const QEL_PixelFormat *f, int w, int bit_x)
{
    // bit_x counts pixels, not bits, hence the multiplication. Ten 1-bit pixels starting at 5
    // cover (15 + 7) / 8 = 2 bytes.
    if (f->BitsPerPixel < 8)
        return ((bit_x + w) * f->BitsPerPixel + 7) / 8;
    return w * f->BytesPerPixel;
}

} // namespace

int QEL_RunBlitRoutine(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect)
{
    bool failed = false;
    bool dst_locked = false, src_locked = false;
    if (QEL_SurfaceNeedsLock(dst)) {
        if (QEL_LockSurface(dst) < 0)
            failed = true;
        else
            dst_locked = true;
    }
    if (QEL_SurfaceNeedsLock(src)) {
        if (QEL_LockSurface(src) < 0)
            failed = true;
        else
            src_locked = true;
    }
    // An empty rectangle counts as success. Pixel addresses are worked out only after locking, and
    // whichever lock succeeded is released even if the other failed.
    if (!failed && srcrect->w && srcrect->h) {
        QEL_BlitRoute *route = src->map;
        QEL_BlitParams p{};
        Locate(src, srcrect, &p.s_pixels, &p.s_bit_x);
        p.s_width = srcrect->w;
        p.s_height = srcrect->h;
        // With a pitch of 4 and a row covering 2 bytes, the skip is 2; the inner routines add both
        // parts to get back to the pitch.
        p.s_skip = src->pitch - RowBytes(src->format, srcrect->w, p.s_bit_x);
        Locate(dst, dstrect, &p.d_pixels, &p.d_bit_x);
        p.d_width = dstrect->w;
        p.d_height = dstrect->h;
        p.d_skip = dst->pitch - RowBytes(dst->format, dstrect->w, p.d_bit_x);
        p.aux_data = route->choice->aux_data;
        p.src = src->format;
        p.table = route->table;
        p.dst = dst->format;
        route->choice->blit(&p);
    }
    if (dst_locked)
        QEL_UnlockSurface(dst);
    if (src_locked)
        QEL_UnlockSurface(src);
    return failed ? -1 : 0;
}

namespace {

// Copies n sub-byte pixels of bits bits each between arbitrary pixel positions.
void CopyBits(const uint8_t *src, int sx, uint8_t *dst, int dx, int n, int bits)
{
    const int per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int i = 0; i < n; ++i) {
        const int si = sx + i, di = dx + i;
        // The leftmost pixel sits in the top bits: at 1 bit per pixel, position 5 shifts by 8 - 6
        // = 2.
        const int sshift = 8 - bits * (si % per_byte + 1);
        const int dshift = 8 - bits * (di % per_byte + 1);
        const unsigned v = (src[si / per_byte] >> sshift) & mask;
        uint8_t &out = dst[di / per_byte];
        // Only this pixel's bits are replaced, so neighbours sharing the byte survive.
        out = static_cast<uint8_t>((out & ~(mask << dshift)) | (v << dshift));
    }
}

// Row length and stride of both sides of an identity copy.
struct RowWalk {
    int bytes;
    int s_stride;
    int d_stride;
};

RowWalk WalkOf(const QEL_BlitParams *p)
{
    // Counted from bit 0 because whole-byte copies start on a byte boundary; the strides below
    // include the starting bit.
    const int bytes = RowBytes(p->dst, p->d_width, 0);
    return {bytes, RowBytes(p->src, p->s_width, p->s_bit_x) + p->s_skip,
            RowBytes(p->dst, p->d_width, p->d_bit_x) + p->d_skip};
}

} // namespace

void QEL_CopyRows(QEL_BlitParams *p)
{
    const RowWalk walk = WalkOf(p);
    const uint8_t *s = p->s_pixels;
    uint8_t *d = p->d_pixels;
    const int bits = p->dst->BitsPerPixel;
    for (int y = 0; y < p->d_height; ++y, s += walk.s_stride, d += walk.d_stride) {
        // Whole bytes may be copied only if both sides start on a boundary and the width fills its
        // last byte. Ten 1-bit pixels leave a remainder of 2, and copying 2 bytes would overwrite
        // six pixels beyond the rectangle.
        if (bits < 8 && (p->s_bit_x || p->d_bit_x || (p->d_width * bits) % 8))
            CopyBits(s, p->s_bit_x, d, p->d_bit_x, p->d_width, bits);
        else
            std::memcpy(d, s, static_cast<size_t>(walk.bytes));
    }
}

void QEL_CopyRowsOverlapped(QEL_BlitParams *p)
{
    const RowWalk walk = WalkOf(p);
    const int bits = p->dst->BitsPerPixel;
    // Rows run away from the overlap: when the destination lies at a higher address, the last row
    // goes first, so no source row is overwritten before it is read.
    const bool forward = p->d_pixels < p->s_pixels;
    for (int i = 0; i < p->d_height; ++i) {
        const int y = forward ? i : p->d_height - 1 - i;
        const uint8_t *s = p->s_pixels + static_cast<ptrdiff_t>(y) * walk.s_stride;
        uint8_t *d = p->d_pixels + static_cast<ptrdiff_t>(y) * walk.d_stride;
        if (bits < 8) {
            // Sub-byte rows of one surface: go through a row buffer, since the
            // pixels of both rects may share bytes.
            uint8_t row[8192];
            // Includes the pixels ahead of the first one in its byte, so s_bit_x still applies
            // inside the buffer.
            const int n = RowBytes(p->src, p->d_width, p->s_bit_x);
            std::memcpy(row, s, static_cast<size_t>(n));
            CopyBits(row, p->s_bit_x, d, p->d_bit_x, p->d_width, bits);
        } else {
            // Row order cannot protect a sideways shift within one row, so the copy itself must
            // tolerate overlap.
            std::memmove(d, s, static_cast<size_t>(walk.bytes));
        }
    }
}

// Nearest-neighbour stretching between surfaces of the same depth, with 16.16
// fixed-point steps: no conversion, colour key or alpha.  Only whole-byte
// pixels (8 to 32 bits) are stretched.
#include <cstring>

#include "platform/video/pixel_access.h"
#include "platform/video/surface.h"
#include "qel_error.h"

namespace {

// Copies a row of src_w pixels into dst_w pixels, each destination pixel the
// source pixel its position falls on; the first is the first source pixel.
template <int Bpp>
void StretchRow(const uint8_t *src, int src_w, uint8_t *dst, int dst_w)
{
    const int step = static_cast<int>((static_cast<int64_t>(src_w) << 16) / dst_w);
    int pos = 0x10000;
    const uint8_t *current = src - Bpp;
    for (int i = 0; i < dst_w; ++i, dst += Bpp) {
        while (pos >= 0x10000) {
            current += Bpp;
            pos -= 0x10000;
        }
        if constexpr (Bpp == 3) {
            // Three-byte pixels as a 16-bit half and a byte.
            std::memcpy(dst, current, 2);
            dst[2] = current[2];
        } else {
            std::memcpy(dst, current, Bpp);
        }
        pos += step;
    }
}

void QEL_StretchRow8(const uint8_t *s, int sw, uint8_t *d, int dw) { StretchRow<1>(s, sw, d, dw); }
void QEL_StretchRow16(const uint8_t *s, int sw, uint8_t *d, int dw) { StretchRow<2>(s, sw, d, dw); }
void QEL_StretchRow24(const uint8_t *s, int sw, uint8_t *d, int dw) { StretchRow<3>(s, sw, d, dw); }
void QEL_StretchRow32(const uint8_t *s, int sw, uint8_t *d, int dw) { StretchRow<4>(s, sw, d, dw); }

bool Inside(const QEL_Rect &r, const QEL_Surface *s)
{
    return r.x >= 0 && r.y >= 0 && r.x + r.w <= s->w && r.y + r.h <= s->h;
}

} // namespace

extern "C" QEL_EXPORT int QEL_SoftStretch(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect)
{
    if (!src || !dst) {
        QEL_SetError("QEL_UpperBlit: passed a NULL surface");
        return -1;
    }
    if (src->format->BitsPerPixel != dst->format->BitsPerPixel) {
        QEL_SetError("Only works with same format surfaces");
        return -1;
    }
    // Sub-byte pixels would need bit addressing the row copiers do not do.
    if (dst->format->BitsPerPixel < 8) {
        QEL_SetError("Only works with same format surfaces");
        return -1;
    }
    QEL_Rect sr{0, 0, static_cast<uint16_t>(src->w), static_cast<uint16_t>(src->h)};
    if (srcrect) {
        if (!Inside(*srcrect, src)) {
            QEL_SetError("Invalid source blit rectangle");
            return -1;
        }
        sr = *srcrect;
    }
    QEL_Rect dr{0, 0, static_cast<uint16_t>(dst->w), static_cast<uint16_t>(dst->h)};
    if (dstrect) {
        if (!Inside(*dstrect, dst)) {
            QEL_SetError("Invalid destination blit rectangle");
            return -1;
        }
        dr = *dstrect;
    }
    // An empty destination has nothing to receive (and would divide by zero).
    if (dr.w == 0 || dr.h == 0) {
        QEL_SetError("Invalid destination blit rectangle");
        return -1;
    }
    if (sr.w == 0 || sr.h == 0) {
        QEL_SetError("Invalid source blit rectangle");
        return -1;
    }
    const bool lock_dst = QEL_SurfaceNeedsLock(dst);
    if (lock_dst && QEL_LockSurface(dst) < 0) {
        QEL_SetError("Unable to lock destination surface");
        return -1;
    }
    const bool lock_src = QEL_SurfaceNeedsLock(src);
    if (lock_src && QEL_LockSurface(src) < 0) {
        if (lock_dst)
            QEL_UnlockSurface(dst);
        QEL_SetError("Unable to lock source surface");
        return -1;
    }
    const int bpp = dst->format->BytesPerPixel;
    void (*row_copy)(const uint8_t *, int, uint8_t *, int) = bpp == 1   ? QEL_StretchRow8
                                                            : bpp == 2 ? QEL_StretchRow16
                                                            : bpp == 3 ? QEL_StretchRow24
                                                                       : QEL_StretchRow32;
    const int inc = static_cast<int>((static_cast<int64_t>(sr.h) << 16) / dr.h);
    int pos = 0x10000;
    int next_row = sr.y, row = sr.y;
    const auto *sp = static_cast<const uint8_t *>(src->pixels);
    auto *dp = static_cast<uint8_t *>(dst->pixels);
    for (int y = dr.y; y < dr.y + dr.h; ++y) {
        while (pos >= 0x10000) {
            row = next_row++;
            pos -= 0x10000;
        }
        row_copy(sp + static_cast<size_t>(row) * src->pitch + static_cast<size_t>(sr.x) * bpp, sr.w,
                 dp + static_cast<size_t>(y) * dst->pitch + static_cast<size_t>(dr.x) * bpp, dr.w);
        pos += inc;
    }
    if (lock_dst)
        QEL_UnlockSurface(dst);
    if (lock_src)
        QEL_UnlockSurface(src);
    return 0;
}

// The software overlay: one pixel buffer holding the planes, the colour and
// pixel tables built once for the display surface's format, and the three
// routes to the display: converted in place at one or two times the size, or
// converted into a surface of the overlay's size and stretched from there.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/video/yuv_overlay.h"
#include "qel_error.h"

// Creation allocates one zeroed pixel buffer and two lookup tables, fills the tables from the
// display's pixel format and picks a pair of converters by layout and pixel size. Each display
// call describes the planes in a job and runs one converter over the whole overlay, either
// straight into the display or into an intermediate surface that is then stretched. That surface
// is made on first need and kept until the overlay is freed. The display surface is borrowed: it
// is used at every display call and is not released here, so it has to outlive the overlay.
struct QEL_OverlayData {
    QEL_Surface *stretch;
    QEL_Surface *display;
    uint8_t *buffer;
    int32_t *colours;
    uint32_t *pixels;
    QEL_YuvConverter convert_1x;
    QEL_YuvConverter convert_2x;
    QEL_YuvPackRule rule;
    uint16_t pitches[3];
    uint8_t *planes[3];
};

namespace {

// The address of this table also serves as the mark of a software overlay: QEL_SoftOverlayDisplay
// compares against it before it reads hwdata.
QEL_OverlayOps kSoftOps = {QEL_LockSoftOverlay, QEL_UnlockSoftOverlay, QEL_DisplaySoftOverlay, QEL_FreeSoftOverlay};

bool Planar(uint32_t format) { return format == QEL_YV12_OVERLAY || format == QEL_IYUV_OVERLAY; }

bool Known(uint32_t format)
{
    switch (format) {
    case QEL_YV12_OVERLAY:
    case QEL_IYUV_OVERLAY:
    case QEL_YUY2_OVERLAY:
    case QEL_UYVY_OVERLAY:
    case QEL_YVYU_OVERLAY:
        return true;
    default:
        return false;
    }
}

// The converters for a layout kind and a display pixel size (2, 3 or 4).
void ChooseConverters(QEL_OverlayData *d, bool planar, int bpp)
{
    // The row is bpp - 2 and the column 0 for the same size, 1 for twice the size. Nothing is
    // checked here: creation has already refused pixel sizes outside 2 to 4, which would index
    // past the rows.
    static constexpr QEL_YuvConverter kPlanar[3][2] = {{QEL_YuvPlanarTo16, QEL_YuvPlanarTo16x2},
                                                       {QEL_YuvPlanarTo24, QEL_YuvPlanarTo24x2},
                                                       {QEL_YuvPlanarTo32, QEL_YuvPlanarTo32x2}};
    static constexpr QEL_YuvConverter kPacked[3][2] = {{QEL_YuvPackedTo16, QEL_YuvPackedTo16x2},
                                                       {QEL_YuvPackedTo24, QEL_YuvPackedTo24x2},
                                                       {QEL_YuvPackedTo32, QEL_YuvPackedTo32x2}};
    const auto &pair = planar ? kPlanar[bpp - 2] : kPacked[bpp - 2];
    d->convert_1x = pair[0];
    d->convert_2x = pair[1];
}

// Byte positions of Y0, U (Cb) and V (Cr) in a packed group.
struct PackedLayout {
    int y, cb, cr;
};

// For UYVY the bytes of a group are U Y0 V Y1, hence Y0 at 1, Cb at 0 and Cr at 2. The second Y
// lies two bytes after the first in all three layouts, so it needs no entry.
bool PackedPositions(uint32_t format, PackedLayout *p)
{
    switch (format) {
    case QEL_YUY2_OVERLAY: *p = {0, 1, 3}; return true;
    case QEL_UYVY_OVERLAY: *p = {1, 0, 2}; return true;
    case QEL_YVYU_OVERLAY: *p = {0, 3, 1}; return true;
    default: return false;
    }
}

bool MustLock(const QEL_Surface *s) { return QEL_MUSTLOCK(s); }

} // namespace

void QEL_FillYuvColourTable(int32_t *table)
{
    // The order of the factors is the block order of the table. The largest term is blue's: Cb 0
    // gives 1.7734 * -128, truncated to -226. Y plus a term therefore stays within the 256 spare
    // entries that the pixel table has on either side.
    static constexpr double kCoefficients[4] = {1.4013377926421404, -0.7136038186157518, -0.34441087613293053,
                                                1.7734138972809665};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            table[k * 256 + i] = static_cast<int32_t>(kCoefficients[k] * (i - 128));
}

void QEL_FillYuvPixelTable(uint32_t *table, const QEL_PixelFormat *format)
{
    const uint32_t masks[3] = {format->Rmask, format->Gmask, format->Bmask};
    // A 2-byte pixel is repeated in the upper half of its entry, so one 32-bit entry holds two
    // equal neighbours.
    const bool doubled = format->BytesPerPixel == 2;
    for (int k = 0; k < 3; ++k) {
        uint32_t *block = table + k * 768;
        const uint32_t mask = masks[k];
        const int bits = std::popcount(mask);
        const int shift = mask ? std::countr_zero(mask) : 0;
        for (int i = 0; i < 256; ++i) {
            uint32_t v = 0;
            // Narrow components drop their low bits, wide ones leave their new low bits zero. With
            // the green mask 0x07E0 (6 bits, shift 5), 255 becomes 63 << 5 = 0x07E0, and
            // 0x07E007E0 once doubled. An empty mask gives 0, and the test also keeps its shift
            // out of the calculation.
            if (mask)
                v = bits <= 8 ? (static_cast<uint32_t>(i) >> (8 - bits)) << shift
                              : static_cast<uint32_t>(i) << (shift + bits - 8);
            if (doubled)
                v |= v << 16;
            block[256 + i] = v;
        }
        // This has to follow the loop above, because it copies the finished entries 256 and 511
        // into the outer thirds.
        for (int i = 0; i < 256; ++i) {
            block[i] = block[256];
            block[512 + i] = block[511];
        }
    }
}

void QEL_MakeYuvPackRule(QEL_YuvPackRule *rule, const QEL_PixelFormat *format)
{
    const uint32_t masks[3] = {format->Rmask, format->Gmask, format->Bmask};
    const int bpp = format->BytesPerPixel;
    // Three-byte pixels are ruled out from the start. The loop below can only clear usable, so one
    // unsuitable mask is enough to send the converters back to the tables.
    rule->usable = bpp == 2 || bpp == 4;
    for (int k = 0; k < 3; ++k) {
        const uint32_t mask = masks[k];
        const int bits = std::popcount(mask), shift = mask ? std::countr_zero(mask) : 0;
        // A run of ones shifted down to bit 0 shares no bit with itself plus one: 0x3F & 0x40 is
        // 0, while a mask with a gap such as 5 & 6 leaves 4.
        const bool contiguous = mask == 0 || ((mask >> shift) & ((mask >> shift) + 1)) == 0;
        rule->loss[k] = 8 - bits;
        rule->shift[k] = shift;
        // A 2-byte pixel needs each component inside its low 16 bits; a 4-byte pixel needs 8 bits
        // starting on a byte boundary. Green in 0x07E0 passes with loss 2 and shift 5. A component
        // wider than 8 bits gets a negative loss, which must not be used; usable is 0 then.
        if (!contiguous || bits > 8)
            rule->usable = 0;
        else if (bpp == 2 && shift + bits > 16)
            rule->usable = 0;
        else if (bpp == 4 && mask && (bits != 8 || shift % 8))
            rule->usable = 0;
    }
}

QEL_Overlay *QEL_CreateSoftOverlay(QEL_VideoDevice *, int w, int h, uint32_t format, QEL_Surface *display)
{
    const int bpp = display->format->BytesPerPixel;
    if (bpp < 2 || bpp > 4) {
        QEL_SetError("Can't use YUV data on non 16/24/32 bit surfaces");
        return nullptr;
    }
    if (!Known(format)) {
        QEL_SetError("Unsupported YUV format");
        return nullptr;
    }
    // A packed row is 2 w bytes and its pitch has 16 bits.
    if (w <= 0 || h <= 0) {
        QEL_SetError("Invalid width or height");
        return nullptr;
    }
    // The widest overlay is 32767 pixels, with a pitch of 65534. The product is formed in 64 bits
    // so that a huge w can't overflow before the comparison.
    if (2 * static_cast<int64_t>(w) > 0xFFFF || h > 0xFFFF) {
        QEL_SetError("Width or height is too large");
        return nullptr;
    }
    auto *overlay = static_cast<QEL_Overlay *>(std::calloc(1, sizeof(QEL_Overlay)));
    if (!overlay) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    overlay->hwfuncs = &kSoftOps;
    overlay->format = format;
    overlay->w = w;
    overlay->h = h;

    // The zeroed record has a null stretch surface and null buffers, and it is attached to the
    // overlay before anything is checked, so the one cleanup below serves every partial failure.
    auto *d = static_cast<QEL_OverlayData *>(std::calloc(1, sizeof(QEL_OverlayData)));
    overlay->hwdata = d;
    // Two bytes per pixel is exactly what packed data needs. The planar layouts take at most one
    // and a half, so the same size covers them.
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
    if (d) {
        d->display = display;
        d->buffer = static_cast<uint8_t *>(std::calloc(bytes, 1));
        d->colours = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * QEL_YUV_COLOUR_ENTRIES));
        d->pixels = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * QEL_YUV_PIXEL_ENTRIES));
    }
    if (!d || !d->buffer || !d->colours || !d->pixels) {
        QEL_FreeYUVOverlay(overlay);
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    QEL_FillYuvColourTable(d->colours);
    QEL_FillYuvPixelTable(d->pixels, display->format);
    QEL_MakeYuvPackRule(&d->rule, display->format);
    ChooseConverters(d, Planar(format), bpp);

    // Both arrays live inside the private record, so these pointers are valid only until the
    // overlay is freed.
    overlay->pitches = d->pitches;
    overlay->pixels = d->planes;
    if (Planar(format)) {
        overlay->planes = 3;
        // A 6 x 4 overlay has pitches 6, 3 and 3, and planes at offsets 0, 24 and 30. Which
        // chrominance plane is Cr and which is Cb is settled only at display time.
        d->pitches[0] = static_cast<uint16_t>(w);
        d->pitches[1] = d->pitches[2] = static_cast<uint16_t>(w / 2);
        d->planes[0] = d->buffer;
        d->planes[1] = d->planes[0] + static_cast<size_t>(d->pitches[0]) * h;
        d->planes[2] = d->planes[1] + static_cast<size_t>(d->pitches[1]) * h / 2;
    } else {
        overlay->planes = 1;
        d->pitches[0] = static_cast<uint16_t>(2 * w);
        d->planes[0] = d->buffer;
    }
    return overlay;
}

QEL_Surface *QEL_SoftOverlayDisplay(const QEL_Overlay *overlay)
{
    return overlay->hwfuncs == &kSoftOps && overlay->hwdata ? overlay->hwdata->display : nullptr;
}

int QEL_LockSoftOverlay(QEL_VideoDevice *, QEL_Overlay *) { return 0; }

void QEL_UnlockSoftOverlay(QEL_VideoDevice *, QEL_Overlay *) {}

int QEL_DisplaySoftOverlay(QEL_VideoDevice *, QEL_Overlay *overlay, QEL_Rect *src, QEL_Rect *dst)
{
    QEL_OverlayData *d = overlay->hwdata;
    QEL_Surface *display = d->display;
    // The converters handle only the whole overlay, so a partial source takes the stretching route
    // even when the sizes match.
    const bool whole = src->x == 0 && src->y == 0 && src->w >= overlay->w && src->h >= overlay->h;
    const bool same = dst->w == src->w && dst->h == src->h;
    const bool twice = dst->w == 2 * src->w && dst->h == 2 * src->h;
    const bool stretch = !whole || !(same || twice);

    QEL_Surface *target = display;
    if (stretch) {
        // The surface has the display's depth and masks, so the same tables and converters serve
        // both targets. After a failure the pointer stays null and the next call tries again.
        if (!d->stretch) {
            const QEL_PixelFormat *f = display->format;
            d->stretch = QEL_CreateRGBSurface(0, overlay->w, overlay->h, f->BitsPerPixel, f->Rmask, f->Gmask,
                                              f->Bmask, 0);
            if (!d->stretch)
                return -1;
        }
        target = d->stretch;
    }

    QEL_YuvJob job{};
    job.colours = d->colours;
    job.pixels = d->pixels;
    job.rows = overlay->h;
    job.cols = overlay->w;
    job.rule = &d->rule;
    // YV12 stores Cr before Cb, IYUV the other way round; swapping the two pointers is the only
    // difference between them.
    if (overlay->format == QEL_YV12_OVERLAY || overlay->format == QEL_IYUV_OVERLAY) {
        const bool yv12 = overlay->format == QEL_YV12_OVERLAY;
        job.y = overlay->pixels[0];
        job.cr = overlay->pixels[yv12 ? 1 : 2];
        job.cb = overlay->pixels[yv12 ? 2 : 1];
        job.y_pitch = overlay->pitches[0];
        job.c_pitch = overlay->pitches[1];
    } else {
        PackedLayout p{};
        if (!PackedPositions(overlay->format, &p)) {
            QEL_SetError("Unsupported YUV format in blit");
            return -1;
        }
        job.y = overlay->pixels[0] + p.y;
        job.cb = overlay->pixels[0] + p.cb;
        job.cr = overlay->pixels[0] + p.cr;
        job.y_pitch = job.c_pitch = overlay->pitches[0];
    }

    // The pixel pointer is read after the lock, since locking a surface may be what makes it
    // valid.
    const bool lock = MustLock(target);
    if (lock && QEL_LockSurface(target) < 0)
        return -1;
    job.out = static_cast<uint8_t *>(target->pixels);
    // At x 10, y 2 with a pitch of 2560 and 4-byte pixels the output starts at byte 5160. Nothing
    // is clipped here, so dst has to lie within the display. The intermediate surface is filled
    // from its first pixel instead.
    if (!stretch)
        job.out += static_cast<size_t>(dst->y) * target->pitch + static_cast<size_t>(dst->x) * target->format->BytesPerPixel;
    job.out_pitch = target->pitch;
    if (!stretch && twice)
        d->convert_2x(job);
    else
        d->convert_1x(job);
    if (lock)
        QEL_UnlockSurface(target);

    // The stretch runs after the unlock, when the converted picture is complete; src selects the
    // part of it to show.
    if (stretch)
        QEL_SoftStretch(d->stretch, src, display, dst);
    QEL_UpdateRects(display, 1, dst);
    return 0;
}

// Clearing hwdata makes a second call return at once. The overlay structure itself is not freed
// here.
void QEL_FreeSoftOverlay(QEL_VideoDevice *, QEL_Overlay *overlay)
{
    QEL_OverlayData *d = overlay->hwdata;
    if (!d)
        return;
    QEL_FreeSurface(d->stretch);
    std::free(d->buffer);
    std::free(d->colours);
    std::free(d->pixels);
    std::free(d);
    overlay->hwdata = nullptr;
}

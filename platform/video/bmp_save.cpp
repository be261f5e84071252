// Writing a surface as an uncompressed BMP: 8-bit palettised surfaces as they
// are, everything else as 24-bit rows (converted first when the surface is not
// already 8-8-8 in three bytes).  Every write is checked: a stream that takes
// less than it is given makes the save fail.
#include <cstring>

#include "platform/video/blit_route.h"
#include "qel_error.h"
#include "qel_rwops.h"
#include "qel_video.h"

namespace {

bool Is24Rgb(const QEL_PixelFormat *f)
{
    return f->BitsPerPixel == 24 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 && f->Bmask == 0x000000FF;
}

// Each failed write or seek leaves its text; the save's result reads them.
struct Writer {
    QEL_RWops *dst;
    void Bytes(const void *p, int n)
    {
        if (n > 0 && dst->write(dst, p, 1, n) != n)
            QEL_Error(QEL_ERR_WRITE);
    }
    void U16(uint16_t v)
    {
        if (QEL_WriteLE16(dst, v) != 1)
            QEL_Error(QEL_ERR_WRITE);
    }
    void U32(uint32_t v)
    {
        if (QEL_WriteLE32(dst, v) != 1)
            QEL_Error(QEL_ERR_WRITE);
    }
    void Seek(int64_t pos)
    {
        if (pos > INT32_MAX || dst->seek(dst, static_cast<int>(pos), QEL_RW_SEEK_SET) < 0)
            QEL_Error(QEL_ERR_SEEK);
    }
    int64_t Tell() { return dst->seek(dst, 0, QEL_RW_SEEK_CUR); }
};

// A 24-bit copy of the surface's colours: colour key and alpha are not applied,
// so the file holds the pixels themselves.
QEL_Surface *ConvertTo24(QEL_Surface *s)
{
    QEL_Surface *out = QEL_CreateRGBSurface(0, s->w, s->h, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    if (!out)
        return nullptr;
    const uint32_t saved = s->flags & (QEL_SURFACE_COLORKEY | QEL_SURFACE_ALPHA);
    s->flags &= ~saved;
    QEL_Rect whole{0, 0, static_cast<uint16_t>(s->w), static_cast<uint16_t>(s->h)};
    QEL_Rect at = whole;
    const int rc = QEL_LowerBlit(s, &whole, out, &at);
    s->flags |= saved;
    QEL_InvalidateBlitRoute(s->map);
    if (rc < 0) {
        QEL_FreeSurface(out);
        QEL_SetError("Couldn't convert image to 24 bpp");
        return nullptr;
    }
    return out;
}

int Save(QEL_Surface *surface, QEL_RWops *dst)
{
    QEL_Surface *converted = nullptr;
    QEL_Surface *s = surface;
    if (surface->format->palette) {
        if (surface->format->BitsPerPixel != 8) {
            QEL_SetError("%d bpp BMP files not supported", surface->format->BitsPerPixel);
            return -1;
        }
    } else if (!Is24Rgb(surface->format)) {
        converted = ConvertTo24(surface);
        if (!converted)
            return -1;
        s = converted;
    }
    if (QEL_LockSurface(s) < 0) {
        QEL_FreeSurface(converted);
        return -1;
    }
    Writer out{dst};
    const int64_t start = out.Tell();
    QEL_ClearError();
    if (start < 0)
        QEL_Error(QEL_ERR_SEEK);

    const QEL_Palette *pal = s->format->palette;
    int ncolors = pal ? pal->ncolors : 0;
    if (ncolors > 256)
        ncolors = 256;
    if (ncolors < 0)
        ncolors = 0;
    out.Bytes("BM", 2);
    out.U32(0);
    out.U16(0);
    out.U16(0);
    out.U32(0);
    out.U32(40);
    out.U32(static_cast<uint32_t>(s->w));
    out.U32(static_cast<uint32_t>(s->h));
    out.U16(1);
    out.U16(s->format->BitsPerPixel);
    out.U32(0);
    out.U32(static_cast<uint32_t>(s->h) * s->pitch);
    out.U32(0);
    out.U32(0);
    out.U32(static_cast<uint32_t>(ncolors));
    out.U32(0);
    for (int i = 0; i < ncolors; ++i) {
        const QEL_Color c = pal->colors[i];
        const uint8_t entry[4] = {c.b, c.g, c.r, c.unused};
        out.Bytes(entry, 4);
    }

    const int64_t offset = out.Tell() - start;
    out.Seek(start + 10);
    out.U32(static_cast<uint32_t>(offset));
    out.Seek(start + offset);

    const int row_bytes = s->w * s->format->BytesPerPixel;
    const int pad = (4 - row_bytes % 4) % 4;
    static constexpr uint8_t zeros[3] = {0, 0, 0};
    for (int y = s->h - 1; y >= 0; --y) {
        const uint8_t *row = static_cast<const uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        if (row_bytes > 0 && dst->write(dst, row, 1, row_bytes) != row_bytes) {
            QEL_Error(QEL_ERR_WRITE);
            break;
        }
        out.Bytes(zeros, pad);
    }

    const int64_t size = out.Tell() - start;
    out.Seek(start + 2);
    out.U32(static_cast<uint32_t>(size));
    out.Seek(start + size);

    QEL_UnlockSurface(s);
    QEL_FreeSurface(converted);
    return QEL_GetError()[0] ? -1 : 0;
}

} // namespace

extern "C" QEL_EXPORT int QEL_SaveBMP_RW(QEL_Surface *surface, QEL_RWops *dst, int freedst)
{
    // Nothing can be written without a stream: that is a failure, not a save.
    if (!dst) {
        QEL_Error(QEL_ERR_WRITE);
        return -1;
    }
    int rc = -1;
    if (surface)
        rc = Save(surface, dst);
    else
        QEL_SetError("QEL_UpperBlit: passed a NULL surface");
    if (freedst)
        dst->close(dst);
    return rc;
}

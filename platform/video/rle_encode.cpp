// Run-length encoding of surfaces: the colour-key stream (pixels kept in the
// surface's own format) and the alpha stream (pixels already converted to the
// destination the route is bound to, split into opaque and translucent runs),
// and decoding back to plain pixels.  The stream lives in the route's choice.
// Alpha-encoded surfaces keep their pixel memory: the stream holds only the
// destination's precision, so rebuilding from it would lose colour and alpha.
#include <cstdlib>
#include <cstring>

#include "platform/video/blend.h"
#include "platform/video/blit_route.h"
#include "platform/video/rle.h"
#include "platform/video/rle_stream.h"
#include "platform/video/surface.h"
#include "qel_error.h"

namespace {

using namespace qel::px;
using namespace qel::rle;

// Appends to a buffer sized for the worst case; refuses to run past it.
class StreamWriter {
public:
    // The buffer is borrowed: the encoders free it on failure or pass it to StoreStream.
    StreamWriter(uint8_t *buf, size_t cap) : buf_(buf), cap_(cap) {}
    void Count(unsigned v, int bytes)
    {
        if (!Room(static_cast<size_t>(bytes)))
            return;
        // Low byte first. A one-byte count keeps only the low 8 bits, so callers split longer runs
        // beforehand.
        buf_[pos_++] = static_cast<uint8_t>(v);
        if (bytes == 2)
            buf_[pos_++] = static_cast<uint8_t>(v >> 8);
    }
    void Bytes(const void *src, size_t n)
    {
        if (!Room(n))
            return;
        std::memcpy(buf_ + pos_, src, n);
        pos_ += n;
    }
    void Align4()
    {
        // Pads with zeros to a multiple of 4 from the start of the stream. After an overflow Room
        // returns false, which also ends this loop.
        while (pos_ % 4 && Room(1))
            buf_[pos_++] = 0;
    }
    size_t pos() const { return pos_; }
    // Drops what was written after pos, used to cut blank rows at the bottom. It does not clear an
    // earlier overflow.
    void Rewind(size_t pos) { pos_ = pos; }
    bool ok() const { return ok_; }

private:
    bool Room(size_t n)
    {
        // The failure is sticky: after one refused write, smaller ones are refused too, so a
        // stream cannot continue past a gap. Callers need to test ok() only once, at the end.
        if (cap_ - pos_ < n)
            ok_ = false;
        return ok_;
    }
    uint8_t *buf_;
    size_t cap_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Writes one row (or row part) as segments: skip count, run count, then the
// run's elements.  Skips beyond max become (max, 0) segments, runs beyond it
// continue as (0, n); no segment has both counts 0.  Returns whether any pixel
// of the row was a run.
template <typename IsRun, typename Emit>
bool WriteSegments(StreamWriter &out, int w, int count_bytes, int max, IsRun is_run, Emit emit)
{
    bool any = false;
    int x = 0;
    while (x < w) {
        const int skip_start = x;
        while (x < w && !is_run(x))
            ++x;
        int skip = x - skip_start;
        int run_start = x;
        while (x < w && is_run(x))
            ++x;
        int run = x - run_start;
        any |= run > 0;
        // With max 255, a skip of 600 before a run of 10 is written as (255, 0), (255, 0), (90,
        // 10).
        while (skip > max) {
            out.Count(static_cast<unsigned>(max), count_bytes);
            out.Count(0, count_bytes);
            skip -= max;
        }
        // The first piece of the run shares its segment with the remaining skip. With max 255,
        // skip 5 and run 300 become (5, 255) and (0, 45). A row that ends in skipped pixels gets a
        // last segment with run 0, so the counts of a row add up to w.
        int n = run < max ? run : max;
        out.Count(static_cast<unsigned>(skip), count_bytes);
        out.Count(static_cast<unsigned>(n), count_bytes);
        emit(run_start, n);
        run_start += n;
        run -= n;
        while (run > 0) {
            n = run < max ? run : max;
            out.Count(0, count_bytes);
            out.Count(static_cast<unsigned>(n), count_bytes);
            emit(run_start, n);
            run_start += n;
            run -= n;
        }
    }
    return any;
}

// Shrinks the finished stream and hands it to the route.
void StoreStream(QEL_Surface *s, uint8_t *buf, size_t used, bool alpha_stream)
{
    // A size of 0 is avoided because realloc may then free the block. If shrinking fails, the
    // original buffer is still valid and is kept.
    void *shrunk = std::realloc(buf, used ? used : 1);
    QEL_BlitChoice *choice = s->map->choice;
    // The route takes ownership here and the old pointer is overwritten, so an earlier stream must
    // have been released already, as QEL_RleEncodeSurface does by decoding first.
    choice->aux_data = shrunk ? shrunk : buf;
    choice->alpha_stream = alpha_stream;
}

uint8_t *AllocStream(uint64_t worst)
{
    // Checked in 64 bits before the cast, which could otherwise cut the size down where size_t is
    // 32 bits.
    if (worst > SIZE_MAX / 2)
        return nullptr;
    return static_cast<uint8_t *>(std::malloc(static_cast<size_t>(worst)));
}

template <int Bpp>
uint32_t QEL_ReadPixel(const uint8_t *row, int x)
{
    return Read<Bpp>(row + static_cast<size_t>(x) * Bpp);
}

template <int Bpp>
int EncodeColorKeyRows(QEL_Surface *s, StreamWriter &out)
{
    const QEL_PixelFormat *f = s->format;
    // Alpha bits are left out on both sides of the comparison, so a pixel with the key's colour is
    // transparent whatever its alpha.
    const uint32_t not_alpha = ~f->Amask;
    const uint32_t key = f->colorkey & not_alpha;
    const int cb = KeyCountBytes(Bpp), max = KeyCountMax(Bpp);
    // Stays 0 when nothing is visible, which leaves a stream made of the end mark alone.
    size_t last_visible = 0;
    for (int y = 0; y < s->h; ++y) {
        const uint8_t *row = static_cast<const uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        const bool visible = WriteSegments(
            out, s->w, cb, max, [&](int x) { return (QEL_ReadPixel<Bpp>(row, x) & not_alpha) != key; },
            [&](int x, int n) { out.Bytes(row + static_cast<size_t>(x) * Bpp, static_cast<size_t>(n) * Bpp); });
        if (visible)
            last_visible = out.pos();
    }
    // Blank rows below the last visible one are cut and replaced by two zero counts. Blank rows
    // above it stay, since the reader finds its row by counting them.
    out.Rewind(last_visible);
    out.Count(0, cb);
    out.Count(0, cb);
    return out.ok() ? 0 : -1;
}

} // namespace

int QEL_RleEncodeColorKey(QEL_Surface *s)
{
    const int bpp = s->format->BytesPerPixel;
    const uint64_t w = static_cast<uint64_t>(s->w), h = static_cast<uint64_t>(s->h);
    uint64_t worst;
    // For one-byte pixels the costliest row alternates visible and transparent: a visible pixel
    // then takes a skip, a run and itself, 3 bytes, in up to w / 2 + 1 segments. Ten pixels are
    // given 18 bytes a row. The final 2 is for the end mark.
    if (bpp == 1)
        worst = h * 3 * (w / 2 + 1) + 2;
    else if (bpp <= 3)
        worst = (2 * (w / 255) + bpp * w + 2) * h + 2;
    else
        worst = (4 * (w / 65535) + 4 * w + 4) * h + 4;
    uint8_t *buf = AllocStream(worst);
    if (!buf) {
        QEL_Error(QEL_ERR_NOMEM);
        return -1;
    }
    StreamWriter out(buf, static_cast<size_t>(worst));
    int rc = -1;
    switch (bpp) {
    case 1: rc = EncodeColorKeyRows<1>(s, out); break;
    case 2: rc = EncodeColorKeyRows<2>(s, out); break;
    case 3: rc = EncodeColorKeyRows<3>(s, out); break;
    case 4: rc = EncodeColorKeyRows<4>(s, out); break;
    default: break;
    }
    // On failure the pixels have not been touched and the route has not been changed, so the
    // surface stays usable as it was.
    if (rc < 0) {
        std::free(buf);
        return -1;
    }
    // Done only after encoding succeeded, because from here the stream is the only copy of the
    // picture. Pixels belonging to the caller or to display memory are not ours to free and stay.
    if (!(s->flags & (QEL_SURFACE_USER_PIXELS | QEL_SURFACE_HW))) {
        std::free(s->pixels);
        s->pixels = nullptr;
    }
    StoreStream(s, buf, out.pos(), false);
    return 0;
}

namespace {

// The three destination layouts an alpha stream can be made for; QEL_RleEncodeAlpha refuses the
// rest.
enum class Target { argb32, rgb565, rgb555 };

// Source component (pixel & mask) >> shift, placed as in the target.
inline uint32_t Convert(uint32_t pixel, const QEL_PixelFormat *sf, const QEL_PixelFormat *df)
{
    // No source loss is applied, so the values are taken as 8-bit components. For a 5-6-5 target,
    // red 200 becomes 200 >> 3 = 25 and is then moved to the target's red position.
    const uint32_t r = (pixel & sf->Rmask) >> sf->Rshift;
    const uint32_t g = (pixel & sf->Gmask) >> sf->Gshift;
    const uint32_t b = (pixel & sf->Bmask) >> sf->Bshift;
    return ((r >> df->Rloss) << df->Rshift) | ((g >> df->Gloss) << df->Gshift) | ((b >> df->Bloss) << df->Bshift);
}

uint32_t QEL_RlePackOpaque16(uint32_t pixel, const QEL_PixelFormat *sf, const QEL_PixelFormat *df)
{
    return Convert(pixel, sf, df);
}

uint32_t QEL_RlePack32(uint32_t pixel, uint32_t alpha, const QEL_PixelFormat *sf, const QEL_PixelFormat *df)
{
    // Alpha goes into the top byte whatever alpha mask the destination has, since the drawing code
    // reads it from there. The colour masks of this layout fill the lower 24 bits, so the two do
    // not collide.
    return Convert(pixel, sf, df) | (alpha << 24);
}

template <Target T>
uint32_t QEL_RlePackTranslucent16(uint32_t pixel, uint32_t alpha, const QEL_PixelFormat *sf,
                                  const QEL_PixelFormat *df)
{
    // Spreading the 16-bit colour over 32 bits leaves a gap in which a 5-bit alpha fits at bits 5
    // to 9. Alpha 200 is stored as 25 << 5 = 800, and DrawAlphaStream shifts it back to 25.
    const uint32_t spread = Spread(Convert(pixel, sf, df), T == Target::rgb565 ? kSpread565 : kSpread555);
    return spread | ((alpha >> 3) << 5);
}

template <Target T>
int EncodeAlphaRows(QEL_Surface *s, const QEL_PixelFormat *df, StreamWriter &out)
{
    const QEL_PixelFormat *sf = s->format;
    const int dbpp = T == Target::argb32 ? 4 : 2;
    const int ocb = OpaqueCountBytes(dbpp);
    // The header records the format the pixels are converted to. QEL_RleAlphaBlit reads it back to
    // decide how to parse the rest.
    TargetFormat head{};
    head.BytesPerPixel = df->BytesPerPixel;
    head.Rloss = df->Rloss, head.Gloss = df->Gloss, head.Bloss = df->Bloss;
    head.Rshift = df->Rshift, head.Gshift = df->Gshift, head.Bshift = df->Bshift, head.Ashift = df->Ashift;
    head.Rmask = df->Rmask, head.Gmask = df->Gmask, head.Bmask = df->Bmask, head.Amask = df->Amask;
    out.Bytes(&head, sizeof head);

    // Taken after the header, so a fully transparent surface still keeps its header when the rows
    // are cut below.
    size_t last_used = out.pos();
    for (int y = 0; y < s->h; ++y) {
        const uint8_t *row = static_cast<const uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        // Reads 4 bytes per pixel, which holds because QEL_RleEncodeAlpha accepts only 32-bit
        // sources.
        const auto pixel = [row](int x) { return Read<4>(row + 4 * static_cast<size_t>(x)); };
        const auto alpha = [&](int x) { return (pixel(x) & sf->Amask) >> sf->Ashift; };
        const bool opaque = WriteSegments(
            out, s->w, ocb, kOpaqueMax, [&](int x) { return alpha(x) == 255; },
            [&](int x, int n) {
                for (int i = x; i < x + n; ++i) {
                    if constexpr (T == Target::argb32) {
                        const uint32_t v = QEL_RlePack32(pixel(i), 255, sf, df);
                        out.Bytes(&v, 4);
                    } else {
                        const uint16_t v = static_cast<uint16_t>(QEL_RlePackOpaque16(pixel(i), sf, df));
                        out.Bytes(&v, 2);
                    }
                }
            });
        // Opaque 2-byte pixels can leave the position off a multiple of 4, so the translucent part
        // starts on the next one. AlignStream makes the same step when reading.
        if (dbpp == 2)
            out.Align4();
        const bool translucent = WriteSegments(
            out, s->w, 2, kTranslucentMax,
            [&](int x) {
                const uint32_t a = alpha(x);
                return a > 0 && a < 255;
            },
            [&](int x, int n) {
                for (int i = x; i < x + n; ++i) {
                    uint32_t v;
                    if constexpr (T == Target::argb32)
                        v = QEL_RlePack32(pixel(i), alpha(i), sf, df);
                    else
                        v = QEL_RlePackTranslucent16<T>(pixel(i), alpha(i), sf, df);
                    out.Bytes(&v, 4);
                }
            });
        if (opaque || translucent)
            last_used = out.pos();
    }
    out.Rewind(last_used);
    // The end mark uses the opaque count size because the reader looks for it where the next row's
    // opaque part would start.
    out.Count(0, ocb);
    out.Count(0, ocb);
    return out.ok() ? 0 : -1;
}

} // namespace

int QEL_RleEncodeAlpha(QEL_Surface *s)
{
    const QEL_Surface *dst = s->map->dst;
    // The stream is made for one particular destination, so without a bound one there is no format
    // to convert to.
    if (!dst || s->format->BitsPerPixel != 32)
        return -1;
    const QEL_PixelFormat *df = dst->format;
    const uint32_t rgb = df->Rmask | df->Gmask | df->Bmask;
    const auto has_mask = [df](uint32_t m) { return df->Rmask == m || df->Gmask == m || df->Bmask == m; };
    Target target;
    if (df->BytesPerPixel == 4 && rgb == 0x00FFFFFF)
        target = Target::argb32;
    else if (df->BytesPerPixel == 2 && rgb == 0xFFFF && has_mask(0x07E0))
        target = Target::rgb565;
    else if (df->BytesPerPixel == 2 && rgb == 0x7FFF && has_mask(0x03E0))
        target = Target::rgb555;
    else
        return -1;

    const uint64_t w = static_cast<uint64_t>(s->w), h = static_cast<uint64_t>(s->h);
    // Worst case per row, with room for counts around single-pixel runs, plus the end mark. Beyond
    // the header, 10 by 2 pixels get 8 * 11 * 2 + 4 = 180 bytes for a 32-bit target and (66 + 2) *
    // 2 + 2 = 138 for a 16-bit one.
    const uint64_t worst = kHeaderSize + (target == Target::argb32 ? 8 * (w + 1) * h + 4 : ((w + 1) * 6 + 2) * h + 2);
    uint8_t *buf = AllocStream(worst);
    if (!buf) {
        QEL_Error(QEL_ERR_NOMEM);
        return -1;
    }
    StreamWriter out(buf, static_cast<size_t>(worst));
    int rc;
    switch (target) {
    case Target::argb32: rc = EncodeAlphaRows<Target::argb32>(s, df, out); break;
    case Target::rgb565: rc = EncodeAlphaRows<Target::rgb565>(s, df, out); break;
    default: rc = EncodeAlphaRows<Target::rgb555>(s, df, out); break;
    }
    if (rc < 0) {
        std::free(buf);
        return -1;
    }
    StoreStream(s, buf, out.pos(), true);
    return 0;
}

int QEL_RleEncodeSurface(QEL_Surface *s)
{
    // An encoded surface is decoded first, which brings back its pixels and frees the old stream.
    // If that fails, the old stream stays in use.
    if ((s->flags & QEL_SURFACE_RLE) && QEL_RleDecodeSurface(s, 1) < 0)
        return -1;
    // Below 8 bits several pixels share a byte, which the row readers do not handle, and without a
    // map there is no route to hold the stream.
    if (s->format->BitsPerPixel < 8 || !s->map)
        return -1;
    const bool lock = QEL_SurfaceNeedsLock(s);
    if (lock && QEL_LockSurface(s) < 0)
        return -1;
    int rc = -1;
    // A surface that has an area but no pixels cannot be encoded. Otherwise the colour key comes
    // before per-pixel alpha, so a surface with both gets a colour-key stream.
    if (!s->pixels && s->w && s->h)
        rc = -1;
    else if (s->flags & QEL_SURFACE_COLORKEY)
        rc = QEL_RleEncodeColorKey(s);
    else if ((s->flags & QEL_SURFACE_ALPHA) && s->format->Amask)
        rc = QEL_RleEncodeAlpha(s);
    if (lock)
        QEL_UnlockSurface(s);
    // Set only once a stream is stored, because the blits and the decoder go by this flag.
    if (rc == 0)
        s->flags |= QEL_SURFACE_RLE;
    return rc;
}

namespace {

template <int Bpp>
void FillWhole(QEL_Surface *s, uint32_t value)
{
    // Writes w pixels a row and leaves the padding up to the pitch untouched.
    for (int y = 0; y < s->h; ++y) {
        uint8_t *row = static_cast<uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        for (int x = 0; x < s->w; ++x)
            Write<Bpp>(row + static_cast<size_t>(x) * Bpp, value);
    }
}

} // namespace

int QEL_RleDecodeSurface(QEL_Surface *s, int rebuild)
{
    if (!(s->flags & QEL_SURFACE_RLE))
        return 0;
    s->flags &= ~QEL_SURFACE_RLE;
    QEL_BlitChoice *choice = s->map->choice;
    void *stream = choice->aux_data;
    // Pixels still held (the caller's, display memory, a surface locked while
    // encoded, or an alpha-encoded one) need no rebuild.
    if (rebuild && !s->pixels && stream && !choice->alpha_stream && s->w && s->h) {
        // Uses the surface's existing pitch, so the rebuilt rows have the same layout as before
        // encoding.
        s->pixels = std::malloc(static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h));
        if (!s->pixels) {
            // Puts the flag back so that the stream, still held by the route, goes on being used.
            s->flags |= QEL_SURFACE_RLE;
            QEL_Error(QEL_ERR_NOMEM);
            return -1;
        }
        // The stream holds no transparent pixels, so the surface is first filled with the key and
        // the visible runs are drawn over it. Transparent pixels therefore come back as the exact
        // key value, even if their alpha bits differed before.
        const uint32_t key = s->format->colorkey;
        switch (s->format->BytesPerPixel) {
        case 1: FillWhole<1>(s, key); break;
        case 2: FillWhole<2>(s, key); break;
        case 3: FillWhole<3>(s, key); break;
        default: FillWhole<4>(s, key); break;
        }
        const QEL_Rect full{0, 0, static_cast<uint16_t>(s->w), static_cast<uint16_t>(s->h)};
        // The surface is both source and target. Alpha 255 copies the stored bytes, so visible
        // pixels return unchanged.
        QEL_RleDrawKeyStream(s, stream, &full, s, &full, 255);
    }
    // Freed last, since the rebuild draws from it. Without rebuild, a surface whose pixels were
    // freed by encoding is left with none.
    std::free(stream);
    choice->aux_data = nullptr;
    choice->alpha_stream = false;
    return 0;
}

// Inner blit routines that blend packed-pixel sources (2 to 4 bytes) into a
// destination with the per-surface alpha or the alpha of each source pixel:
// generic routines over any pair of layouts, routines into palettised
// destinations through the 3-3-2 grid, and special cases for 5-6-5, 5-5-5 and
// 8-8-8 layouts with their own exact roundings.
#include <emmintrin.h>

#include "platform/core/cpu_features.h"
#include "platform/video/blend.h"
#include "platform/video/pixel_format.h"

namespace {

using namespace qel::px;

// Generic blends, one template per kind over the two pixel sizes.
enum class Kind { surface, surface_key, pixel };

// One template yields three routines that differ in where the alpha comes from and which pixels
// are skipped. The two surface kinds use one alpha for the whole blit and leave the destination
// opaque. The pixel kind reads an alpha from each source pixel and keeps the destination's own
// alpha bits.
template <Kind K>
void BlitNtoNAlpha(QEL_BlitParams *p)
{
    const QEL_PixelFormat *sf = p->src, *df = p->dst;
    const int A = sf->alpha;
    if (K != Kind::pixel && A == 0)
        return;
    const uint32_t key = sf->colorkey;
    // The surface kinds store these bits for each pixel they blend: full alpha where the
    // destination has an alpha mask, and zero where it has none.
    const uint32_t full_alpha = df->Amask ? PackAlpha(255, df) : 0;
    DispatchSizes(sf->BytesPerPixel, df->BytesPerPixel, [&]<int S, int D>() {
        if constexpr (D >= 2) {
            ForEachPixel<S, D>(p, [&](const uint8_t *s, uint8_t *d) {
                const uint32_t sp = Read<S>(s);
                // The whole pixel is compared with the key, with no alpha bits masked off, because
                // QEL_ChooseAlphaBlit picks the keyed kinds only for sources without an alpha
                // mask.
                if constexpr (K == Kind::surface_key) {
                    if (sp == key)
                        return;
                }
                const uint32_t dp = Read<D>(d);
                int a = A;
                uint32_t alpha_bits = full_alpha;
                if constexpr (K == Kind::pixel) {
                    // The source pixel's own alpha replaces the surface alpha here. A value of 0
                    // leaves the destination pixel unwritten, and a blended pixel takes over the
                    // alpha bits just read from the destination.
                    a = static_cast<int>(PixelAlpha(sp, sf));
                    if (a == 0)
                        return;
                    alpha_bits = dp & df->Amask;
                }
                Store<D>(d, Blend(Unpack(sp, sf), Unpack(dp, df), a), alpha_bits, df);
            });
        }
    });
}

constexpr QEL_BlitRoutine QEL_BlitNtoNSurfaceAlpha = BlitNtoNAlpha<Kind::surface>;
constexpr QEL_BlitRoutine QEL_BlitNtoNSurfaceAlphaKey = BlitNtoNAlpha<Kind::surface_key>;
constexpr QEL_BlitRoutine QEL_BlitNtoNPixelAlpha = BlitNtoNAlpha<Kind::pixel>;

// Into palettised destinations: blend with the destination palette's colour,
// take the 3-3-2 value and map it through the route's table.  Every covered
// pixel is rewritten, so alpha 0 re-quantises the destination.
template <Kind K>
void BlitNto1Alpha(QEL_BlitParams *p)
{
    const QEL_PixelFormat *sf = p->src;
    const QEL_Palette *dpal = p->dst->palette;
    const uint8_t *table = p->table;
    const uint32_t key = sf->colorkey;
    // The destination size is fixed at one byte, so only the source size selects a routine;
    // one-byte sources get no code.
    DispatchSizes(sf->BytesPerPixel, 1, [&]<int S, int D>() {
        if constexpr (S >= 2) {
            ForEachPixel<S, 1>(p, [&](const uint8_t *s, uint8_t *d) {
                const uint32_t sp = Read<S>(s);
                if constexpr (K == Kind::surface_key) {
                    if (sp == key)
                        return;
                }
                const int a = K == Kind::pixel ? static_cast<int>(PixelAlpha(sp, sf)) : sf->alpha;
                // The stored byte is only a palette index, so the blend needs the colour behind
                // it. The blended colour is then cut to 3-3-2, and the table, when there is one,
                // turns that into the byte to store.
                const QEL_Color dc = QEL_PaletteColor(dpal, *d);
                const uint8_t v = To332(Blend(Unpack(sp, sf), Rgb{dc.r, dc.g, dc.b}, a));
                *d = table ? table[v] : v;
            });
        }
    });
}

constexpr QEL_BlitRoutine QEL_BlitNto1SurfaceAlpha = BlitNto1Alpha<Kind::surface>;
constexpr QEL_BlitRoutine QEL_BlitNto1SurfaceAlphaKey = BlitNto1Alpha<Kind::surface_key>;
constexpr QEL_BlitRoutine QEL_BlitNto1PixelAlpha = BlitNto1Alpha<Kind::pixel>;

// Averaging halves both pixels with the low bit of each component cleared, so no bit slips into
// the component below, and adds back the low bits that both pixels share. For 5-6-5, 0xFFFF over 0
// gives 0xF7DE >> 1 = 0x7BEF, which is red 15, green 31, blue 15.
void QEL_Blit16to16SurfaceAlpha128(QEL_BlitParams *p, uint16_t half)
{
    ForEachPixel<2, 2>(p, [half](const uint8_t *s, uint8_t *d) { Write<2>(d, Average16(Read<2>(s), Read<2>(d), half)); });
}

// SpreadMask and HalfMask must describe the same layout, since one serves the general blend and
// the other the average. Alpha 128 would give a5 = 16 and the same floored values, so the average
// is only a shorter way to them.
template <uint32_t SpreadMask, uint16_t HalfMask>
void Blit16SurfaceAlpha(QEL_BlitParams *p)
{
    if (p->src->alpha == 128) {
        QEL_Blit16to16SurfaceAlpha128(p, HalfMask);
        return;
    }
    // Only the top five bits of the alpha count. Alphas 0 to 7 give 0 and leave the colours as
    // they were, while 255 gives 31, a weight of 31/32, so a source component of 31 over 0 becomes
    // 30.
    const uint32_t a5 = p->src->alpha >> 3;
    ForEachPixel<2, 2>(p, [a5](const uint8_t *s, uint8_t *d) {
        Write<2>(d, BlendSpread(Spread(Read<2>(s), SpreadMask), Read<2>(d), a5, SpreadMask));
    });
}

constexpr QEL_BlitRoutine QEL_Blit565to565SurfaceAlpha = Blit16SurfaceAlpha<kSpread565, kHalf565>;
constexpr QEL_BlitRoutine QEL_Blit555to555SurfaceAlpha = Blit16SurfaceAlpha<kSpread555, kHalf555>;


// Whether a blit within one surface reads pixels that it has written: then
// the rows go one pixel at a time, so that each pixel sees what the scalar
// walk would.
bool RowsOverlap(const QEL_BlitParams *p)
{
    // Both spans assume four bytes per pixel and run from the first pixel through the skip after
    // the last row. With w = 10, a skip of 8 and two rows, a span is 2 * 48 = 96 bytes. Two
    // rectangles side by side in one surface therefore also count as overlapping, which costs
    // speed but does not change the result.
    const uint8_t *s = p->s_pixels, *d = p->d_pixels;
    const int w = p->d_width;
    const int64_t s_span = static_cast<int64_t>(p->d_height) * (4 * w + p->s_skip);
    const int64_t d_span = static_cast<int64_t>(p->d_height) * (4 * w + p->d_skip);
    return s < d + d_span && d < s + s_span;
}

// Rows of 8-8-8 pixels blended at one alpha, the top byte set: the wide
// kernels where they may run, then pixel by pixel with `blend`.
template <typename Blend>
void BlendRows888(QEL_BlitParams *p, int a, Blend blend)
{
    const uint8_t *s = p->s_pixels;
    uint8_t *d = p->d_pixels;
    const size_t w = static_cast<size_t>(p->d_width);
    // The wide kernels load several destination and source pixels before storing any, so with
    // overlapping memory they could miss a value that the pixel-by-pixel walk has just written.
    const bool wide = !RowsOverlap(p);
    const bool avx2 = wide && qel::HasAvx2();
    for (int y = 0; y < p->d_height; ++y) {
        size_t x = 0;
        if (wide) {
            // Each stage continues at the pixel where the one before stopped, so x must be passed
            // on. For w = 15 with AVX2 the first kernel does 8 pixels, the SSE2 kernel goes on to
            // 12 and the plain loop does the last 3.
            x = avx2 ? SurfaceAlpha888RowAvx2(s, d, w, a) : 0;
            x = SurfaceAlpha888RowSse2(s, d, w, a, x);
        }
        for (; x < w; ++x)
            Write<4>(d + 4 * x, blend(Read<4>(s + 4 * x), Read<4>(d + 4 * x)) | 0xFF000000u);
        // x indexes from the start of the row and the pointers have not moved, so the full row
        // width is added before the skip.
        s += 4 * w;
        d += 4 * w;
        s += p->s_skip;
        d += p->d_skip;
    }
}

// Passing 128 sends the wide kernels down their averaging branch, and Average888 finishes the row
// with the same rounding. 255 over 0 must give 127 from either, or the row's last pixels would
// differ from the rest.
void QEL_BlitRGBtoRGBSurfaceAlpha128(QEL_BlitParams *p)
{
    BlendRows888(p, 128, [](uint32_t s, uint32_t d) { return Average888(s, d); });
}

void QEL_BlitRGBtoRGBSurfaceAlpha(QEL_BlitParams *p)
{
    // There is no early return for alpha 0: the colours stay, but the top byte of each pixel is
    // still set to 0xFF. At 255 the destination keeps a weight of 1/256, so 255 over 0 gives 65025
    // >> 8 = 254.
    const int a = p->src->alpha;
    if (a == 128) {
        QEL_BlitRGBtoRGBSurfaceAlpha128(p);
        return;
    }
    BlendRows888(p, a, [a](uint32_t s, uint32_t d) { return BlendFloor888(s, d, a); });
}

namespace {

// One 8-8-8-8 pixel with its alpha on top over one of the same layout: alpha 0
// keeps the destination, 255 takes the source, others blend; the
// destination's top byte stays.
inline uint32_t PixelAlpha888(uint32_t sp, uint32_t dp)
{
    const int a = static_cast<int>(sp >> 24);
    uint32_t rgb = BlendFloor888(sp, dp, a);
    // The blend alone never quite reaches the source at alpha 255: 255 over 0 would come out as
    // 254. This choice makes an opaque pixel an exact copy of the source colours.
    rgb = a == 255 ? (sp & 0x00FFFFFFu) : rgb;
    rgb = a == 0 ? (dp & 0x00FFFFFFu) : rgb;
    return rgb | (dp & 0xFF000000u);
}

// The same for four pixels at once.  d + floor(a (s - d) / 256) equals
// (a s + (256 - a) d) >> 8, whose sum never exceeds 255 * 256, so it is exact
// in unsigned 16-bit lanes.
inline __m128i PixelAlpha888x4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i alpha = _mm_srli_epi32(s, 24);
    // Each pixel's alpha in the four 16-bit lanes of that pixel.
    const __m128i a32 = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    // Each pixel's alpha fills four neighbouring 16-bit lanes, pixels 0 and 1 in a_lo and 2 and 3
    // in a_hi. That is the order in which the byte unpacks below lay out the colours, so each
    // component meets its own pixel's alpha.
    const __m128i a_lo = _mm_unpacklo_epi32(a32, a32);
    const __m128i a_hi = _mm_unpackhi_epi32(a32, a32);
    const auto blend = [&](__m128i s16, __m128i d16, __m128i a16) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s16, a16), _mm_mullo_epi16(d16, _mm_sub_epi16(c256, a16)));
        return _mm_srli_epi16(sum, 8);
    };
    const __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), a_lo);
    const __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), a_hi);
    // After the shift each lane is at most 255, so the saturating pack changes no value and puts
    // the four pixels back in their order.
    __m128i rgb = _mm_packus_epi16(lo, hi);
    // These compares give all-ones or all-zero masks per pixel, which stand in for the two choices
    // on alpha 255 and 0 in PixelAlpha888.
    const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(255));
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    rgb = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, rgb));
    rgb = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, rgb));
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // The selections above work on whole pixels, top byte included, so the destination's top byte
    // is put back last.
    return _mm_or_si128(_mm_andnot_si128(top, rgb), _mm_and_si128(top, d));
}

} // namespace

void QEL_BlitRGBtoRGBPixelAlpha(QEL_BlitParams *p)
{
    const uint8_t *s = p->s_pixels;
    uint8_t *d = p->d_pixels;
    const int w = p->d_width;
    // A vector width of 0 on overlap turns off both the AVX2 call and the four-pixel loop, leaving
    // the entire row to the single-pixel loop.
    const int vector_w = RowsOverlap(p) ? 0 : w;
    const bool avx2 = vector_w > 0 && qel::HasAvx2();
    for (int y = 0; y < p->d_height; ++y) {
        int x = avx2 ? static_cast<int>(PixelAlpha888RowAvx2(s, d, static_cast<size_t>(w))) : 0;
        // Unlike in BlendRows888, the pointers move along with x, so at the end of a row only the
        // skip is left to add.
        s += 4 * x;
        d += 4 * x;
        for (; x + 4 <= vector_w; x += 4, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), PixelAlpha888x4(sv, dv));
        }
        for (; x < w; ++x, s += 4, d += 4)
            Write<4>(d, PixelAlpha888(Read<4>(s), Read<4>(d)));
        s += p->s_skip;
        d += p->d_skip;
    }
}

// 8-8-8-8 with alpha on top into 5-6-5 or 5-5-5 of the same component order.
template <bool Is565>
void BlitARGBto16PixelAlpha(QEL_BlitParams *p)
{
    ForEachPixel<4, 2>(p, [](const uint8_t *s, uint8_t *d) {
        const uint32_t sp = Read<4>(s);
        // The alpha is cut to five bits before it is tested. Alphas 0 to 7 leave the destination
        // alone, 248 to 255 copy the source colours, and those between blend with weight a5/32.
        const uint32_t a5 = sp >> 27;
        if (a5 == 0)
            return;
        if (a5 == 31) {
            if constexpr (Is565)
                Write<2>(d, ((sp >> 8) & 0xF800) | ((sp >> 5) & 0x07E0) | ((sp >> 3) & 0x001F));
            else
                Write<2>(d, ((sp >> 9) & 0x7C00) | ((sp >> 6) & 0x03E0) | ((sp >> 3) & 0x001F));
            return;
        }
        if constexpr (Is565) {
            // This moves the source's top bits straight into the spread layout, with no packed
            // 5-6-5 pixel in between: green to bits 21-26, the upper component to 11-15 and the
            // lowest to 0-4. For alpha 128, a5 is 16, and a green byte of 0xFF over 0 gives 63 *
            // 16 / 32, floored to 31.
            const uint32_t ss = ((sp & 0xFC00) << 11) | ((sp >> 8) & 0xF800) | ((sp >> 3) & 0x1F);
            Write<2>(d, BlendSpread(ss, Read<2>(d), a5, kSpread565));
        } else {
            const uint32_t ss = ((sp & 0xF800) << 10) | ((sp >> 9) & 0x7C00) | ((sp >> 3) & 0x1F);
            Write<2>(d, BlendSpread(ss, Read<2>(d), a5, kSpread555));
        }
    });
}

constexpr QEL_BlitRoutine QEL_BlitARGBto565PixelAlpha = BlitARGBto16PixelAlpha<true>;
constexpr QEL_BlitRoutine QEL_BlitARGBto555PixelAlpha = BlitARGBto16PixelAlpha<false>;

// Alpha masks are left out of the comparison; callers that depend on the alpha position test it
// themselves.
bool SameRgbMasks(const QEL_PixelFormat *s, const QEL_PixelFormat *d)
{
    return s->Rmask == d->Rmask && s->Gmask == d->Gmask && s->Bmask == d->Bmask;
}

} // namespace

// The returned index counts from the start of the row and includes `from`. With fewer than four
// pixels left it comes back unchanged and the caller finishes the row. Loads and stores are
// unaligned, so the rows need no particular alignment.
size_t qel::px::SurfaceAlpha888RowSse2(const uint8_t *s, uint8_t *d, size_t w, int a, size_t from)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i sa = _mm_set1_epi16(static_cast<short>(a));
    const __m128i da = _mm_set1_epi16(static_cast<short>(256 - a));
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // a s + (256 - a) d never exceeds 255 * 256: exact in unsigned 16-bit lanes.
    const auto blend = [&](__m128i s16, __m128i d16) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, sa), _mm_mullo_epi16(d16, da)), 8);
    };
    size_t x = from;
    if (a == 128) {
        // floor((s + d) / 2): the rounding-up average less the odd bit.
        const __m128i one = _mm_set1_epi8(1);
        for (; x + 4 <= w; x += 4) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 4 * x));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 4 * x));
            // The average rounds up, so 255 and 0 give 128; their lowest bits differ, and taking
            // that 1 away gives the floored 127.
            const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(sv, dv), _mm_and_si128(_mm_xor_si128(sv, dv), one));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 4 * x), _mm_or_si128(avg, top));
        }
        return x;
    }
    for (; x + 4 <= w; x += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 4 * x));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 4 * x));
        const __m128i lo = blend(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 4 * x), _mm_or_si128(_mm_packus_epi16(lo, hi), top));
    }
    return x;
}

// A source with an alpha mask always gets a per-pixel routine, which uses neither the surface
// alpha nor the colour key. Without a mask the surface alpha applies, and the key flag decides
// whether pixels are skipped.
QEL_BlitRoutine QEL_ChooseAlphaBlit(QEL_Surface *src, int)
{
    const QEL_PixelFormat *s = src->format;
    const QEL_PixelFormat *d = src->map->dst->format;
    const bool identity = src->map->identity;
    if (!s->Amask) {
        if (src->flags & QEL_SURFACE_COLORKEY)
            return d->BytesPerPixel == 1 ? QEL_BlitNto1SurfaceAlphaKey : QEL_BlitNtoNSurfaceAlphaKey;
        switch (d->BytesPerPixel) {
        case 1:
            return QEL_BlitNto1SurfaceAlpha;
        case 2:
            // The green mask alone tells the two layouts apart: 0x07E0 has six bits and 0x03E0 has
            // five.
            if (identity && d->Gmask == 0x07E0)
                return QEL_Blit565to565SurfaceAlpha;
            if (identity && d->Gmask == 0x03E0)
                return QEL_Blit555to555SurfaceAlpha;
            return QEL_BlitNtoNSurfaceAlpha;
        case 4:
            // Together the masks must fill exactly the low three bytes, because the routine blends
            // those bytes and overwrites the top one with 0xFF. The order of the components does
            // not matter, as every byte is blended alike.
            if (SameRgbMasks(s, d) && s->BytesPerPixel == 4 && (s->Rmask | s->Gmask | s->Bmask) == 0x00FFFFFF)
                return QEL_BlitRGBtoRGBSurfaceAlpha;
            return QEL_BlitNtoNSurfaceAlpha;
        default:
            return QEL_BlitNtoNSurfaceAlpha;
        }
    }
    switch (d->BytesPerPixel) {
    case 1:
        return QEL_BlitNto1PixelAlpha;
    case 2:
        // Red or blue may be the lowest component, provided it is the same one on both sides,
        // since the routine shifts bits into place without swapping components.
        if (s->BytesPerPixel == 4 && s->Amask == 0xFF000000u && s->Gmask == 0x0000FF00u &&
            ((s->Rmask == 0xFF && d->Rmask == 0x1F) || (s->Bmask == 0xFF && d->Bmask == 0x1F))) {
            if (d->Gmask == 0x07E0)
                return QEL_BlitARGBto565PixelAlpha;
            if (d->Gmask == 0x03E0)
                return QEL_BlitARGBto555PixelAlpha;
        }
        return QEL_BlitNtoNPixelAlpha;
    case 4:
        if (SameRgbMasks(s, d) && s->BytesPerPixel == 4 && s->Amask == 0xFF000000u)
            return QEL_BlitRGBtoRGBPixelAlpha;
        return QEL_BlitNtoNPixelAlpha;
    default:
        return QEL_BlitNtoNPixelAlpha;
    }
}

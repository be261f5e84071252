// The YUV converters: planar 4:2:0 and packed 4:2:2 input into 2-, 3- and
// 4-byte pixels, at one and at two times the size, as one template over the
// three.  No arithmetic per pixel: four colour-table lookups per chrominance
// sample give three row pointers into the pixel table, and each pixel is the
// OR of three lookups indexed by its luminance, the table's ends doing the
// clamping.  Inputs and target are stepped by their pitches in bytes, so odd
// widths and padded targets come out straight; an odd last row or column of a
// planar picture, and an odd last column of a packed one, is left out.
//
// For 2- and 4-byte targets whose pixels are shifted 8-bit components, runs
// of 16 pixels go through SSE2 instead: the colour table gives the same
// chrominance terms, and a saturating pack clamps Y plus each term to 0..255
// exactly as the pixel table's repeated ends do, so both forms give the same
// pixels; the tables finish the columns left over.
#include <bit>
#include <cstring>

#include "platform/video/pixel_access.h"
#include "platform/video/yuv_overlay.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QEL_YUV_VECTORS 1
#endif

namespace {

// The three pixel-table blocks one chrominance pair selects.
struct Chroma {
    const uint32_t *r;
    const uint32_t *g;
    const uint32_t *b;
};

inline Chroma Lookup(const int32_t *ct, const uint32_t *pt, unsigned cr, unsigned cb)
{
    return Chroma{pt + ct[cr] + 256, pt + ct[256 + cr] + ct[512 + cb] + 1024, pt + ct[768 + cb] + 1792};
}

inline uint32_t Pixel(const Chroma &c, unsigned y) { return c.r[y] | c.g[y] | c.b[y]; }

// One pixel twice, side by side.  A 2-byte display's table already holds its
// pixel in both halves, so one 32-bit store writes both.
template <int Bpp>
inline void StoreTwice(uint8_t *p, uint32_t v)
{
    if constexpr (Bpp == 2) {
        std::memcpy(p, &v, 4);
    } else {
        qel::px::Write<Bpp>(p, v);
        qel::px::Write<Bpp>(p + Bpp, v);
    }
}

// A pair of neighbouring pixels into the rows of the target they cover: one
// row at one times the size, two rows of doubled pixels at two times.
template <int Bpp, int Scale>
inline void PutPair(uint8_t *row, int out_pitch, size_t x, uint32_t a, uint32_t b)
{
    if constexpr (Scale == 1) {
        qel::px::Write<Bpp>(row + x * Bpp, a);
        qel::px::Write<Bpp>(row + (x + 1) * Bpp, b);
    } else {
        uint8_t *p = row + 2 * x * Bpp;
        StoreTwice<Bpp>(p, a);
        StoreTwice<Bpp>(p + 2 * Bpp, b);
        StoreTwice<Bpp>(p + out_pitch, a);
        StoreTwice<Bpp>(p + out_pitch + 2 * Bpp, b);
    }
}

#ifdef QEL_YUV_VECTORS

// Chrominance terms of 16 pixels (8 samples, each shared by two neighbours),
// as 16-bit lanes: [0] for pixels 0 to 7, [1] for 8 to 15.  Samples lie step
// bytes apart.
struct Terms {
    __m128i r[2], g[2], b[2];
};

template <int Step>
inline Terms ChromaTerms(const int32_t *ct, const uint8_t *cr, const uint8_t *cb)
{
    // Built in registers: a vector load over eight narrow stores would wait
    // for them to drain.
    int16_t tr[8], tg[8], tb[8];
    for (int k = 0; k < 8; ++k) {
        const unsigned r = cr[k * Step], b = cb[k * Step];
        tr[k] = static_cast<int16_t>(ct[r]);
        tg[k] = static_cast<int16_t>(ct[256 + r] + ct[512 + b]);
        tb[k] = static_cast<int16_t>(ct[768 + b]);
    }
    const __m128i r = _mm_setr_epi16(tr[0], tr[1], tr[2], tr[3], tr[4], tr[5], tr[6], tr[7]);
    const __m128i g = _mm_setr_epi16(tg[0], tg[1], tg[2], tg[3], tg[4], tg[5], tg[6], tg[7]);
    const __m128i b = _mm_setr_epi16(tb[0], tb[1], tb[2], tb[3], tb[4], tb[5], tb[6], tb[7]);
    return Terms{{_mm_unpacklo_epi16(r, r), _mm_unpackhi_epi16(r, r)},
                 {_mm_unpacklo_epi16(g, g), _mm_unpackhi_epi16(g, g)},
                 {_mm_unpacklo_epi16(b, b), _mm_unpackhi_epi16(b, b)}};
}

// The three components of 16 pixels as bytes, clamped by saturation.
struct Components {
    __m128i r, g, b;
};

inline Components Clamp(__m128i y_lo, __m128i y_hi, const Terms &t)
{
    return Components{_mm_packus_epi16(_mm_add_epi16(y_lo, t.r[0]), _mm_add_epi16(y_hi, t.r[1])),
                      _mm_packus_epi16(_mm_add_epi16(y_lo, t.g[0]), _mm_add_epi16(y_hi, t.g[1])),
                      _mm_packus_epi16(_mm_add_epi16(y_lo, t.b[0]), _mm_add_epi16(y_hi, t.b[1]))};
}

// 16 pixels of 2 bytes: out[0] pixels 0 to 7, out[1] 8 to 15.
inline void Pack16(const Components &c, const QEL_YuvPackRule &rule, __m128i out[2])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i comps[3] = {c.r, c.g, c.b};
    out[0] = out[1] = zero;
    for (int k = 0; k < 3; ++k) {
        const __m128i loss = _mm_cvtsi32_si128(rule.loss[k]), shift = _mm_cvtsi32_si128(rule.shift[k]);
        out[0] = _mm_or_si128(out[0], _mm_sll_epi16(_mm_srl_epi16(_mm_unpacklo_epi8(comps[k], zero), loss), shift));
        out[1] = _mm_or_si128(out[1], _mm_sll_epi16(_mm_srl_epi16(_mm_unpackhi_epi8(comps[k], zero), loss), shift));
    }
}

// 16 pixels of 4 bytes whose components fill whole bytes: out[0] to out[3]
// hold pixels 0-3, 4-7, 8-11 and 12-15.
inline void Pack32(const Components &c, const QEL_YuvPackRule &rule, __m128i out[4])
{
    const __m128i zero = _mm_setzero_si128();
    __m128i b0, b1, b2, b3;
    if (rule.shift[0] == 16 && rule.shift[1] == 8 && rule.shift[2] == 0) {
        b0 = c.b, b1 = c.g, b2 = c.r, b3 = zero; // the usual desktop: B, G, R, unused
    } else if (rule.shift[0] == 0 && rule.shift[1] == 8 && rule.shift[2] == 16) {
        b0 = c.r, b1 = c.g, b2 = c.b, b3 = zero;
    } else {
        __m128i bytes[4] = {zero, zero, zero, zero};
        const __m128i comps[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k)
            if (rule.loss[k] < 8)
                bytes[rule.shift[k] / 8] = comps[k];
        b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    }
    const __m128i lo01 = _mm_unpacklo_epi8(b0, b1), hi01 = _mm_unpackhi_epi8(b0, b1);
    const __m128i lo23 = _mm_unpacklo_epi8(b2, b3), hi23 = _mm_unpackhi_epi8(b2, b3);
    out[0] = _mm_unpacklo_epi16(lo01, lo23);
    out[1] = _mm_unpackhi_epi16(lo01, lo23);
    out[2] = _mm_unpacklo_epi16(hi01, hi23);
    out[3] = _mm_unpackhi_epi16(hi01, hi23);
}

inline void Put(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// 16 pixels into the target at x (in source pixels): one row at one times the
// size, two rows of doubled pixels at two times.
template <int Bpp, int Scale>
inline void Store16Pixels(uint8_t *row, int out_pitch, int x, const Components &c, const QEL_YuvPackRule &rule)
{
    constexpr int kVectors = Bpp == 2 ? 2 : 4;
    __m128i v[kVectors];
    if constexpr (Bpp == 2)
        Pack16(c, rule, v);
    else
        Pack32(c, rule, v);
    if constexpr (Scale == 1) {
        uint8_t *p = row + static_cast<size_t>(x) * Bpp;
        for (int i = 0; i < kVectors; ++i)
            Put(p + 16 * i, v[i]);
    } else {
        uint8_t *p = row + static_cast<size_t>(2 * x) * Bpp;
        for (int i = 0; i < kVectors; ++i) {
            const __m128i lo = Bpp == 2 ? _mm_unpacklo_epi16(v[i], v[i]) : _mm_unpacklo_epi32(v[i], v[i]);
            const __m128i hi = Bpp == 2 ? _mm_unpackhi_epi16(v[i], v[i]) : _mm_unpackhi_epi32(v[i], v[i]);
            Put(p + 32 * i, lo);
            Put(p + 32 * i + 16, hi);
            Put(p + out_pitch + 32 * i, lo);
            Put(p + out_pitch + 32 * i + 16, hi);
        }
    }
}

// Columns done with vectors for this job: whole runs of 16 pixels within the
// converted width, none when the target's pixels cannot be built by shifts.
template <int Bpp>
inline int VectorColumns(const QEL_YuvJob &j)
{
    if (Bpp == 3 || !j.rule || !j.rule->usable)
        return 0;
    return (j.cols / 2 * 2) / 16 * 16;
}

template <int Bpp, int Scale>
void PlanarRowsVector(const QEL_YuvJob &j, const uint8_t *y0, const uint8_t *y1, const uint8_t *cr,
                      const uint8_t *cb, uint8_t *o0, uint8_t *o1, int columns)
{
    const __m128i zero = _mm_setzero_si128();
    for (int x = 0; x < columns; x += 16) {
        const Terms t = ChromaTerms<1>(j.colours, cr + x / 2, cb + x / 2);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y0 + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y1 + x));
        Store16Pixels<Bpp, Scale>(o0, j.out_pitch, x, Clamp(_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero), t),
                                  *j.rule);
        Store16Pixels<Bpp, Scale>(o1, j.out_pitch, x, Clamp(_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero), t),
                                  *j.rule);
    }
}

// Luminance of 8 pixels from 16 bytes of packed groups, as 16-bit lanes:
// every other byte, starting at the first group's Y0.
inline __m128i PackedLuma(const uint8_t *group_start, int y_offset)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(group_start));
    return y_offset ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, _mm_set1_epi16(0xFF));
}

template <int Bpp, int Scale>
void PackedRowVector(const QEL_YuvJob &j, const uint8_t *row_start, int y_offset, const uint8_t *cr,
                     const uint8_t *cb, uint8_t *o, int columns)
{
    for (int x = 0; x < columns; x += 16) {
        const uint8_t *g = row_start + 2 * static_cast<size_t>(x);
        const Terms t = ChromaTerms<4>(j.colours, cr + 2 * static_cast<size_t>(x), cb + 2 * static_cast<size_t>(x));
        Store16Pixels<Bpp, Scale>(o, j.out_pitch, x, Clamp(PackedLuma(g, y_offset), PackedLuma(g + 16, y_offset), t),
                                  *j.rule);
    }
}

#else

template <int Bpp>
inline int VectorColumns(const QEL_YuvJob &)
{
    return 0;
}

#endif

template <int Bpp, int Scale>
void ConvertPlanar(const QEL_YuvJob &j)
{
    const int pairs = j.cols / 2;
    const int32_t *ct = j.colours;
    const uint32_t *pt = j.pixels;
    const int vector_columns = VectorColumns<Bpp>(j);
    for (int pass = 0; pass < j.rows / 2; ++pass) {
        const uint8_t *y0 = j.y + static_cast<size_t>(2 * pass) * j.y_pitch;
        const uint8_t *y1 = y0 + j.y_pitch;
        const uint8_t *cr = j.cr + static_cast<size_t>(pass) * j.c_pitch;
        const uint8_t *cb = j.cb + static_cast<size_t>(pass) * j.c_pitch;
        uint8_t *o0 = j.out + static_cast<size_t>(2 * Scale * pass) * j.out_pitch;
        uint8_t *o1 = o0 + static_cast<size_t>(Scale) * j.out_pitch;
#ifdef QEL_YUV_VECTORS
        if constexpr (Bpp != 3)
            if (vector_columns)
                PlanarRowsVector<Bpp, Scale>(j, y0, y1, cr, cb, o0, o1, vector_columns);
#endif
        for (int c = vector_columns / 2; c < pairs; ++c) {
            const Chroma ch = Lookup(ct, pt, cr[c], cb[c]);
            const size_t x = 2 * static_cast<size_t>(c);
            PutPair<Bpp, Scale>(o0, j.out_pitch, x, Pixel(ch, y0[x]), Pixel(ch, y0[x + 1]));
            PutPair<Bpp, Scale>(o1, j.out_pitch, x, Pixel(ch, y1[x]), Pixel(ch, y1[x + 1]));
        }
    }
}

template <int Bpp, int Scale>
void ConvertPacked(const QEL_YuvJob &j)
{
    const int groups = j.cols / 2;
    const int32_t *ct = j.colours;
    const uint32_t *pt = j.pixels;
    const int vector_columns = VectorColumns<Bpp>(j);
    // Y0 is the group's first byte unless a chrominance byte comes before it.
    [[maybe_unused]] const int y_offset = j.y > j.cr || j.y > j.cb ? 1 : 0;
    for (int row = 0; row < j.rows; ++row) {
        const size_t in = static_cast<size_t>(row) * j.y_pitch;
        const uint8_t *y = j.y + in, *cr = j.cr + in, *cb = j.cb + in;
        uint8_t *o = j.out + static_cast<size_t>(Scale * row) * j.out_pitch;
#ifdef QEL_YUV_VECTORS
        if constexpr (Bpp != 3)
            if (vector_columns)
                PackedRowVector<Bpp, Scale>(j, y - y_offset, y_offset, cr, cb, o, vector_columns);
#endif
        for (int g = vector_columns / 2; g < groups; ++g) {
            const size_t k = 4 * static_cast<size_t>(g);
            const Chroma ch = Lookup(ct, pt, cr[k], cb[k]);
            PutPair<Bpp, Scale>(o, j.out_pitch, 2 * static_cast<size_t>(g), Pixel(ch, y[k]), Pixel(ch, y[k + 2]));
        }
    }
}

} // namespace

void QEL_YuvPlanarTo16(const QEL_YuvJob &j) { ConvertPlanar<2, 1>(j); }
void QEL_YuvPlanarTo24(const QEL_YuvJob &j) { ConvertPlanar<3, 1>(j); }
void QEL_YuvPlanarTo32(const QEL_YuvJob &j) { ConvertPlanar<4, 1>(j); }
void QEL_YuvPlanarTo16x2(const QEL_YuvJob &j) { ConvertPlanar<2, 2>(j); }
void QEL_YuvPlanarTo24x2(const QEL_YuvJob &j) { ConvertPlanar<3, 2>(j); }
void QEL_YuvPlanarTo32x2(const QEL_YuvJob &j) { ConvertPlanar<4, 2>(j); }
void QEL_YuvPackedTo16(const QEL_YuvJob &j) { ConvertPacked<2, 1>(j); }
void QEL_YuvPackedTo24(const QEL_YuvJob &j) { ConvertPacked<3, 1>(j); }
void QEL_YuvPackedTo32(const QEL_YuvJob &j) { ConvertPacked<4, 1>(j); }
void QEL_YuvPackedTo16x2(const QEL_YuvJob &j) { ConvertPacked<2, 2>(j); }
void QEL_YuvPackedTo24x2(const QEL_YuvJob &j) { ConvertPacked<3, 2>(j); }
void QEL_YuvPackedTo32x2(const QEL_YuvJob &j) { ConvertPacked<4, 2>(j); }

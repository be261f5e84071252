// Building blocks of the current picture: intra blocks, predictions from the
// reference pictures with half-pel averaging, the residual on top, and the
// macroblocks a slice skips.
//
// The predictions keep the decoder's own rules where they differ from exact
// interpolation: bidirectional blocks and skipped B macroblocks use whole
// pixels only and truncate their averages, and a half-pel step in both
// directions averages a pixel with its diagonal neighbour alone.  Near the
// picture's edges a single-reference block repeats the edge pixels, while
// bidirectional and skipped blocks have their displacement pulled inside.
// A reference that does not exist (a B macroblock of a closed group asking
// for the past, a skipped B macroblock whose remembered directions are
// stale) is left out of the prediction, never read.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/mpeg/video/video_decoder.h"

namespace {

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Rows of eight pixels: 16-bit values clamped to 0..255; a prediction with a
// residual on top, clamped; the rounding average of two predictions, and the
// truncating one.  The saturating 16-bit sum cannot change a clamped result.
#if defined(__SSE2__)
inline __m128i Load8(const uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline void Store8(uint8_t *p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v); }

inline void ClampRow(uint8_t *dst, const int16_t *v)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
    Store8(dst, _mm_packus_epi16(x, x));
}

inline void AddRow(uint8_t *dst, const uint8_t *pred, const int16_t *res)
{
    const __m128i p = _mm_unpacklo_epi8(Load8(pred), _mm_setzero_si128());
    const __m128i x = _mm_adds_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i *>(res)));
    Store8(dst, _mm_packus_epi16(x, x));
}

inline void RoundingAverageRow(uint8_t *dst, const uint8_t *a, const uint8_t *b)
{
    Store8(dst, _mm_avg_epu8(Load8(a), Load8(b)));
}

inline void TruncatingAverageRow(uint8_t *dst, const uint8_t *a, const uint8_t *b)
{
    const __m128i x = Load8(a), y = Load8(b);
    const __m128i odd = _mm_and_si128(_mm_xor_si128(x, y), _mm_set1_epi8(1));
    Store8(dst, _mm_sub_epi8(_mm_avg_epu8(x, y), odd));
}
#else
inline void ClampRow(uint8_t *dst, const int16_t *v)
{
    for (int i = 0; i < 8; i++)
        dst[i] = Clamp255(v[i]);
}

inline void AddRow(uint8_t *dst, const uint8_t *pred, const int16_t *res)
{
    for (int i = 0; i < 8; i++)
        dst[i] = Clamp255(pred[i] + res[i]);
}

inline void RoundingAverageRow(uint8_t *dst, const uint8_t *a, const uint8_t *b)
{
    for (int i = 0; i < 8; i++)
        dst[i] = uint8_t((a[i] + b[i] + 1) >> 1);
}

inline void TruncatingAverageRow(uint8_t *dst, const uint8_t *a, const uint8_t *b)
{
    for (int i = 0; i < 8; i++)
        dst[i] = uint8_t((a[i] + b[i]) >> 1);
}
#endif

// Where block b of the current macroblock lies in its plane.
struct Place {
    int plane;       // 0 Y, 1 Cb, 2 Cr
    int x, y;
    int stride;      // row size of the plane
    int max_x, max_y;
    int Offset() const { return y * stride + x; }
};

Place BlockPlace(const VidStream *vs, int b)
{
    const int row = vs->mb_address / vs->mb_width, col = vs->mb_address % vs->mb_width;
    if (b < 4) {
        const int stride = 16 * vs->mb_width;
        return Place{0, 16 * col + 8 * (b & 1), 16 * row + 8 * (b >> 1), stride, stride - 1, 16 * vs->mb_height - 1};
    }
    const int stride = 8 * vs->mb_width;
    return Place{b == 4 ? 1 : 2, 8 * col, 8 * row, stride, stride - 1, 8 * vs->mb_height - 1};
}

uint8_t *Plane(VidPicture *p, int plane) { return plane == 0 ? p->luminance : plane == 1 ? p->Cb : p->Cr; }

// A vector in half-pels as whole pixels and a half flag; chrominance vectors
// are halved first.
struct Split {
    int d, half;
};
inline Split SplitVector(int v, bool chroma)
{
    if (chroma)
        v /= 2;
    return Split{v >> 1, v & 1};
}

// The prediction (64 pixels) goes into the block, with the residual on top.
inline void Store(uint8_t *dst, int stride, const uint8_t *pred, const int16_t *residual)
{
    for (int j = 0; j < 8; j++, dst += stride, pred += 8) {
        if (residual)
            AddRow(dst, pred, residual + 8 * j);
        else
            std::memcpy(dst, pred, 8);
    }
}

template <int HX, int HY>
void PredictInside(uint8_t *pred, const uint8_t *ref, int stride)
{
    for (int j = 0; j < 8; j++, ref += stride, pred += 8) {
        if constexpr (HX == 0 && HY == 0) {
            std::memcpy(pred, ref, 8);
        } else {
            RoundingAverageRow(pred, ref, ref + HY * stride + HX);
        }
    }
}

// Prediction of one block from one reference picture.
void PredictSingle(uint8_t *pred, const uint8_t *plane, const Place &p, Split h, Split v)
{
    const int sx = p.x + h.d, sy = p.y + v.d;
    const bool edge = sy + v.half + 7 > p.max_y || sy < 0 || sx + h.half + 7 > p.max_x || sx < 0;
    if (!edge) {
        const uint8_t *ref = plane + sy * p.stride + sx;
        switch (h.half | v.half << 1) {
        case 0: PredictInside<0, 0>(pred, ref, p.stride); break;
        case 1: PredictInside<1, 0>(pred, ref, p.stride); break;
        case 2: PredictInside<0, 1>(pred, ref, p.stride); break;
        default: PredictInside<1, 1>(pred, ref, p.stride); break;
        }
        return;
    }
    // Outside the picture every pixel repeats the nearest one inside; the
    // half-pel step is not taken there.
    int columns[8];
    for (int i = 0; i < 8; i++) {
        const int xx = sx + i;
        columns[i] = xx < 0 ? 0 : xx > p.max_x ? p.max_x : xx;
    }
    for (int j = 0; j < 8; j++) {
        const int yy = sy + j < 0 ? 0 : sy + j > p.max_y ? p.max_y : sy + j;
        const uint8_t *row = plane + yy * p.stride;
        for (int i = 0; i < 8; i++)
            pred[8 * j + i] = row[columns[i]];
    }
}

// Pulls a displacement inside the picture for a block `size` wide at `pos`.
inline int Limit(int d, int pos, int size, int max)
{
    if (pos + d + size - 1 > max)
        d = max - pos - (size - 1);
    if (pos + d < 0)
        d = 0;
    return d;
}

void PredictBidirectional(uint8_t *pred, const uint8_t *past, const uint8_t *future, const Place &p, Split hf,
                          Split vf, Split hb, Split vb)
{
    const int fx = Limit(hf.d, p.x, 8, p.max_x), fy = Limit(vf.d, p.y, 8, p.max_y);
    const int bx = Limit(hb.d, p.x, 8, p.max_x), by = Limit(vb.d, p.y, 8, p.max_y);
    const uint8_t *f = past + (p.y + fy) * p.stride + p.x + fx;
    const uint8_t *b = future + (p.y + by) * p.stride + p.x + bx;
    for (int j = 0; j < 8; j++, f += p.stride, b += p.stride)
        TruncatingAverageRow(pred + 8 * j, f, b);
}

// What the current picture predicts from, by direction: P pictures from the
// future picture, B pictures forward from the past and backward from the
// future.
VidPicture *ForwardReference(const VidStream *vs) { return vs->coding_type == VID_P_TYPE ? vs->future : vs->past; }

} // namespace

void ReconstructBlock(VidStream *vs, int b, bool intra, const MacroblockMotion &m, bool residual)
{
    const Place p = BlockPlace(vs, b);
    uint8_t *dst = Plane(vs->current, p.plane) + p.Offset();
    if (intra) {
        for (int j = 0; j < 8; j++)
            ClampRow(dst + j * p.stride, vs->block + 8 * j);
        return;
    }
    VidPicture *forward = m.forward ? ForwardReference(vs) : nullptr;
    VidPicture *backward = m.backward ? vs->future : nullptr;
    const bool chroma = b >= 4;
    const int16_t *res = residual ? vs->block : nullptr;
    alignas(16) uint8_t pred[64];
    if (forward && backward) {
        PredictBidirectional(pred, Plane(forward, p.plane), Plane(backward, p.plane), p,
                             SplitVector(m.right_for, chroma), SplitVector(m.down_for, chroma),
                             SplitVector(m.right_back, chroma), SplitVector(m.down_back, chroma));
    } else if (forward) {
        PredictSingle(pred, Plane(forward, p.plane), p, SplitVector(m.right_for, chroma),
                      SplitVector(m.down_for, chroma));
    } else if (backward) {
        PredictSingle(pred, Plane(backward, p.plane), p, SplitVector(m.right_back, chroma),
                      SplitVector(m.down_back, chroma));
    } else {
        // Nothing to predict from: the residual alone, or the block as it is.
        if (!res)
            return;
        std::memset(pred, 0, sizeof pred);
    }
    Store(dst, p.stride, pred, res);
}

namespace {

// One direction of a skipped B macroblock: whole-pixel displacement and half
// flags for luminance and chrominance, limited as the run goes on.
struct SkipVector {
    Split lx, ly, cx, cy;
};

SkipVector SkipVectorOf(int right, int down)
{
    return SkipVector{SplitVector(right, false), SplitVector(down, false), SplitVector(right, true),
                      SplitVector(down, true)};
}

// Limits a displacement for a block `size` wide and drops a half flag that
// would still reach past the edge.
void LimitSkip(Split &s, int pos, int size, int max)
{
    s.d = Limit(s.d, pos, size, max);
    if (pos + s.d + size - 1 + s.half > max)
        s.half = 0;
}

// A skipped block's prediction from one reference: a copy, or the
// truncating average with the neighbour the half flags name.
void ReconSkippedBlock(const uint8_t *source, uint8_t *dest, int row, int col, int row_size, int right, int down,
                       int right_half, int down_half, int width)
{
    const uint8_t *src = source + (row + down) * row_size + col + right;
    const uint8_t *other = src + down_half * row_size + right_half;
    for (int j = 0; j < width; j++, src += row_size, other += row_size, dest += width) {
        if (right_half | down_half) {
            for (int i = 0; i < width; i++)
                dest[i] = uint8_t((src[i] + other[i]) >> 1);
        } else {
            std::memcpy(dest, src, size_t(width));
        }
    }
}

void CopyBlock(const uint8_t *src, uint8_t *dst, int stride, int width)
{
    for (int j = 0; j < width; j++, src += stride, dst += stride)
        std::memcpy(dst, src, size_t(width));
}

void SkipP(VidStream *vs, int address)
{
    const VidPicture *ref = vs->future;
    VidPicture *cur = vs->current;
    const int ys = 16 * vs->mb_width, cs = 8 * vs->mb_width;
    const int row = address / vs->mb_width, col = address % vs->mb_width;
    const int yo = 16 * row * ys + 16 * col, co = 8 * row * cs + 8 * col;
    CopyBlock(ref->luminance + yo, cur->luminance + yo, ys, 16);
    CopyBlock(ref->Cr + co, cur->Cr + co, cs, 8);
    CopyBlock(ref->Cb + co, cur->Cb + co, cs, 8);
}

void SkipB(VidStream *vs, int address, SkipVector *fv, SkipVector *bv)
{
    const int ys = 16 * vs->mb_width, cs = 8 * vs->mb_width;
    const int row = address / vs->mb_width, col = address % vs->mb_width;
    const int lx = 16 * col, ly = 16 * row, cx = 8 * col, cy = 8 * row;
    const int lmx = ys - 1, lmy = 16 * vs->mb_height - 1, cmx = cs - 1, cmy = 8 * vs->mb_height - 1;
    alignas(16) uint8_t pred[2][256 + 64 + 64];
    const VidPicture *refs[2] = {fv ? vs->past : nullptr, bv ? vs->future : nullptr};
    SkipVector *vectors[2] = {fv, bv};
    int used = 0;
    for (int d = 0; d < 2; d++) {
        if (!refs[d])
            continue;
        SkipVector &v = *vectors[d];
        LimitSkip(v.lx, lx, 16, lmx);
        LimitSkip(v.ly, ly, 16, lmy);
        LimitSkip(v.cx, cx, 8, cmx);
        LimitSkip(v.cy, cy, 8, cmy);
        uint8_t *out = pred[used++];
        ReconSkippedBlock(refs[d]->luminance, out, ly, lx, ys, v.lx.d, v.ly.d, v.lx.half, v.ly.half, 16);
        ReconSkippedBlock(refs[d]->Cr, out + 256, cy, cx, cs, v.cx.d, v.cy.d, v.cx.half, v.cy.half, 8);
        ReconSkippedBlock(refs[d]->Cb, out + 320, cy, cx, cs, v.cx.d, v.cy.d, v.cx.half, v.cy.half, 8);
    }
    if (used == 0)
        return;
    if (used == 2)
        for (int i = 0; i < 384; i++)
            pred[0][i] = uint8_t((pred[0][i] + pred[1][i]) >> 1);
    VidPicture *cur = vs->current;
    for (int j = 0; j < 16; j++)
        std::memcpy(cur->luminance + (ly + j) * ys + lx, pred[0] + 16 * j, 16);
    for (int j = 0; j < 8; j++) {
        std::memcpy(cur->Cr + (cy + j) * cs + cx, pred[0] + 256 + 8 * j, 8);
        std::memcpy(cur->Cb + (cy + j) * cs + cx, pred[0] + 320 + 8 * j, 8);
    }
}

} // namespace

void ReconstructSkipped(VidStream *vs, int address)
{
    const int first = vs->past_mb_addr + 1;
    if (vs->coding_type == VID_P_TYPE) {
        if (vs->future)
            for (int a = first; a < address; a++)
                SkipP(vs, a);
        vs->recon_right_for_prev = vs->recon_down_for_prev = 0;
    } else if (vs->coding_type == VID_B_TYPE) {
        const int rf = vs->full_pel_forw_vector ? 2 * vs->recon_right_for_prev : vs->recon_right_for_prev;
        const int df = vs->full_pel_forw_vector ? 2 * vs->recon_down_for_prev : vs->recon_down_for_prev;
        const int rb = vs->full_pel_back_vector ? 2 * vs->recon_right_back_prev : vs->recon_right_back_prev;
        const int db = vs->full_pel_back_vector ? 2 * vs->recon_down_back_prev : vs->recon_down_back_prev;
        SkipVector fv = SkipVectorOf(rf, df), bv = SkipVectorOf(rb, db);
        for (int a = first; a < address; a++)
            SkipB(vs, a, vs->bpict_past_forw ? &fv : nullptr, vs->bpict_past_back ? &bv : nullptr);
    }
}

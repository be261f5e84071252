// The video decoder's integer inverse DCT.
//
// Every sum of the transform is a 32-bit sum that wraps; they are taken in
// unsigned arithmetic, which wraps the same way without the compiler being
// allowed to assume it never does, and every single product fits in 32 bits.
// Since the sums wrap (arithmetic modulo 2^32), each output before its
// descale is a fixed linear combination of the inputs: the general transform,
// plus small differences where inputs are zero (the sparse cases round their
// constants on their own).  That lets the column pass run on eight columns at
// once; the row pass stores each row with its 16-bit wrap and stays scalar.
#include "sound/mpeg/video/video_idct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using u32 = uint32_t;

// Contributions to the odd sums p0..p3 of each odd input (d1, d3, d5, d7), by
// the set of odd inputs that are not zero (bit 0 d1, bit 1 d3, bit 2 d5,
// bit 3 d7).  The full set (15) is the general odd part.
struct OddConstants {
    int32_t c[4][4];
};

constexpr OddConstants kOdd[16] = {
    {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {{{11362, 9633, 6436, 2260}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {{{0, 0, 0, 0}, {9633, -2260, -11362, -6436}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {{{11362, 9633, 6436, 2261}, {9633, -2260, -11363, -6436}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {{{0, 0, 0, 0}, {0, 0, 0, 0}, {6436, -11362, 2260, 9633}, {0, 0, 0, 0}}},
    {{{11362, 9633, 6436, 2260}, {0, 0, 0, 0}, {6436, -11362, 2260, 9633}, {0, 0, 0, 0}}},
    {{{0, 0, 0, 0}, {9633, -2260, -11362, -6436}, {6437, -11362, 2260, 9633}, {0, 0, 0, 0}}},
    {{{11363, 9633, 6437, 2260}, {9633, -2259, -11362, -6436}, {6437, -11362, 2261, 9633}, {0, 0, 0, 0}}},
    {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2260, -6436, 9633, -11362}}},
    {{{11362, 9633, 6437, 2260}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2260, -6436, 9633, -11362}}},
    {{{0, 0, 0, 0}, {9633, -2260, -11362, -6436}, {0, 0, 0, 0}, {2260, -6436, 9633, -11362}}},
    {{{11363, 9633, 6437, 2260}, {9633, -2259, -11362, -6436}, {0, 0, 0, 0}, {2260, -6436, 9633, -11363}}},
    {{{0, 0, 0, 0}, {0, 0, 0, 0}, {6437, -11362, 2261, 9633}, {2260, -6436, 9633, -11362}}},
    {{{11363, 9633, 6437, 2260}, {0, 0, 0, 0}, {6437, -11362, 2261, 9633}, {2260, -6436, 9633, -11363}}},
    {{{0, 0, 0, 0}, {9633, -2259, -11362, -6436}, {6437, -11362, 2261, 9633}, {2260, -6436, 9633, -11363}}},
    {{{11363, 9633, 6437, 2260}, {9633, -2259, -11362, -6436}, {6437, -11362, 2261, 9633}, {2260, -6436, 9633, -11363}}},
};

// What a set adds to the general odd sums: each is +1 or -1 times an input,
// under conditions on which inputs are zero.  Written once for scalar
// booleans and once for lane masks, checked against the table below.
struct OddFlags {
    bool n1, n3, n5, n7, few;   // input non-zero; at most two of them are
};

constexpr OddFlags FlagsOf(int set)
{
    const bool n1 = set & 1, n3 = set & 2, n5 = set & 4, n7 = set & 8;
    return OddFlags{n1, n3, n5, n7, n1 + n3 + n5 + n7 <= 2};
}

// Coefficient (-1, 0 or 1) of input i (0 d1 ... 3 d7) in the correction of
// sum j for the set.
constexpr int CorrectionOf(const OddFlags &f, int i, int j)
{
    switch (j * 4 + i) {
    case 0 * 4 + 0: return f.few ? -1 : 0;                         // p0, d1
    case 0 * 4 + 2: return !f.n3 && !f.n7 ? -1 : 0;                // p0, d5
    case 1 * 4 + 1: return f.few ? -1 : 0;                         // p1, d3
    case 2 * 4 + 0: return f.few && !f.n7 ? -1 : 0;                // p2, d1
    case 2 * 4 + 1: return f.n1 && !f.n5 && !f.n7 ? -1 : 0;        // p2, d3
    case 2 * 4 + 2: return f.few && !f.n7 ? -1 : 0;                // p2, d5
    case 3 * 4 + 0: return f.n3 && !f.n5 && !f.n7 ? 1 : 0;         // p3, d1
    case 3 * 4 + 3: return f.few ? 1 : 0;                          // p3, d7
    default: return 0;
    }
}

constexpr bool CorrectionsMatchTheTable()
{
    for (int set = 0; set < 16; set++)
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                const int expected = (set >> i & 1) ? kOdd[set].c[i][j] - kOdd[15].c[i][j] : 0;
                const int given = (set >> i & 1) ? CorrectionOf(FlagsOf(set), i, j) : 0;
                if (expected != given)
                    return false;
            }
    return true;
}
static_assert(CorrectionsMatchTheTable(), "the odd-part corrections must give each set's own constants");

template <int Shift>
inline int16_t Descale(u32 x)
{
    return int16_t(int32_t(x + (u32(1) << (Shift - 1))) >> Shift);
}

// One row (Stride 1) or column (Stride 8) through the transform.
template <int Shift, int Stride>
inline void Transform(int16_t *d)
{
    const int32_t d0 = d[0], d1 = d[Stride], d2 = d[2 * Stride], d3 = d[3 * Stride];
    const int32_t d4 = d[4 * Stride], d5 = d[5 * Stride], d6 = d[6 * Stride], d7 = d[7 * Stride];

    // Even part: the general form, and what its zero-input cases do
    // differently (with d6 = 0, d2 * 10703.5 truncated adds d2 / 2; with
    // d2 = 0, -10703 for d6 adds d6 to the general -10704).
    const u32 tmp0 = u32((d0 + d4) * 8192);
    const u32 tmp1 = u32((d0 - d4) * 8192);
    const u32 z1 = u32((d2 + d6) * 4433);
    const u32 tmp2 = z1 - u32(15137 * d6) + u32(d2 == 0 ? d6 : 0);
    const u32 tmp3 = z1 + u32(6270 * d2) + u32(d6 == 0 ? d2 / 2 : 0);
    const u32 e10 = tmp0 + tmp3, e13 = tmp0 - tmp3;
    const u32 e11 = tmp1 + tmp2, e12 = tmp1 - tmp2;

    // Odd part: the general form plus the set's corrections.
    const u32 y1 = u32(d7 + d1), y2 = u32(d5 + d3), y3 = u32(d7 + d3), y4 = u32(d5 + d1);
    const u32 y5 = (y3 + y4) * 9633u;
    const u32 y3p = y5 - y3 * 16069u, y4p = y5 - y4 * 3196u;
    u32 p0 = u32(12299 * d1) - y1 * 7373u + y4p, p1 = u32(25172 * d3) - y2 * 20995u + y3p;
    u32 p2 = u32(16819 * d5) - y2 * 20995u + y4p, p3 = u32(2446 * d7) - y1 * 7373u + y3p;
    const OddFlags f = FlagsOf((d1 != 0) | (d3 != 0) << 1 | (d5 != 0) << 2 | (d7 != 0) << 3);
    p0 -= u32(f.few ? d1 : 0) + u32(!f.n3 && !f.n7 ? d5 : 0);
    p1 -= u32(f.few ? d3 : 0);
    p2 -= u32(f.few && !f.n7 ? d1 + d5 : 0) + u32(f.n1 && !f.n5 && !f.n7 ? d3 : 0);
    p3 += u32(f.n3 && !f.n5 && !f.n7 ? d1 : 0) + u32(f.few ? d7 : 0);

    d[0] = Descale<Shift>(e10 + p0);
    d[7 * Stride] = Descale<Shift>(e10 - p0);
    d[Stride] = Descale<Shift>(e11 + p1);
    d[6 * Stride] = Descale<Shift>(e11 - p1);
    d[2 * Stride] = Descale<Shift>(e12 + p2);
    d[5 * Stride] = Descale<Shift>(e12 - p2);
    d[3 * Stride] = Descale<Shift>(e13 + p3);
    d[4 * Stride] = Descale<Shift>(e13 - p3);
}

void RowPass(int16_t *block)
{
    for (int r = 0; r < 8; r++) {
        int16_t *row = block + 8 * r;
        if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) != 0) {
            Transform<12, 1>(row);
        } else if (row[0] != 0) {
            const int16_t v = int16_t(row[0] * 2);
            for (int c = 0; c < 8; c++)
                row[c] = v;
        }
    }
}

#if defined(__SSE2__)

// One pass over eight independent transforms at once: vector i holds input i
// of each of them.  Four at a time (one half) in 32-bit lanes; the general
// sums come from 16-bit multiply-adds of input pairs, which cannot overflow
// with these constants, and the corrections are the inputs themselves,
// masked as in CorrectionOf.
[[gnu::always_inline]] inline __m128i Pair(int16_t a, int16_t b)
{
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16));
}

[[gnu::always_inline]] inline __m128i Widen(__m128i v, bool high)
{
    const __m128i u = high ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
    return _mm_srai_epi32(u, 16);
}

template <int Shift>
[[gnu::always_inline]] inline void PassHalf(const __m128i r[8], bool high, __m128i out[8])
{
    auto interleave = [high](__m128i a, __m128i b) {
        return high ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
    };
    const __m128i p04 = interleave(r[0], r[4]), p26 = interleave(r[2], r[6]);
    const __m128i p13 = interleave(r[1], r[3]), p57 = interleave(r[5], r[7]);

    const __m128i sum04 = _mm_madd_epi16(p04, Pair(8192, 8192)), diff04 = _mm_madd_epi16(p04, Pair(8192, -8192));
    __m128i e0 = _mm_add_epi32(sum04, _mm_madd_epi16(p26, Pair(10703, 4433)));
    __m128i e3 = _mm_add_epi32(sum04, _mm_madd_epi16(p26, Pair(-10703, -4433)));
    __m128i e1 = _mm_add_epi32(diff04, _mm_madd_epi16(p26, Pair(4433, -10704)));
    __m128i e2 = _mm_add_epi32(diff04, _mm_madd_epi16(p26, Pair(-4433, 10704)));
    __m128i p0 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(11363, 9633)), _mm_madd_epi16(p57, Pair(6437, 2260)));
    __m128i p1 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(9633, -2259)), _mm_madd_epi16(p57, Pair(-11362, -6436)));
    __m128i p2 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(6437, -11362)), _mm_madd_epi16(p57, Pair(2261, 9633)));
    __m128i p3 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(2260, -6436)), _mm_madd_epi16(p57, Pair(9633, -11363)));

    const __m128i zero = _mm_setzero_si128();
    const __m128i d1 = Widen(r[1], high), d2 = Widen(r[2], high), d3 = Widen(r[3], high);
    const __m128i d5 = Widen(r[5], high), d6 = Widen(r[6], high), d7 = Widen(r[7], high);
    const __m128i z1 = _mm_cmpeq_epi32(d1, zero), z2 = _mm_cmpeq_epi32(d2, zero), z3 = _mm_cmpeq_epi32(d3, zero);
    const __m128i z5 = _mm_cmpeq_epi32(d5, zero), z6 = _mm_cmpeq_epi32(d6, zero), z7 = _mm_cmpeq_epi32(d7, zero);

    // Even: d2 = 0 adds d6 to tmp2, d6 = 0 adds d2 / 2 (toward zero) to tmp3.
    const __m128i c2 = _mm_and_si128(z2, d6);
    const __m128i half2 = _mm_srai_epi32(_mm_sub_epi32(d2, _mm_srai_epi32(d2, 31)), 1);
    const __m128i c3 = _mm_and_si128(z6, half2);
    e1 = _mm_add_epi32(e1, c2);
    e2 = _mm_sub_epi32(e2, c2);
    e0 = _mm_add_epi32(e0, c3);
    e3 = _mm_sub_epi32(e3, c3);

    // Odd: "few" (at most two non-zero inputs) is two or more zero masks.
    const __m128i zeros = _mm_add_epi32(_mm_add_epi32(z1, z3), _mm_add_epi32(z5, z7));
    const __m128i few = _mm_cmplt_epi32(zeros, _mm_set1_epi32(-1));
    const __m128i few_no7 = _mm_and_si128(few, z7);
    const __m128i z5z7 = _mm_and_si128(z5, z7);
    p0 = _mm_sub_epi32(p0, _mm_add_epi32(_mm_and_si128(few, d1), _mm_and_si128(_mm_and_si128(z3, z7), d5)));
    p1 = _mm_sub_epi32(p1, _mm_and_si128(few, d3));
    p2 = _mm_sub_epi32(p2, _mm_add_epi32(_mm_and_si128(few_no7, _mm_add_epi32(d1, d5)),
                                         _mm_andnot_si128(z1, _mm_and_si128(z5z7, d3))));
    p3 = _mm_add_epi32(p3, _mm_add_epi32(_mm_andnot_si128(z3, _mm_and_si128(z5z7, d1)), _mm_and_si128(few, d7)));

    const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
    auto descale = [&round](__m128i x) { return _mm_srai_epi32(_mm_add_epi32(x, round), Shift); };
    out[0] = descale(_mm_add_epi32(e0, p0));
    out[7] = descale(_mm_sub_epi32(e0, p0));
    out[1] = descale(_mm_add_epi32(e1, p1));
    out[6] = descale(_mm_sub_epi32(e1, p1));
    out[2] = descale(_mm_add_epi32(e2, p2));
    out[5] = descale(_mm_sub_epi32(e2, p2));
    out[3] = descale(_mm_add_epi32(e3, p3));
    out[4] = descale(_mm_sub_epi32(e3, p3));
}

// Keeps the low 16 bits of each 32-bit lane, as a 16-bit store wraps.
inline __m128i Low16(__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); }

template <int Shift>
[[gnu::always_inline]] inline void Pass(__m128i r[8])
{
    __m128i lo[8], hi[8];
    PassHalf<Shift>(r, false, lo);
    PassHalf<Shift>(r, true, hi);
    for (int i = 0; i < 8; i++)
        r[i] = _mm_packs_epi32(Low16(lo[i]), Low16(hi[i]));
}

[[gnu::always_inline]] inline void Transpose(__m128i r[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// A row whose inputs 1 to 7 are zero gives 2 x input 0 everywhere through
// the general form too, so the row pass needs no shortcut here.
void Transform2D(int16_t *block)
{
    __m128i r[8];
    for (int i = 0; i < 8; i++)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 8 * i));
    Transpose(r);
    Pass<12>(r);
    Transpose(r);
    // After the 17-bit descale every value already fits in 16 bits.
    Pass<17>(r);
    for (int i = 0; i < 8; i++)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(block + 8 * i), r[i]);
}

#endif

} // namespace

void InverseDctPortable(int16_t *block)
{
    RowPass(block);
    for (int c = 0; c < 8; c++)
        Transform<17, 8>(block + c);
}

void InverseDct(int16_t *block)
{
#if defined(__SSE2__)
    Transform2D(block);
#else
    InverseDctPortable(block);
#endif
}

void InverseDctSparse(int16_t *block, int position)
{
    if (position != 0) {
        InverseDct(block);
        return;
    }
    const int v = block[0];
    int r;
    if (v >= 0) {
        r = (v + 4) / 8;
    } else {
        // -v and -v + 4 are 16-bit values, so -32768 stays negative.
        const int16_t negated = int16_t(-v);
        const int16_t biased = int16_t(negated + 4);
        r = -(biased / 8);
    }
    const int16_t value = int16_t(r);
    for (int i = 0; i < 64; i++)
        block[i] = value;
}

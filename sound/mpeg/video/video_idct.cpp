// The video decoder's integer inverse DCT.  Sums are taken in unsigned 32-bit
// arithmetic, so that they wrap exactly as two's-complement 32-bit sums do
// without the compiler being allowed to assume they never overflow; every
// single product fits in 32 bits on its own.
#include "sound/mpeg/video/video_idct.h"

namespace {

using u32 = uint32_t;

// Contributions to the odd sums p0..p3 of each odd input (d1, d3, d5, d7), by
// the set of odd inputs that are not zero (bit 0 d1, bit 1 d3, bit 2 d5,
// bit 3 d7).  Sets with one or more zero inputs round their constants
// differently from the full set, so each set keeps its own.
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

struct Odd {
    u32 p[4];
};

// The odd sums for one set; products of a zero input are left out at
// compile time.
template <int Set>
inline Odd OddPart(int32_t d1, int32_t d3, int32_t d5, int32_t d7)
{
    constexpr const OddConstants &k = kOdd[Set];
    Odd o{};
    for (int j = 0; j < 4; j++) {
        u32 s = 0;
        if constexpr ((Set & 1) != 0)
            s += u32(k.c[0][j] * d1);
        if constexpr ((Set & 2) != 0)
            s += u32(k.c[1][j] * d3);
        if constexpr ((Set & 4) != 0)
            s += u32(k.c[2][j] * d5);
        if constexpr ((Set & 8) != 0)
            s += u32(k.c[3][j] * d7);
        o.p[j] = s;
    }
    return o;
}

inline Odd OddSums(int32_t d1, int32_t d3, int32_t d5, int32_t d7)
{
    const int set = (d1 != 0) | (d3 != 0) << 1 | (d5 != 0) << 2 | (d7 != 0) << 3;
    switch (set) {
    case 0: return Odd{};
    case 1: return OddPart<1>(d1, d3, d5, d7);
    case 2: return OddPart<2>(d1, d3, d5, d7);
    case 3: return OddPart<3>(d1, d3, d5, d7);
    case 4: return OddPart<4>(d1, d3, d5, d7);
    case 5: return OddPart<5>(d1, d3, d5, d7);
    case 6: return OddPart<6>(d1, d3, d5, d7);
    case 7: return OddPart<7>(d1, d3, d5, d7);
    case 8: return OddPart<8>(d1, d3, d5, d7);
    case 9: return OddPart<9>(d1, d3, d5, d7);
    case 10: return OddPart<10>(d1, d3, d5, d7);
    case 11: return OddPart<11>(d1, d3, d5, d7);
    case 12: return OddPart<12>(d1, d3, d5, d7);
    case 13: return OddPart<13>(d1, d3, d5, d7);
    case 14: return OddPart<14>(d1, d3, d5, d7);
    default: return OddPart<15>(d1, d3, d5, d7);
    }
}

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

    const u32 tmp0 = u32((d0 + d4) * 8192);
    const u32 tmp1 = u32((d0 - d4) * 8192);
    u32 tmp2 = 0, tmp3 = 0;
    if (d2 != 0 && d6 != 0) {
        const u32 z1 = u32((d2 + d6) * 4433);
        tmp2 = z1 - u32(15137 * d6);
        tmp3 = z1 + u32(6270 * d2);
    } else if (d2 != 0) {
        tmp2 = u32(4433 * d2);
        tmp3 = u32(int32_t(double(d2) * 10703.5));
    } else if (d6 != 0) {
        tmp2 = u32(-10703 * d6);
        tmp3 = u32(4433 * d6);
    }
    const u32 e10 = tmp0 + tmp3, e13 = tmp0 - tmp3;
    const u32 e11 = tmp1 + tmp2, e12 = tmp1 - tmp2;

    const Odd o = OddSums(d1, d3, d5, d7);
    d[0] = Descale<Shift>(e10 + o.p[0]);
    d[7 * Stride] = Descale<Shift>(e10 - o.p[0]);
    d[Stride] = Descale<Shift>(e11 + o.p[1]);
    d[6 * Stride] = Descale<Shift>(e11 - o.p[1]);
    d[2 * Stride] = Descale<Shift>(e12 + o.p[2]);
    d[5 * Stride] = Descale<Shift>(e12 - o.p[2]);
    d[3 * Stride] = Descale<Shift>(e13 + o.p[3]);
    d[4 * Stride] = Descale<Shift>(e13 - o.p[3]);
}

inline bool RowHasAc(const int16_t *row)
{
    return (row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) != 0;
}

} // namespace

void InverseDct(int16_t *block)
{
    for (int r = 0; r < 8; r++) {
        int16_t *row = block + 8 * r;
        if (RowHasAc(row)) {
            Transform<12, 1>(row);
        } else {
            const int16_t v = int16_t(row[0] * 2);
            for (int c = 0; c < 8; c++)
                row[c] = v;
        }
    }
    for (int c = 0; c < 8; c++) {
        int16_t *col = block + c;
        if ((col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) == 0) {
            // The full transform of a column with only its first input set
            // gives this one value everywhere; computed once.
            const int16_t v = Descale<17>(u32(col[0] * 8192));
            for (int r = 0; r < 8; r++)
                col[8 * r] = v;
        } else {
            Transform<17, 8>(col);
        }
    }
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

// Inner blit routines that copy and convert packed-pixel sources (2 to 4 bytes
// per pixel), plain or colour-keyed, into palettised 8-bit destinations through
// the 3-3-2 grid and into other packed layouts; special-case rules pick faster
// routines for common pairs.  Blits with alpha go to the alpha family.
#include <array>

#include "platform/video/pixel_access.h"
#include "platform/video/pixel_format.h"
#include "qel_stdlib.h"

namespace {

using namespace qel::px;

// ---- generic conversions -------------------------------------------------

enum class Conv { plain, copy_alpha };

// The plain form gives every written pixel the source surface's alpha, and the copying form
// carries over each pixel's own. Either way a destination without an alpha mask gets zero alpha
// bits.
template <Conv C, bool Keyed>
void BlitNtoNConvert(QEL_BlitParams *p)
{
    const QEL_PixelFormat *sf = p->src, *df = p->dst;
    const uint32_t surface_alpha = df->Amask ? PackAlpha(sf->alpha, df) : 0;
    // The key loses its alpha bits just as each pixel does before the compare. A key that kept
    // them could never equal a masked pixel.
    const uint32_t key = sf->colorkey & ~sf->Amask;
    const uint32_t not_alpha = ~sf->Amask;
    DispatchSizes(sf->BytesPerPixel, df->BytesPerPixel, [&]<int S, int D>() {
        if constexpr (S >= 2 && D >= 2) {
            ForEachPixel<S, D>(p, [&](const uint8_t *s, uint8_t *d) {
                const uint32_t sp = Read<S>(s);
                if constexpr (Keyed) {
                    if ((sp & not_alpha) == key)
                        return;
                }
                uint32_t alpha_bits = surface_alpha;
                if constexpr (C == Conv::copy_alpha)
                    alpha_bits = df->Amask ? PackAlpha(PixelAlpha(sp, sf), df) : 0;
                Store<D>(d, Unpack(sp, sf), alpha_bits, df);
            });
        }
    });
}

constexpr QEL_BlitRoutine QEL_BlitNtoN = BlitNtoNConvert<Conv::plain, false>;
constexpr QEL_BlitRoutine QEL_BlitNtoNCopyAlpha = BlitNtoNConvert<Conv::copy_alpha, false>;
constexpr QEL_BlitRoutine QEL_BlitNtoNKey = BlitNtoNConvert<Conv::plain, true>;
constexpr QEL_BlitRoutine QEL_BlitNtoNKeyCopyAlpha = BlitNtoNConvert<Conv::copy_alpha, true>;

// Any packed source to 8 bits: the 3-3-2 value, through the table if any.
template <bool Keyed>
void BlitNto1Impl(QEL_BlitParams *p)
{
    // The colour is reduced to 3-3-2 and then looked up in the table. With a null table the 3-3-2
    // value is itself the byte stored.
    const QEL_PixelFormat *sf = p->src;
    const uint8_t *table = p->table;
    const uint32_t key = sf->colorkey & ~sf->Amask;
    const uint32_t not_alpha = ~sf->Amask;
    DispatchSizes(sf->BytesPerPixel, 1, [&]<int S, int D>() {
        if constexpr (S >= 2) {
            ForEachPixel<S, 1>(p, [&](const uint8_t *s, uint8_t *d) {
                const uint32_t sp = Read<S>(s);
                if constexpr (Keyed) {
                    if ((sp & not_alpha) == key)
                        return;
                }
                const uint8_t v = To332(Unpack(sp, sf));
                *d = table ? table[v] : v;
            });
        }
    });
}

constexpr QEL_BlitRoutine QEL_BlitNto1 = BlitNto1Impl<false>;
constexpr QEL_BlitRoutine QEL_BlitNto1Key = BlitNto1Impl<true>;

// Source and destination share a layout here, so a pixel that passes the key test is copied whole,
// alpha bits included. Only the test ignores alpha: with an alpha mask of 0x8000, a key of 0x7C1F
// also skips 0xFC1F.
void QEL_Blit2to2Key(QEL_BlitParams *p)
{
    const uint32_t not_alpha = ~p->src->Amask;
    const uint32_t key = p->src->colorkey & not_alpha;
    ForEachPixel<2, 2>(p, [=](const uint8_t *s, uint8_t *d) {
        const uint32_t sp = Read<2>(s);
        if ((sp & not_alpha) != key)
            Write<2>(d, sp);
    });
}

void QEL_Blit4to4SameRGB(QEL_BlitParams *p)
{
    const QEL_PixelFormat *sf = p->src, *df = p->dst;
    if (df->Amask) {
        const uint32_t alpha_bits = PackAlpha(sf->alpha, df);
        ForEachPixel<4, 4>(p, [=](const uint8_t *s, uint8_t *d) { Write<4>(d, Read<4>(s) | alpha_bits); });
    } else {
        // Without a destination alpha mask, the bits outside the three colour masks are cleared
        // instead of being carried over from the source.
        const uint32_t rgb = sf->Rmask | sf->Gmask | sf->Bmask;
        ForEachPixel<4, 4>(p, [=](const uint8_t *s, uint8_t *d) { Write<4>(d, Read<4>(s) & rgb); });
    }
}

// ---- 8-8-8 special cases ---------------------------------------------------

inline uint8_t Rgb888To332(uint32_t v)
{
    // The top three bits of red and green and the top two of blue move down to bits 5-7, 2-4 and
    // 0-1. 0x00FF8040 gives 0xE0 | 0x10 | 0x01 = 0xF1.
    return static_cast<uint8_t>(((v >> 16) & 0xE0) | ((v >> 11) & 0x1C) | ((v >> 6) & 0x03));
}

// The table is read without a null test, so this routine may be chosen only when the route has
// one; QEL_BlitRGB888to332 serves the other case.
void QEL_BlitRGB888to8(QEL_BlitParams *p)
{
    const uint8_t *table = p->table;
    ForEachPixel<4, 1>(p, [=](const uint8_t *s, uint8_t *d) { *d = table[Rgb888To332(Read<4>(s))]; });
}

void QEL_BlitRGB888to332(QEL_BlitParams *p)
{
    ForEachPixel<4, 1>(p, [](const uint8_t *s, uint8_t *d) { *d = Rgb888To332(Read<4>(s)); });
}

void QEL_BlitRGB888to565(QEL_BlitParams *p)
{
    ForEachPixel<4, 2>(p, [](const uint8_t *s, uint8_t *d) {
        const uint32_t v = Read<4>(s);
        // The low bits of each component are dropped, not rounded: 0x00FF8040 becomes 0xF800 |
        // 0x0400 | 0x0008 = 0xFC08.
        Write<2>(d, ((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
    });
}

void QEL_BlitRGB888to555(QEL_BlitParams *p)
{
    ForEachPixel<4, 2>(p, [](const uint8_t *s, uint8_t *d) {
        const uint32_t v = Read<4>(s);
        // Green keeps five bits here and bit 15 stays zero, so 0x00FF8040 becomes 0x7E08.
        Write<2>(d, ((v >> 9) & 0x7C00) | ((v >> 6) & 0x03E0) | ((v >> 3) & 0x001F));
    });
}

// ---- 5-6-5 expansion by table ----------------------------------------------

// A 5-6-5 pixel becomes first[low byte] + second[high byte] in one 8-8-8-8
// layout, given by the byte positions of its components.
struct Expansion {
    // Indexed by the pixel's low byte: blue in bits 0-4 and the lower three bits of green in bits
    // 5-7. The full alpha is stored here only, so that the sum counts it once.
    std::array<uint32_t, 256> first;
    // Indexed by the high byte: the upper three bits of green in bits 0-2 and red in bits 3-7.
    std::array<uint32_t, 256> second;
};

// Green is split over both tables, and each part is floored by itself. Its largest parts are 2040
// * 7 / 63 = 226 and 4 * 7 = 28, so full green gives 254 and the sum never carries into the next
// component. Red and blue each lie within one byte and reach 255.
constexpr Expansion MakeExpansion(int r_at, int g_at, int b_at, int a_at)
{
    Expansion e{};
    const auto b8 = [](uint32_t v) { return 255 * v / 31; };
    for (uint32_t i = 0; i < 256; ++i) {
        e.first[i] = (b8(i & 0x1F) << b_at) | ((4 * (i >> 5)) << g_at) | (0xFFu << a_at);
        e.second[i] = (b8(i >> 3) << r_at) | ((2040 * (i & 7) / 63) << g_at);
    }
    return e;
}

// The arguments are the bit positions of red, green, blue and alpha. The names read from the top
// byte down, so in kToRGBA8888 red sits at bit 24 and alpha at bit 0.
constexpr Expansion kToARGB8888 = MakeExpansion(16, 8, 0, 24);
constexpr Expansion kToABGR8888 = MakeExpansion(0, 8, 16, 24);
constexpr Expansion kToRGBA8888 = MakeExpansion(24, 16, 8, 0);
constexpr Expansion kToBGRA8888 = MakeExpansion(8, 16, 24, 0);

void QEL_Blit565ByTable(QEL_BlitParams *p, const Expansion &e)
{
    // Taking s[0] as the low byte relies on little-endian pixels. White, 0xFFFF, comes out as
    // 0xFFFFFEFF in the ARGB layout.
    ForEachPixel<2, 4>(p, [&e](const uint8_t *s, uint8_t *d) { Write<4>(d, e.first[s[0]] + e.second[s[1]]); });
}

// These wrappers bind one table each, because a rule holds a plain routine pointer that takes only
// the blit parameters.
void QEL_Blit565toARGB8888(QEL_BlitParams *p) { QEL_Blit565ByTable(p, kToARGB8888); }
void QEL_Blit565toABGR8888(QEL_BlitParams *p) { QEL_Blit565ByTable(p, kToABGR8888); }
void QEL_Blit565toRGBA8888(QEL_BlitParams *p) { QEL_Blit565ByTable(p, kToRGBA8888); }
void QEL_Blit565toBGRA8888(QEL_BlitParams *p) { QEL_Blit565ByTable(p, kToBGRA8888); }

// ---- special-case rules ----------------------------------------------------

enum AlphaNeed : uint32_t { kNoDstAlpha = 1, kSetAlpha = 2, kCopyAlpha = 4 };
constexpr uint32_t kMMX = 1;

// A colour mask of 0 in a rule matches any mask, and a dstbpp of 0 marks the closing entry.
// `alpha` is a set of AlphaNeed bits, of which the blit's single need must be one.
struct QEL_PackedBlitRule {
    uint32_t srcR, srcG, srcB;
    int dstbpp;
    uint32_t dstR, dstG, dstB;
    uint32_t cpu;
    void *aux_data;
    QEL_BlitRoutine blit;
    uint32_t alpha;
};

constexpr QEL_PackedBlitRule kRules1[] = {
    {0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0},
};
// These rules ask for kSetAlpha because the expansion tables write full alpha: they fit a
// destination that has alpha and a source that has none.
constexpr QEL_PackedBlitRule kRules2[] = {
    {0xF800, 0x07E0, 0x001F, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, nullptr, QEL_Blit565toARGB8888, kSetAlpha},
    {0xF800, 0x07E0, 0x001F, 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, nullptr, QEL_Blit565toABGR8888, kSetAlpha},
    {0xF800, 0x07E0, 0x001F, 4, 0xFF000000, 0x00FF0000, 0x0000FF00, 0, nullptr, QEL_Blit565toRGBA8888, kSetAlpha},
    {0xF800, 0x07E0, 0x001F, 4, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, nullptr, QEL_Blit565toBGRA8888, kSetAlpha},
    {0, 0, 0, 0, 0, 0, 0, 0, nullptr, QEL_BlitNtoN, 0},
};
constexpr QEL_PackedBlitRule kRules3[] = {
    {0, 0, 0, 0, 0, 0, 0, 0, nullptr, QEL_BlitNtoN, 0},
};
// The two special routines write no alpha bits, so they are limited to destinations without an
// alpha mask.
constexpr QEL_PackedBlitRule kRules4[] = {
    {0x00FF0000, 0x0000FF00, 0x000000FF, 2, 0xF800, 0x07E0, 0x001F, 0, nullptr, QEL_BlitRGB888to565, kNoDstAlpha},
    {0x00FF0000, 0x0000FF00, 0x000000FF, 2, 0x7C00, 0x03E0, 0x001F, 0, nullptr, QEL_BlitRGB888to555, kNoDstAlpha},
    {0, 0, 0, 0, 0, 0, 0, 0, nullptr, QEL_BlitNtoN, 0},
};
// Indexed by the source's bytes per pixel, which must be 1 to 4, since slot 0 holds no list.
constexpr const QEL_PackedBlitRule *QEL_PackedBlitRules[] = {nullptr, kRules1, kRules2, kRules3, kRules4};

bool MaskMatches(uint32_t rule, uint32_t actual)
{
    return rule == 0 || rule == actual;
}

// Asked only when a rule requires a feature, so formats without such rules never
// query the processor.
uint32_t ProcessorFeatures()
{
    return QEL_HasMMX() ? kMMX : 0;
}

// The first rule that passes every test wins, so the order within a list matters. If none does,
// the loop stops at the closing entry and returns it as the default, which is why each list must
// end with one.
const QEL_PackedBlitRule &MatchRule(const QEL_PixelFormat *s, const QEL_PixelFormat *d, uint32_t need)
{
    const QEL_PackedBlitRule *rule = QEL_PackedBlitRules[s->BytesPerPixel];
    for (; rule->dstbpp != 0; ++rule) {
        if (!MaskMatches(rule->srcR, s->Rmask) || !MaskMatches(rule->srcG, s->Gmask) ||
            !MaskMatches(rule->srcB, s->Bmask) || !MaskMatches(rule->dstR, d->Rmask) ||
            !MaskMatches(rule->dstG, d->Gmask) || !MaskMatches(rule->dstB, d->Bmask))
            continue;
        if (rule->dstbpp != d->BytesPerPixel || !(rule->alpha & need))
            continue;
        if (rule->cpu && (rule->cpu & ProcessorFeatures()) != rule->cpu)
            continue;
        break;
    }
    return *rule;
}

} // namespace

// Bit 1 of the index hands the choice to the alpha family, whatever bit 0 says. An index of 1 asks
// for a colour key, and 0 goes on to the plain conversions.
QEL_BlitRoutine QEL_ChoosePackedBlit(QEL_Surface *src, int index)
{
    QEL_BlitRoute *route = src->map;
    const QEL_PixelFormat *s = src->format;
    const QEL_PixelFormat *d = route->dst->format;
    // Every routine here and in the alpha family writes whole bytes per pixel:
    // a destination packing several pixels into a byte has none.
    if (d->BitsPerPixel < 8)
        return nullptr;
    if (index & 2)
        return QEL_ChooseAlphaBlit(src, index);
    if (index == 1) {
        if (s->BytesPerPixel == 2 && route->identity)
            return QEL_Blit2to2Key;
        if (d->BytesPerPixel == 1)
            return QEL_BlitNto1Key;
        // Each pixel's alpha can be carried over only if both formats have an alpha mask;
        // otherwise the plain keyed routine sets the alpha bits.
        if (s->Amask && d->Amask)
            return QEL_BlitNtoNKeyCopyAlpha;
        return QEL_BlitNtoNKey;
    }
    if (d->BytesPerPixel == 1) {
        if (s->BytesPerPixel == 4 && s->Rmask == 0x00FF0000 && s->Gmask == 0x0000FF00 && s->Bmask == 0x000000FF)
            return route->table ? QEL_BlitRGB888to8 : QEL_BlitRGB888to332;
        return QEL_BlitNto1;
    }
    // Exactly one need applies to a pair of formats. A 5-6-5 source into a destination with alpha
    // gives kSetAlpha, the bit the 5-6-5 rules carry.
    const uint32_t need = !d->Amask ? kNoDstAlpha : (!s->Amask ? kSetAlpha : kCopyAlpha);
    const QEL_PackedBlitRule &rule = MatchRule(s, d, need);
    route->choice->aux_data = rule.aux_data;
    // QEL_BlitNtoN in the closing entry also signals that no special rule matched, so only then
    // are the general routines below considered.
    if (rule.blit != QEL_BlitNtoN)
        return rule.blit;
    if (s->BytesPerPixel == 4 && d->BytesPerPixel == 4 && s->Rmask == d->Rmask && s->Gmask == d->Gmask &&
        s->Bmask == d->Bmask)
        return QEL_Blit4to4SameRGB;
    return need == kCopyAlpha ? QEL_BlitNtoNCopyAlpha : QEL_BlitNtoN;
}

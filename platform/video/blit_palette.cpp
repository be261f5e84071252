// Inner blit routines for palette-indexed sources: 1-bit bitmaps and 8-bit
// palettised surfaces, plain, colour-keyed and blended with the per-surface
// alpha, onto destinations of 1 to 4 bytes per pixel.  Plain and keyed copies
// look indices up in the route's translation table; blends read the source
// palette.  One template per family; the tables below name the instances.
#include "platform/video/pixel_access.h"
#include "platform/video/pixel_format.h"

namespace {

using namespace qel::px;

enum class Mode { plain, key, alpha, alpha_key };

constexpr bool Keyed(Mode m) { return m == Mode::key || m == Mode::alpha_key; }
constexpr bool Blended(Mode m) { return m == Mode::alpha || m == Mode::alpha_key; }

// The destination pixel of a source index.  1-byte destinations without a
// table take the index itself (palettes equal, or an identity route).
template <int DBpp>
inline uint32_t Entry(const uint8_t *table, unsigned index)
{
    if constexpr (DBpp == 1)
        return table ? table[index] : index;
    else if constexpr (DBpp == 3)
        return Read<3>(table + 4 * index);
    else
        return Read<DBpp>(table + DBpp * index);
}

template <int DBpp, Mode M>
inline void PutIndex(const QEL_BlitParams *p, unsigned index, uint8_t *d)
{
    if constexpr (Keyed(M)) {
        if (index == p->src->colorkey)
            return;
    }
    if constexpr (Blended(M)) {
        const QEL_Color c = QEL_PaletteColor(p->src->palette, index);
        const Rgb dc = Unpack(Read<DBpp>(d), p->dst);
        Store<DBpp>(d, Blend(Rgb{c.r, c.g, c.b}, dc, p->src->alpha), 0, p->dst);
    } else {
        Write<DBpp>(d, Entry<DBpp>(p->table, index));
    }
}

template <int DBpp, Mode M>
void Pal8Blit(QEL_BlitParams *p)
{
    ForEachPixel<1, DBpp>(p, [p](const uint8_t *s, uint8_t *d) { PutIndex<DBpp, M>(p, *s, d); });
}

// 1-bit rows: most significant bit first; the rectangle may start inside a
// byte, and each row begins a whole number of bytes after the previous one.
template <int DBpp, Mode M>
void MonoBlit(QEL_BlitParams *p)
{
    const int w = p->d_width;
    const int s_stride = (p->s_bit_x + w + 7) / 8 + p->s_skip;
    const uint8_t *row = p->s_pixels;
    uint8_t *d = p->d_pixels;
    for (int y = 0; y < p->d_height; ++y, row += s_stride, d += p->d_skip) {
        const uint8_t *s = row;
        unsigned byte = static_cast<unsigned>(*s) << p->s_bit_x;
        int left = 8 - p->s_bit_x;
        for (int x = 0; x < w; ++x, d += DBpp) {
            if (left == 0) {
                byte = *++s;
                left = 8;
            }
            PutIndex<DBpp, M>(p, (byte >> 7) & 1, d);
            byte <<= 1;
            --left;
        }
    }
}

constexpr QEL_BlitRoutine QEL_BlitMonoTo1 = MonoBlit<1, Mode::plain>;
constexpr QEL_BlitRoutine QEL_BlitMonoTo2 = MonoBlit<2, Mode::plain>;
constexpr QEL_BlitRoutine QEL_BlitMonoTo3 = MonoBlit<3, Mode::plain>;
constexpr QEL_BlitRoutine QEL_BlitMonoTo4 = MonoBlit<4, Mode::plain>;
constexpr QEL_BlitRoutine QEL_BlitMonoTo1Key = MonoBlit<1, Mode::key>;
constexpr QEL_BlitRoutine QEL_BlitMonoTo2Key = MonoBlit<2, Mode::key>;
constexpr QEL_BlitRoutine QEL_BlitMonoTo3Key = MonoBlit<3, Mode::key>;
constexpr QEL_BlitRoutine QEL_BlitMonoTo4Key = MonoBlit<4, Mode::key>;

constexpr QEL_BlitRoutine QEL_BlitPal8To1 = Pal8Blit<1, Mode::plain>;
constexpr QEL_BlitRoutine QEL_BlitPal8To2 = Pal8Blit<2, Mode::plain>;
constexpr QEL_BlitRoutine QEL_BlitPal8To3 = Pal8Blit<3, Mode::plain>;
constexpr QEL_BlitRoutine QEL_BlitPal8To4 = Pal8Blit<4, Mode::plain>;
constexpr QEL_BlitRoutine QEL_BlitPal8To1Key = Pal8Blit<1, Mode::key>;
constexpr QEL_BlitRoutine QEL_BlitPal8To2Key = Pal8Blit<2, Mode::key>;
constexpr QEL_BlitRoutine QEL_BlitPal8To3Key = Pal8Blit<3, Mode::key>;
constexpr QEL_BlitRoutine QEL_BlitPal8To4Key = Pal8Blit<4, Mode::key>;

// The blends take the destination size at run time: one entry serves 2 to 4.
template <Mode M, template <int, Mode> class Family>
void BlendAnyDst(QEL_BlitParams *p);

template <int DBpp, Mode M>
struct MonoFamily {
    static void Run(QEL_BlitParams *p) { MonoBlit<DBpp, M>(p); }
};
template <int DBpp, Mode M>
struct Pal8Family {
    static void Run(QEL_BlitParams *p) { Pal8Blit<DBpp, M>(p); }
};

template <Mode M, template <int, Mode> class Family>
void BlendAnyDst(QEL_BlitParams *p)
{
    switch (p->dst->BytesPerPixel) {
    case 2: Family<2, M>::Run(p); break;
    case 3: Family<3, M>::Run(p); break;
    case 4: Family<4, M>::Run(p); break;
    default: break;
    }
}

constexpr QEL_BlitRoutine QEL_BlitMonoToNAlpha = BlendAnyDst<Mode::alpha, MonoFamily>;
constexpr QEL_BlitRoutine QEL_BlitMonoToNAlphaKey = BlendAnyDst<Mode::alpha_key, MonoFamily>;
constexpr QEL_BlitRoutine QEL_BlitPal8ToNAlpha = BlendAnyDst<Mode::alpha, Pal8Family>;
constexpr QEL_BlitRoutine QEL_BlitPal8ToNAlphaKey = BlendAnyDst<Mode::alpha_key, Pal8Family>;

// Rows: blit index; columns: destination kind (0 for under 8 bits, else bytes).
constexpr QEL_BlitRoutine kMonoBlits[4][5] = {
    {nullptr, QEL_BlitMonoTo1, QEL_BlitMonoTo2, QEL_BlitMonoTo3, QEL_BlitMonoTo4},
    {nullptr, QEL_BlitMonoTo1Key, QEL_BlitMonoTo2Key, QEL_BlitMonoTo3Key, QEL_BlitMonoTo4Key},
    {nullptr, nullptr, QEL_BlitMonoToNAlpha, QEL_BlitMonoToNAlpha, QEL_BlitMonoToNAlpha},
    {nullptr, nullptr, QEL_BlitMonoToNAlphaKey, QEL_BlitMonoToNAlphaKey, QEL_BlitMonoToNAlphaKey},
};
constexpr QEL_BlitRoutine kPal8Blits[4][5] = {
    {nullptr, QEL_BlitPal8To1, QEL_BlitPal8To2, QEL_BlitPal8To3, QEL_BlitPal8To4},
    {nullptr, QEL_BlitPal8To1Key, QEL_BlitPal8To2Key, QEL_BlitPal8To3Key, QEL_BlitPal8To4Key},
    {nullptr, nullptr, QEL_BlitPal8ToNAlpha, QEL_BlitPal8ToNAlpha, QEL_BlitPal8ToNAlpha},
    {nullptr, nullptr, QEL_BlitPal8ToNAlphaKey, QEL_BlitPal8ToNAlphaKey, QEL_BlitPal8ToNAlphaKey},
};

int DestinationKind(const QEL_Surface *src)
{
    const QEL_PixelFormat *d = src->map->dst->format;
    if (d->BitsPerPixel < 8 || d->BytesPerPixel > 4)
        return 0;
    return d->BytesPerPixel;
}

} // namespace

QEL_BlitRoutine QEL_ChooseMonoBlit(QEL_Surface *src, int index)
{
    if (src->format->BitsPerPixel != 1)
        return nullptr;
    return kMonoBlits[index & 3][DestinationKind(src)];
}

QEL_BlitRoutine QEL_ChoosePal8Blit(QEL_Surface *src, int index)
{
    return kPal8Blits[index & 3][DestinationKind(src)];
}

// The null, smoothing and deblocking post-filters and the deblocking weights.
#include "sound/mpeg/video/video_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The part of the region that both the source picture and the overlay hold:
// a region the caller set wider than the overlay, or reaching past the
// picture, is cut here so that no run reads or writes outside either.
struct Area {
    int x, y, w, h;
};

bool Fit(const QEL_Overlay *dest, const QEL_Overlay *source, const QEL_Rect *region, Area *area)
{
    if (!dest || !source || !region || dest->planes < 3 || source->planes < 3 || !dest->pixels ||
        !dest->pitches || !source->pixels || !source->pitches)
        return false;
    area->x = std::max<int>(0, region->x);
    area->y = std::max<int>(0, region->y);
    area->w = std::min({int(region->w), dest->w, source->w - area->x});
    area->h = std::min({int(region->h), dest->h, source->h - area->y});
    return area->w > 0 && area->h > 0;
}

// The chrominance planes are copied by every filter: the source's at
// (x / 2, y / 2), one chrominance row for each even luminance row of the
// region, w / 2 bytes each.
void CopyChroma(QEL_Overlay *dest, const QEL_Overlay *source, const Area &a)
{
    for (int p = 1; p <= 2; ++p) {
        const int sp = source->pitches[p], dp = dest->pitches[p];
        const uint8_t *in = source->pixels[p] + (a.y / 2) * sp + a.x / 2;
        uint8_t *out = dest->pixels[p];
        for (int i = 0; i < a.h; i += 2)
            std::memcpy(out + (i / 2) * dp, in + (i / 2) * sp, size_t(a.w / 2));
    }
}

// The luminance walk of the two improving filters: the region's first and
// last rows and columns are copied (they lack a neighbour inside the
// region), every other pixel is what `inner` makes of it and its four
// neighbours.  inner(up, row, down, j, X, Y) gets the source rows around the
// pixel, its column j in them and its picture coordinates.
template <typename Inner>
void FilterLuma(QEL_Overlay *dest, const QEL_Overlay *source, const Area &a, Inner inner)
{
    const int sp = source->pitches[0], dp = dest->pitches[0];
    const uint8_t *in = source->pixels[0] + a.y * sp + a.x;
    uint8_t *out = dest->pixels[0];
    for (int i = 0; i < a.h; ++i, in += sp, out += dp) {
        if (i == 0 || i == a.h - 1 || a.w < 3) {
            std::memcpy(out, in, size_t(a.w));
            continue;
        }
        out[0] = in[0];
        for (int j = 1; j < a.w - 1; ++j)
            out[j] = inner(in - sp, in, in + sp, j, a.x + j, a.y + i);
        out[a.w - 1] = in[a.w - 1];
    }
}

MOVLA_Filter *NewFilter(uint32_t flags, void *data,
                        void (*run)(QEL_Overlay *, QEL_Overlay *, QEL_Rect *, MOVLA_FilterInfo *, void *))
{
    auto *f = static_cast<MOVLA_Filter *>(std::calloc(1, sizeof(MOVLA_Filter)));
    if (!f)
        return nullptr;
    f->flags = flags;
    f->data = data;
    f->run = run;
    f->destroy = MOVLA_FreeFilter;
    return f;
}

} // namespace

MOVLA_Filter *MOVLA_CreateNullFilter() { return NewFilter(0, nullptr, MOVLA_NullFilterRun); }

MOVLA_Filter *MOVLA_CreateSmoothingFilter() { return NewFilter(0, nullptr, MOVLA_SmoothingFilterRun); }

MOVLA_Filter *MOVLA_CreateDeblockingFilter()
{
    uint16_t *table = MOVLA_BuildDeblockingTable();
    if (!table)
        return nullptr;
    MOVLA_Filter *f = NewFilter(MOVLA_FILTER_WANTS_QSCALE, table, MOVLA_DeblockingFilterRun);
    if (!f)
        std::free(table);
    return f;
}

void MOVLA_FreeFilter(MOVLA_Filter *filter)
{
    if (!filter)
        return;
    std::free(filter->data);
    std::free(filter);
}

void MOVLA_NullFilterRun(QEL_Overlay *dest, QEL_Overlay *source, QEL_Rect *region, MOVLA_FilterInfo *, void *)
{
    Area a;
    if (!Fit(dest, source, region, &a))
        return;
    const int sp = source->pitches[0], dp = dest->pitches[0];
    const uint8_t *in = source->pixels[0] + a.y * sp + a.x;
    for (int i = 0; i < a.h; ++i)
        std::memcpy(dest->pixels[0] + i * dp, in + i * sp, size_t(a.w));
    CopyChroma(dest, source, a);
}

void MOVLA_SmoothingFilterRun(QEL_Overlay *dest, QEL_Overlay *source, QEL_Rect *region, MOVLA_FilterInfo *,
                              void *)
{
    Area a;
    if (!Fit(dest, source, region, &a))
        return;
    FilterLuma(dest, source, a, [](const uint8_t *up, const uint8_t *row, const uint8_t *down, int j, int, int) {
        return uint8_t((up[j] + 4 * row[j] + row[j - 1] + row[j + 1] + down[j]) >> 3);
    });
    CopyChroma(dest, source, a);
}

void MOVLA_DeblockingFilterRun(QEL_Overlay *dest, QEL_Overlay *source, QEL_Rect *region, MOVLA_FilterInfo *info,
                               void *data)
{
    Area a;
    if (!Fit(dest, source, region, &a))
        return;
    const auto *table = static_cast<const uint16_t *>(data);
    const uint16_t *qscale = info ? info->mb_qscale : nullptr;
    const int mb_width = source->w / 16;
    FilterLuma(dest, source, a,
               [=](const uint8_t *up, const uint8_t *row, const uint8_t *down, int j, int X, int Y) -> uint8_t {
                   const int e = row[j];
                   if (!table || !qscale)
                       return uint8_t(e);
                   const int q = std::min<int>(qscale[(Y >> 4) * mb_width + (X >> 4)], 31);
                   if (q == 0)
                       return uint8_t(e);
                   const int u = up[j], b = down[j], l = row[j - 1], r = row[j + 1];
                   const uint32_t wu = table[DeblockingIndex(q, e - u, Y & 7)];
                   const uint32_t wb = table[DeblockingIndex(q, e - b, Y & 7)];
                   const uint32_t wl = table[DeblockingIndex(q, e - l, X & 7)];
                   const uint32_t wr = table[DeblockingIndex(q, e - r, X & 7)];
                   // Four weights of at most 65535 leave the centre a share
                   // of at least 4 in 262144, so the sum stays a pixel value.
                   const uint32_t sum =
                       uint32_t(e) * (262144u - wu - wb - wl - wr) + wu * u + wb * b + wl * l + wr * r;
                   return uint8_t(sum >> 18);
               });
    CopyChroma(dest, source, a);
}

uint16_t *MOVLA_BuildDeblockingTable()
{
    auto *t = static_cast<uint16_t *>(std::calloc(kDeblockingTableEntries, sizeof(uint16_t)));
    if (!t)
        return nullptr;
    // Weights rise with the quantiser (coarser coding, more blocking to
    // smooth), fall with the difference (a real edge stays), and are
    // strongest at the block borders, positions 0 and 7.  A difference of 0
    // gives 65536, which 16 bits keep as 0: the neighbour equals the centre
    // then, so it makes no difference.
    for (uint32_t q = 1; q < 32; ++q) {
        const uint32_t a = q * q;
        for (int d = -256; d < 256; ++d) {
            const uint32_t D = uint32_t(d * d);
            const auto weight = [&](uint32_t k) { return uint16_t(k * a * 65536u / (k * a + D)); };
            const uint16_t e8 = weight(9), e2 = weight(5), e1 = weight(1);
            uint16_t *entry = t + DeblockingIndex(int(q), d, 0);
            entry[0] = entry[7] = e8;
            entry[1] = entry[6] = e2;
            entry[2] = entry[3] = entry[4] = entry[5] = e1;
        }
    }
    return t;
}

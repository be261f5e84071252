/*
 * video_filters.h - the video part's post-filters: each copies the visible
 * region of a decoded picture into the part's YV12 overlay, and may improve
 * it on the way.
 *
 * Three filters: the null filter (a plain copy, installed in every video part
 * from the start), a luminance smoothing filter, and a deblocking filter that
 * weighs each pixel's neighbours by the quantiser of its macroblock and by
 * where the pixel sits in its 8 x 8 block.  Chrominance is copied by all
 * three.  A filter's run writes the whole overlay and nothing beyond it:
 * regions larger than the overlay or reaching past the picture are cut to
 * fit, and regions one pixel narrow or low are copied.
 *
 * The filters are records of plain functions (movla_types.h), so that a
 * caller can hand its own to MOVLA_SetVideoFilter; these constructors return
 * null when memory runs out, and MOVLA_FreeFilter releases any of them.
 */
#ifndef VANTU_MPEG_VIDEO_FILTERS_H
#define VANTU_MPEG_VIDEO_FILTERS_H

#include <cstdint>

#include "sound/mpeg/movla_types.h"

MOVLA_Filter *MOVLA_CreateNullFilter();
MOVLA_Filter *MOVLA_CreateSmoothingFilter();
// Null also when its weight table cannot be had (nothing stays allocated).
MOVLA_Filter *MOVLA_CreateDeblockingFilter();
// Frees the private data, then the record; nothing for null.
void MOVLA_FreeFilter(MOVLA_Filter *filter);

void MOVLA_NullFilterRun(QEL_Overlay *dest, QEL_Overlay *source, QEL_Rect *region, MOVLA_FilterInfo *info,
                         void *data);
void MOVLA_SmoothingFilterRun(QEL_Overlay *dest, QEL_Overlay *source, QEL_Rect *region, MOVLA_FilterInfo *info,
                              void *data);
// data: the weight table of MOVLA_BuildDeblockingTable; info->mb_qscale the
// picture's quantisers (without them every pixel is copied).
void MOVLA_DeblockingFilterRun(QEL_Overlay *dest, QEL_Overlay *source, QEL_Rect *region,
                               MOVLA_FilterInfo *info, void *data);

// The deblocking weights, T[q][d][p] at q * 4096 + (d + 256) * 8 + p for
// quantiser q (0 to 31), pixel difference d (-256 to 255) and position p (0
// to 7) in the block; null without memory.  Released with std::free.
inline constexpr int kDeblockingTableEntries = 32 * 512 * 8;
uint16_t *MOVLA_BuildDeblockingTable();
inline int DeblockingIndex(int q, int d, int p) { return q * 4096 + (d + 256) * 8 + p; }

#endif

/*
 * movla_types.h - the records the player's flat interface shares with the
 * video part: the caller's display callback and the video post-filter.
 */
#ifndef VANTU_MPEG_MOVLA_TYPES_H
#define VANTU_MPEG_MOVLA_TYPES_H

#include <cstdint>

#include "qel_video.h"

// Called after each shown picture with the destination rectangle on the
// caller's surface; its result is not used.
typedef int (*MOVLA_DisplayCallback)(QEL_Surface *surface, int x, int y, int width, int height);

// A video post-filter: copies the visible region of a decoded picture into
// the overlay, improving it on the way.  Its run operation takes the
// destination overlay, the source picture, the region, the per-picture
// information the flags ask for and the private data; the records those
// point to come with the video decoder.
struct MOVLA_Filter {
    uint32_t flags;        // 1: wants macroblock quantisers, 2: wants error estimates
    void *data;            // owned by the filter
    void (*run)(void *destination, void *source, QEL_Rect *region, void *info, void *data);
    void (*destroy)(MOVLA_Filter *filter);
};

#endif

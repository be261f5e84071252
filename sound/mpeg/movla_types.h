/*
 * movla_types.h - the records the player's flat interface shares with the
 * video part: the caller's display callback and the video post-filter.
 */
#ifndef VANTU_MPEG_MOVLA_TYPES_H
#define VANTU_MPEG_MOVLA_TYPES_H

#include <cstdint>

#include "qel_overlay.h"
#include "qel_video.h"

// Called after each shown picture with the destination rectangle on the
// caller's surface; its result is not used.
typedef int (*MOVLA_DisplayCallback)(QEL_Surface *surface, int x, int y, int width, int height);

// What a filter may ask to know of the picture it runs on; a field it did
// not ask for (or that the picture lacks) is null.
struct MOVLA_FilterInfo {
    // Per macroblock, row-major, padded width / 16 per row: 0 for an intra
    // macroblock, else the quantiser scale it was decoded with.
    const uint16_t *mb_qscale;
    // Per luminance pixel of the padded picture, row-major: the expected
    // squared coding error there.
    const uint16_t *pixel_error;
};

enum : uint32_t {
    MOVLA_FILTER_WANTS_QSCALE = 1,
    MOVLA_FILTER_WANTS_ERROR = 2,
};

// A video post-filter: copies the visible region of a decoded picture into
// the overlay, improving it on the way.  Its run operation takes the
// destination overlay (of the region's size), the source picture (a YV12
// record of the padded picture: Y, then V = Cr, then U = Cb), the region in
// picture coordinates, the information its flags ask for and its private
// data.
struct MOVLA_Filter {
    uint32_t flags;        // MOVLA_FILTER_WANTS_QSCALE, MOVLA_FILTER_WANTS_ERROR
    void *data;            // owned by the filter
    void (*run)(QEL_Overlay *destination, QEL_Overlay *source, QEL_Rect *region, MOVLA_FilterInfo *info,
                void *data);
    void (*destroy)(MOVLA_Filter *filter);
};

#endif

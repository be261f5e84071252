/*
 * video_idct.h - the integer inverse DCT of the video decoder, in place on
 * an 8 x 8 block of signed 16-bit values in natural (row-major) order: a row
 * pass and a column pass of the fast separable transform with 13-bit
 * fixed-point constants.  Its sparse cases (inputs that are zero) use
 * constants of their own, so results depend on which inputs are zero; every
 * pass stores 16-bit values (wrapping) and the 32-bit sums wrap as two's
 * complement.  The noise base of the display path comes from it too.
 */
#ifndef VANTU_MPEG_VIDEO_IDCT_H
#define VANTU_MPEG_VIDEO_IDCT_H

#include <cstdint>

void InverseDct(int16_t *block);
// The same transform in plain integer code: what InverseDct runs on machines
// without the vector instructions it uses.
void InverseDctPortable(int16_t *block);
// For a block whose only coefficient stands at natural `position`: the DC
// shortcut (rounding halves away from zero) at position 0, else InverseDct.
void InverseDctSparse(int16_t *block, int position);

#endif

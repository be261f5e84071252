/*
 * video_decoder.h - how the files of the video decoder call one another: the
 * header parsers, the slice and macroblock layer, block coefficients and
 * prediction.  Not for the video part; it uses video_stream.h.
 */
#ifndef VANTU_MPEG_VIDEO_DECODER_H
#define VANTU_MPEG_VIDEO_DECODER_H

#include <cstdint>

#include "sound/mpeg/video/video_stream.h"

// Squared transform of the non-intra matrix, for the display path's error
// estimates.
void ComputeNoiseBase(VidStream *vs);

// After the start code (still unread) of each header.
void ParseSeqHead(VidStream *vs);
void ParseGOP(VidStream *vs);
// True when the picture is to be decoded; a skipped one is paced here.
bool ParsePicture(VidStream *vs);
// Skips to the next picture, group or sequence and paces the picture.
void SkipPicture(VidStream *vs);
void HandOffPicture(VidStream *vs);

int ParseSlice(VidStream *vs);

enum class MacroblockStop {
    Budget,       // 100 macroblocks decoded, in the middle of a slice
    StartCode,    // the slice ended
    Abandoned,    // address out of range or a damaged block: at the next start code
    FilmEnded,
};
MacroblockStop DecodeMacroblocks(VidStream *vs);

// Reads, dequantises and transforms block b (0 to 5) into vs->block; false
// when its codes could not be read (the slice is then damaged).
bool ParseReconBlock(int b, VidStream *vs);
// The same reading, with the coefficients thrown away.
bool ParseAwayBlock(int b, VidStream *vs);

void ForwardMotionVector(int *right, int *down, VidStream *vs);
void BackwardMotionVector(int *right, int *down, VidStream *vs);

// A macroblock's prediction and residual, block by block (video_motion.cpp).
struct MacroblockMotion {
    bool forward;      // predict from the forward reference
    bool backward;     // predict from the backward reference (B only)
    int right_for, down_for;
    int right_back, down_back;
};
// Block b of the current macroblock: an intra block written, or the
// prediction the motion asks for, with vs->block added when `residual`.
void ReconstructBlock(VidStream *vs, int b, bool intra, const MacroblockMotion &m, bool residual);
// The macroblocks from vs->past_mb_addr + 1 up to `address` - 1.
void ReconstructSkipped(VidStream *vs, int address);

#endif

/*
 * video_bits.h - bit reading over the video decoder's word buffer, the
 * start-code search, and the collection of extension, user and extra
 * information bytes.
 *
 * The buffer holds the stream's bytes as big-endian words, so n bits are a
 * shift of the two words at the read position.  Every read first makes sure
 * that two words are left (refilling from the queue); once the queue is dry a
 * zero word and a sequence end code stand behind the last data word, and once
 * even the data words are used up the reader is parked on zero words that
 * nothing ever writes, so no read leaves the allocation.  The coefficient
 * reader takes its own copy of the position (video_block.cpp) and checks it
 * against VidReadLimit.
 */
#ifndef VANTU_MPEG_VIDEO_BITS_H
#define VANTU_MPEG_VIDEO_BITS_H

#include <cstdint>

#include "sound/mpeg/video/video_stream.h"

// Words allocated behind the buffer proper: the two appended words, then
// zeros that are never written, where an exhausted reader is parked and into
// which a block's reads may run before its limit check stops them.
inline constexpr int VID_GUARD_WORDS = 96;

// Start codes the decoder dispatches on.
inline constexpr uint32_t VID_PICTURE_START = 0x00000100;
inline constexpr uint32_t VID_SLICE_MIN = 0x00000101;
inline constexpr uint32_t VID_SLICE_MAX = 0x000001AF;
inline constexpr uint32_t VID_USER_START = 0x000001B2;
inline constexpr uint32_t VID_SEQ_START = 0x000001B3;
inline constexpr uint32_t VID_SEQ_ERROR = 0x000001B4;
inline constexpr uint32_t VID_EXT_START = 0x000001B5;
inline constexpr uint32_t VID_SEQ_END = 0x000001B7;
inline constexpr uint32_t VID_GOP_START = 0x000001B8;
inline constexpr uint32_t VID_ISO_END = 0x000001B9;

// Refills from the queue: 1 when data were added, 0 when there are no more
// (the zero word and the end code are then behind the words left).
int RefillBitBuffer(VidStream *vs);
// Refills when fewer than two words are left; parks an exhausted reader.
void RefillOnUnderflow(VidStream *vs);
// Moves to the next start code the decoder cares about: 1 found (unread, at
// the read position), -2 the data ran out.
int FindNextStartCode(VidStream *vs);
// Bytes up to the next start-code prefix, replacing what *into held.
void CollectExtensionData(VidStream *vs, VidData *into);
// The extra-information bytes of a picture or slice header.
void CollectExtraBitInfo(VidStream *vs, VidData *into);
void FreeVidData(VidData *data);
// Bits of data left in the buffer, the appended words not counted.
int64_t VidDataBitsLeft(const VidStream *vs);
// One past the last word a read may touch and still stand on stream data or
// the appended end.
const uint32_t *VidReadLimit(const VidStream *vs);

inline void VidUnderflowCheck(VidStream *vs)
{
    if (vs->buf_length < 2)
        RefillOnUnderflow(vs);
}

// The next 32 bits at the read position, without a buffer check.
inline uint32_t VidWindow(const VidStream *vs)
{
    const uint64_t pair = uint64_t(vs->buffer[0]) << 32 | vs->buffer[1];
    return uint32_t((pair << vs->bit_offset) >> 32);
}

// n from 1 to 32.
inline uint32_t VidPeekBits(VidStream *vs, int n)
{
    VidUnderflowCheck(vs);
    return VidWindow(vs) >> (32 - n);
}

inline void VidAdvance(VidStream *vs, int n)
{
    vs->bit_offset += n;
    if (vs->bit_offset >= 32) {
        vs->bit_offset -= 32;
        vs->buffer++;
        vs->buf_length--;
    }
}

inline void VidFlushBits(VidStream *vs, int n)
{
    VidUnderflowCheck(vs);
    VidAdvance(vs, n);
}

inline uint32_t VidGetBits(VidStream *vs, int n)
{
    VidUnderflowCheck(vs);
    const uint32_t value = VidWindow(vs) >> (32 - n);
    VidAdvance(vs, n);
    return value;
}

inline bool VidPeekBitsEqual(VidStream *vs, int n, uint32_t value) { return VidPeekBits(vs, n) == value; }

#endif

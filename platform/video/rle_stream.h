// rle_stream.h - the layout of the two run-length streams, shared by the
// encoder, the decoder and the blits.  Counts are little-endian; the colour-key
// stream counts in bytes for pixels of 1 to 3 bytes and in 16-bit words for
// 4-byte pixels; the alpha stream starts with the target format and holds each
// row as an opaque part and a translucent part.
#ifndef QEL_VIDEO_RLE_STREAM_H
#define QEL_VIDEO_RLE_STREAM_H

#include <cstdint>
#include <cstring>

#include "qel_video.h"

namespace qel::rle {

// The destination format at the head of an alpha stream (24 bytes).
struct TargetFormat {
    uint8_t BytesPerPixel;
    uint8_t Rloss, Gloss, Bloss;
    uint8_t Rshift, Gshift, Bshift, Ashift;
    uint32_t Rmask, Gmask, Bmask, Amask;
};
static_assert(sizeof(TargetFormat) == 24);

inline constexpr size_t kHeaderSize = sizeof(TargetFormat);

inline int KeyCountBytes(int bpp) { return bpp == 4 ? 2 : 1; }
inline int KeyCountMax(int bpp) { return bpp == 4 ? 65535 : 255; }
// Opaque parts count in bytes for 2-byte targets, in words for 4-byte ones,
// with 255 the largest count in both; translucent parts count in words.
inline int OpaqueCountBytes(int dst_bpp) { return dst_bpp == 2 ? 1 : 2; }
inline constexpr int kOpaqueMax = 255;
inline constexpr int kTranslucentMax = 65535;

inline unsigned ReadCount(const uint8_t *&p, int bytes)
{
    unsigned v = p[0];
    if (bytes == 2)
        v |= unsigned{p[1]} << 8;
    p += bytes;
    return v;
}

} // namespace qel::rle

#endif

/*
 * chunk_walk.h - walking the chunks of RIFF (WAV) and IFF (AIFF) files: each
 * chunk is a 4-byte id, a 4-byte size and the data, followed by a pad byte when
 * the size is odd.
 *
 * Some writers leave the pad byte out.  After an odd-sized chunk the walk takes
 * the unpadded position only when a known chunk id stands there and none
 * stands at the padded one; anything else follows the format's rule.  Every
 * step moves forward by at least the 8 header bytes, so no size can make the
 * walk go back or stand still.
 */
#ifndef VANTU_DECODERS_CHUNK_WALK_H
#define VANTU_DECODERS_CHUNK_WALK_H

#include <cstdint>
#include <span>

#include "qel_rwops.h"

namespace vantu {

struct ChunkFormat {
    bool big_endian_sizes;
    std::span<const char *const> known_ids;   // four characters each
};

extern const ChunkFormat kRiffChunks;
extern const ChunkFormat kIffChunks;

// Where the chunk whose data starts at data_start and holds size bytes ends,
// the pad byte included or not as above; -1 when the stream cannot tell.
int64_t ChunkEnd(QEL_RWops *rw, const ChunkFormat &format, int64_t data_start, uint32_t size);

// From the current position, skips chunks until one with the id; true with the
// stream just behind that id (before its size).
bool FindChunk(QEL_RWops *rw, const ChunkFormat &format, const char *id);

} // namespace vantu

#endif

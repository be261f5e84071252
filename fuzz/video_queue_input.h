// The fuzz input as a video stream's queue: packets of an odd size, so that
// pictures, slices and start codes straddle packet boundaries, then the
// end-of-data marker, with the reader on the first packet.
#ifndef QEL_FUZZ_VIDEO_QUEUE_INPUT_H
#define QEL_FUZZ_VIDEO_QUEUE_INPUT_H

#include <cstddef>
#include <cstdint>

#include "sound/mpeg/mpeg_queue.h"

inline void QueueAsVideoStream(MPEGqueue &queue, const uint8_t *data, size_t size)
{
    constexpr size_t kPacket = 4093;
    for (size_t at = 0; at < size; at += kPacket)
        queue.InsertPacket(data + at, uint32_t(size - at < kPacket ? size - at : kPacket), -1.0);
    queue.InsertPacket(nullptr, 0, -1.0);
    queue.NextPacket(true, true);
}

#endif

/*
 * pcm_span.h - the stretch of a stream that holds a container's PCM: where it
 * starts, how long it is and how much is left, with the read, rewind and seek
 * that WAV, AIFF, AU and raw share.  A total below 0 means "to the end of the
 * stream".
 */
#ifndef VANTU_DECODERS_PCM_SPAN_H
#define VANTU_DECODERS_PCM_SPAN_H

#include <cstdint>

#include "sound/core/decoder.h"

namespace vantu {

// When the end flag comes: with the read that delivers the last bytes, or
// only with the read after it, which delivers none.
enum class EndRule { with_last_bytes, after_last_bytes };

struct PcmSpan {
    int64_t start = 0;
    int64_t total = -1;
    int64_t left = -1;

    bool bounded() const { return total >= 0; }

    // Up to max bytes into dst in one stream read, setting the sample's flags.
    uint32_t Read(Vantu_Sample *sample, void *dst, uint32_t max, EndRule rule);
    // Back to the start; false with "I/O error".
    bool Rewind(QEL_RWops *rw);
    // To a byte offset from the start (past the end: to the end); false with
    // "I/O error" when the stream does not land there.
    bool Seek(QEL_RWops *rw, int64_t offset);
};

} // namespace vantu

#endif

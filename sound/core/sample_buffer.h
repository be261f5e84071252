/*
 * sample_buffer.h - the sizes of a sample's buffer.  The caller names the
 * size of a converted buffer; the decoder writes size / len_mult bytes, rounded
 * down to whole frames of the decoded format (at least one frame), so that a
 * conversion never splits a frame and never outgrows the block.  Sizes are
 * worked out in 64 bits; a block is never larger than INT_MAX bytes, since
 * streams and the converter count in int.
 */
#ifndef VANTU_CORE_SAMPLE_BUFFER_H
#define VANTU_CORE_SAMPLE_BUFFER_H

#include <climits>
#include <cstdint>

#include "sound/core/audio_formats.h"
#include "sound/core/decoder.h"

namespace vantu {

inline constexpr uint64_t kMaxBufferBytes = INT_MAX;

inline uint32_t LengthMultiplier(const Vantu_Sample *sample)
{
    const int mult = sample->state->cvt.len_mult;
    return mult > 0 ? static_cast<uint32_t>(mult) : 1u;
}

// Decoder-side bytes for a caller-side size.
inline uint32_t DecoderSideSize(const Vantu_Sample *sample, uint32_t size)
{
    const uint32_t frame = FrameBytes(sample->actual);
    const uint32_t bytes = size / LengthMultiplier(sample) / frame * frame;
    return bytes ? bytes : frame;
}

// The least block that holds the decoder side of `size` once converted.
inline uint64_t RequiredCapacity(const Vantu_Sample *sample, uint32_t size)
{
    return static_cast<uint64_t>(DecoderSideSize(sample, size)) * LengthMultiplier(sample);
}

// The block allocated for a caller-side size (size times len_mult, and never
// less than the decoder side needs); 0 when that is 0 or too large.
inline uint64_t AllocationFor(const Vantu_Sample *sample, uint32_t size)
{
    if (size == 0)
        return 0;
    uint64_t bytes = static_cast<uint64_t>(size) * LengthMultiplier(sample);
    const uint64_t required = RequiredCapacity(sample, size);
    if (bytes < required)
        bytes = required;
    return bytes > kMaxBufferBytes ? 0 : bytes;
}

// Points the decoder and the converter at the sample's block and sets the
// decoder-side size for the caller-side size.
inline void SetBufferGeometry(Vantu_Sample *sample, uint32_t size)
{
    Vantu_SampleState *state = sample->state;
    state->decoder_buffer = static_cast<uint8_t *>(sample->buffer);
    state->decoder_buffer_size = DecoderSideSize(sample, size);
    state->cvt.buf = state->decoder_buffer;
    state->cvt.len = static_cast<int>(state->decoder_buffer_size);
}

} // namespace vantu

#endif

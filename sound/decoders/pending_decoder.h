/*
 * pending_decoder.h - a descriptor for a decoder that is not built yet: its
 * init fails, so it is never listed or tried, and its other operations refuse.
 */
#ifndef VANTU_DECODERS_PENDING_DECODER_H
#define VANTU_DECODERS_PENDING_DECODER_H

#include "sound/core/decoder.h"

namespace vantu {

constexpr Vantu_Decoder PendingDecoder(const char **extensions, const char *description)
{
    return Vantu_Decoder{
        {extensions, description, kDecoderAuthor, kDecoderUrl},
        [] { return 0; },
        [] {},
        [](Vantu_Sample *, const char *) { return 0; },
        [](Vantu_Sample *) {},
        [](Vantu_Sample *sample) -> uint32_t {
            sample->flags |= VANTU_FLAG_ERROR;
            return 0;
        },
        [](Vantu_Sample *) { return 0; },
        [](Vantu_Sample *, uint32_t) { return 0; },
    };
}

} // namespace vantu

#endif

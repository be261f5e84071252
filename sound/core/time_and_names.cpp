// Two small helpers the decoders share: the byte offset of a time in PCM of a
// given format, and the case-insensitive comparison used for extensions.
#include <cstdint>

#include "sound/core/decoder.h"

uint32_t Vantu_MillisecondsToBytes(const Vantu_AudioInfo *info, uint32_t milliseconds)
{
    const uint32_t frame_bytes = ((info->format & 0xFFu) / 8u) * info->channels;
    // The single-precision 0.001 and an extended product keep whole
    // milliseconds on whole frames for every common rate.
    const long double frames = static_cast<long double>(info->rate) * static_cast<long double>(0.001f) *
                               static_cast<long double>(milliseconds);
    const long double bytes = static_cast<long double>(static_cast<uint64_t>(frames)) * frame_bytes;
    // Beyond 32 bits the offset saturates: a seek there fails or ends the
    // data instead of landing somewhere that wrapped around.
    if (bytes >= 4294967295.0L)
        return UINT32_MAX;
    return static_cast<uint32_t>(bytes);
}

int Vantu_CompareNoCase(const char *a, const char *b)
{
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(upper(*a));
        const unsigned char cb = static_cast<unsigned char>(upper(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

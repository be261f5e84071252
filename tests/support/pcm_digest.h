/*
 * pcm_digest.h - a 64-bit FNV-1a digest of decoded bytes, for tests that pin
 * a decoder's or synthesizer's output to the bit: any change of one sample
 * changes the digest, so a faster form of a routine must give the same one.
 */
#ifndef QEL_TESTS_SUPPORT_PCM_DIGEST_H
#define QEL_TESTS_SUPPORT_PCM_DIGEST_H

#include <cstddef>
#include <cstdint>

namespace qeltest {

inline uint64_t Digest(const void *data, size_t bytes, uint64_t h = 0xCBF29CE484222325ull)
{
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// A fixture stream's decoded output as pinned: how many samples, and their digest.
struct PinnedStream {
    const char *file;
    size_t samples;
    uint64_t digest;
};

} // namespace qeltest

#endif

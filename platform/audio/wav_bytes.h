/*
 * wav_bytes.h - little-endian fields read from a byte span at an offset that
 * the caller has checked against the span's size.
 */
#ifndef QEL_AUDIO_WAV_BYTES_H
#define QEL_AUDIO_WAV_BYTES_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace qel::audio {

inline uint16_t LoadLE16(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline uint32_t LoadLE32(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline void StoreLE16(uint8_t *p, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

} // namespace qel::audio

#endif

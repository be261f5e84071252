// The six output converters from 32-bit mix values to PCM: signed and
// unsigned 8-bit, signed and unsigned 16-bit in this machine's order and
// byte-swapped.  Mix values clip at ±2^28, the level a full-scale voice at the
// largest gain reaches.  The 16-bit ones run their loop through midi_simd.h.
#include <cstring>

#include "sound/midi/midi.h"
#include "sound/midi/midi_simd.h"

namespace {

constexpr int32_t kClip = 0x10000000;

inline int16_t to_s16(int32_t v)
{
    if (v >= kClip)
        return 0x7FFF;
    if (v < -kClip)
        return -0x8000;
    return static_cast<int16_t>(v >> 13);
}

inline int8_t to_s8(int32_t v)
{
    if (v >= kClip)
        return 127;
    if (v < -kClip)
        return -128;
    return static_cast<int8_t>(v >> 21);
}

inline uint16_t swap16(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// Writes count 16-bit values XORed with Flip, bytes swapped when Swap;
// memcpy keeps unaligned buffers legal.
template <uint16_t Flip, bool Swap>
void write16(void *dest, const int32_t *src, int32_t count)
{
    auto *d = static_cast<uint8_t *>(dest);
    for (int32_t i = midi_simd::convert16(d, src, count, Flip, Swap); i < count; ++i) {
        uint16_t v = static_cast<uint16_t>(static_cast<uint16_t>(to_s16(src[i])) ^ Flip);
        if (Swap)
            v = swap16(v);
        std::memcpy(d + 2 * i, &v, 2);
    }
}

}  // namespace

void midi_out_s8(void *dest, const int32_t *src, int32_t count)
{
    auto *d = static_cast<int8_t *>(dest);
    for (int32_t i = 0; i < count; ++i)
        d[i] = to_s8(src[i]);
}

void midi_out_u8(void *dest, const int32_t *src, int32_t count)
{
    auto *d = static_cast<uint8_t *>(dest);
    for (int32_t i = 0; i < count; ++i)
        d[i] = static_cast<uint8_t>(to_s8(src[i]) ^ 0x80);
}

void midi_out_s16(void *dest, const int32_t *src, int32_t count)
{
    write16<0, false>(dest, src, count);
}

void midi_out_u16(void *dest, const int32_t *src, int32_t count)
{
    write16<0x8000, false>(dest, src, count);
}

void midi_out_s16_swapped(void *dest, const int32_t *src, int32_t count)
{
    write16<0, true>(dest, src, count);
}

void midi_out_u16_swapped(void *dest, const int32_t *src, int32_t count)
{
    write16<0x8000, true>(dest, src, count);
}

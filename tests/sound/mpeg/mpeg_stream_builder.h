/*
 * mpeg_stream_builder.h - hand-made MPEG-1 system streams for the tests:
 * pack headers, system headers, packets with or without time stamps, and the
 * end code, appended to a byte vector.  Fields that a test wants wrong (a
 * packet length, a flag byte) can be given directly.
 */
#ifndef TESTS_SOUND_MPEG_STREAM_BUILDER_H
#define TESTS_SOUND_MPEG_STREAM_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mpeg_test {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes &out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(uint8_t(b));
}

// Five bytes of a 33-bit 90 kHz stamp with the given 4-bit prefix.
inline void PutStamp(Bytes &out, int prefix, uint64_t ticks)
{
    Put(out, {int(prefix << 4 | ((ticks >> 29) & 0x0E) | 1), int((ticks >> 22) & 0xFF),
              int(((ticks >> 14) & 0xFE) | 1), int((ticks >> 7) & 0xFF), int(((ticks << 1) & 0xFE) | 1)});
}

inline void Pack(Bytes &out, uint64_t scr_ticks)
{
    Put(out, {0, 0, 1, 0xBA});
    PutStamp(out, 2, scr_ticks);
    Put(out, {0x80, 0x00, 0x01});   // mux rate
}

// A system header naming the streams.
inline void SystemHeader(Bytes &out, std::initializer_list<int> ids)
{
    const int length = 6 + 3 * int(ids.size());
    Put(out, {0, 0, 1, 0xBB, length >> 8, length & 0xFF, 0x80, 0x0F, 0xA1, 0x04, 0xE1, 0xFF});
    for (int id : ids)
        Put(out, {id, 0xE0, 0x20});
}

// A packet; stamp_ticks < 0 gives one without a time stamp.  length_override
// replaces the length field.
inline void Packet(Bytes &out, int id, const Bytes &payload, int64_t stamp_ticks = -1, int length_override = -1)
{
    const int header = stamp_ticks >= 0 ? 5 : 1;
    const int length = length_override >= 0 ? length_override : header + int(payload.size());
    Put(out, {0, 0, 1, id, (length >> 8) & 0xFF, length & 0xFF});
    if (stamp_ticks >= 0)
        PutStamp(out, 2, uint64_t(stamp_ticks));
    else
        Put(out, {0x0F});
    out.insert(out.end(), payload.begin(), payload.end());
}

inline void EndCode(Bytes &out) { Put(out, {0, 0, 1, 0xB9}); }

// Payload bytes that count up from a seed, so that misplaced bytes show.
inline Bytes Counting(size_t n, uint8_t seed = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

} // namespace mpeg_test

#endif

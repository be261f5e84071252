/*
 * stream_io.h - checked reads, positions and seeks on a qel12 stream, for the
 * decoders.  A stream's read may report -1 (an error) or, from a broken
 * stream, more objects than asked for; both count as a failed read here, so
 * callers only ever see a count between 0 and what they asked for, or -1.
 * Positions are the stream's own int offsets; anything a seek cannot express
 * (below 0, above INT_MAX) fails instead of wrapping.
 */
#ifndef VANTU_CORE_STREAM_IO_H
#define VANTU_CORE_STREAM_IO_H

#include <climits>
#include <cstdint>
#include <cstring>

#include "qel_rwops.h"

namespace vantu::io {

// Up to count objects of size bytes: the whole objects read, or -1.
inline int Read(QEL_RWops *rw, void *dst, int size, int count)
{
    if (size <= 0 || count <= 0)
        return 0;
    const int got = rw->read(rw, dst, size, count);
    if (got < 0 || got > count)
        return -1;
    return got;
}

// Up to count bytes in one read: the bytes read, or -1.
inline int ReadBytes(QEL_RWops *rw, void *dst, uint32_t count)
{
    return Read(rw, dst, 1, count > INT_MAX ? INT_MAX : static_cast<int>(count));
}

// Exactly size bytes, read as one object.
inline bool ReadExact(QEL_RWops *rw, void *dst, int size) { return Read(rw, dst, size, 1) == 1; }

template <typename T, bool BigEndian>
inline bool ReadUnsigned(QEL_RWops *rw, T &value)
{
    uint8_t b[sizeof(T)];
    if (!ReadExact(rw, b, sizeof(T)))
        return false;
    T v = 0;
    for (unsigned i = 0; i < sizeof(T); ++i)
        v |= static_cast<T>(static_cast<T>(b[BigEndian ? i : sizeof(T) - 1 - i]) << (8 * (sizeof(T) - 1 - i)));
    value = v;
    return true;
}

inline bool ReadU8(QEL_RWops *rw, uint8_t &v) { return ReadExact(rw, &v, 1); }
inline bool ReadLE16(QEL_RWops *rw, uint16_t &v) { return ReadUnsigned<uint16_t, false>(rw, v); }
inline bool ReadLE32(QEL_RWops *rw, uint32_t &v) { return ReadUnsigned<uint32_t, false>(rw, v); }
inline bool ReadBE16(QEL_RWops *rw, uint16_t &v) { return ReadUnsigned<uint16_t, true>(rw, v); }
inline bool ReadBE32(QEL_RWops *rw, uint32_t &v) { return ReadUnsigned<uint32_t, true>(rw, v); }

inline bool ReadS16LE(QEL_RWops *rw, int16_t &v)
{
    uint16_t u;
    if (!ReadLE16(rw, u))
        return false;
    v = static_cast<int16_t>(u);
    return true;
}

// The four bytes of a chunk id or magic, compared as bytes.
inline bool ReadTag(QEL_RWops *rw, char (&tag)[4]) { return ReadExact(rw, tag, 4); }
inline bool TagIs(const char (&tag)[4], const char *expected) { return std::memcmp(tag, expected, 4) == 0; }

// The current position, or -1.
inline int Tell(QEL_RWops *rw) { return rw->seek(rw, 0, QEL_RW_SEEK_CUR); }

// Moves to an absolute position; true only when the stream lands exactly there.
inline bool SeekTo(QEL_RWops *rw, int64_t position)
{
    if (position < 0 || position > INT_MAX)
        return false;
    return rw->seek(rw, static_cast<int>(position), QEL_RW_SEEK_SET) == position;
}

// Skips count bytes by reading them (for streams that may not seek).
inline bool SkipByReading(QEL_RWops *rw, uint64_t count)
{
    uint8_t scratch[512];
    while (count > 0) {
        const int want = count < sizeof scratch ? static_cast<int>(count) : static_cast<int>(sizeof scratch);
        if (Read(rw, scratch, 1, want) != want)
            return false;
        count -= static_cast<uint64_t>(want);
    }
    return true;
}

} // namespace vantu::io

#endif

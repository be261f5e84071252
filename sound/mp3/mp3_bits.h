/*
 * mp3_bits.h - the bit reader of the MP3 decoder: most significant bit first,
 * over one frame-buffer half, bounded by the end of the frame's bytes.
 *
 * Reads never leave the half: past the end of the frame the reader sees zero
 * bytes (the decoder clears a guard area behind every frame) and keeps counting,
 * so that callers find an overrun by comparing positions, once per code word
 * rather than once per bit.  Depends on nothing but the standard library.
 */
#ifndef SOUND_MP3_MP3_BITS_H
#define SOUND_MP3_MP3_BITS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Bytes behind a frame's end that the decoder zero-fills; peeks may touch them.
inline constexpr int MP3_GUARD_BYTES = 16;

class Mp3BitReader {
public:
    // base: the half, whose first `end_byte + MP3_GUARD_BYTES` bytes may be read.
    Mp3BitReader(const uint8_t *base, size_t start_byte, size_t end_byte)
        : base_(base), pos_(start_byte * 8), end_(end_byte * 8), last_byte_(end_byte + 8) {}

    // The next 64 bits from the current position; bit 63 is the next bit.  At
    // least 57 of them are valid.
    uint64_t peek64() const { return peek64_at(pos_); }
    // The same from a position the caller keeps (hot loops keep it local).
    uint64_t peek64_at(size_t pos) const {
        size_t byte = std::min(pos >> 3, last_byte_);
        uint64_t v;
        std::memcpy(&v, base_ + byte, 8);
        v = __builtin_bswap64(v);
        return v << (pos & 7);
    }
    void skip(size_t n) { pos_ += n; }

    // n bits, 0..32; 0 bits read nothing and give 0.
    uint32_t read(int n) {
        if (n == 0)
            return 0;
        uint32_t v = uint32_t(peek64() >> (64 - n));
        pos_ += size_t(n);
        return v;
    }
    uint32_t read1() { return read(1); }

    size_t pos() const { return pos_; }
    size_t end() const { return end_; }
    bool overrun() const { return pos_ > end_; }
    void seek(size_t bit) { pos_ = bit; }

private:
    const uint8_t *base_;
    size_t pos_;
    size_t end_;
    size_t last_byte_;
};

#endif

/*
 * mp3_test_util.h - what the MP3 decoder's tests share: decoding a byte buffer
 * through mp3_decode in pieces of a chosen size, comparing PCM with a
 * reference, finding the frames of a layer III stream and editing bit fields
 * of a frame's side information.
 */
#ifndef TESTS_SOUND_MP3_MP3_TEST_UTIL_H
#define TESTS_SOUND_MP3_MP3_TEST_UTIL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mp3_test {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string &name);   // tests/data/mp3/<name>
std::vector<int16_t> Samples(const Bytes &s16le);

struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<int> frame_bytes;   // bytes produced by each processed frame
    int last = 1;                   // the last result of mp3_decode
};
// Feeds the bytes in pieces of `piece` bytes (0: all at once) and decodes
// every frame; stops at the end of the data or at the first -1.
Decoded DecodeBytes(const Bytes &data, size_t piece = 0);

struct Agreement {
    int max_diff;
    double snr_db;
};
Agreement Compare(const std::vector<int16_t> &got, const std::vector<int16_t> &ref);

// Offsets of the layer III frames that follow each other from `from` on.
std::vector<size_t> FrameOffsets(const Bytes &data, size_t from = 0);
size_t FrameLength(const uint8_t *header);

// Bit fields, most significant bit first; bit 0 is the top bit of byte 0.
uint32_t GetBits(const uint8_t *data, size_t bit, int n);
void SetBits(uint8_t *data, size_t bit, int n, uint32_t value);

// Side information of an MPEG-1 stereo frame without CRC: where a granule
// and channel's fields start (part2_3_length), as a bit offset in the frame.
size_t GranuleBit(int granule, int channel);
inline constexpr size_t kMainDataBeginBit = 32;

}  // namespace mp3_test

#endif

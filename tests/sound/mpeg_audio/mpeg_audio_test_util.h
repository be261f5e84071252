/*
 * mpeg_audio_test_util.h - what the audio part's tests share: a byte source
 * over a buffer for the frame loop, the frame offsets of a stream, decoding a
 * stream frame by frame the way the decode thread does, and comparing PCM
 * with a reference decode.
 */
#ifndef TESTS_SOUND_MPEG_AUDIO_MPEG_AUDIO_TEST_UTIL_H
#define TESTS_SOUND_MPEG_AUDIO_MPEG_AUDIO_TEST_UTIL_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/mpeg/audio/mpeg_audio_decoder.h"

namespace mpa_test {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string &relative);              // under tests/data/
std::vector<int16_t> Samples(const Bytes &s16le);

// The frame loop's view of a buffer: ReadByte, CopyData and Position.
struct MemorySource {
    const Bytes *data;
    size_t pos = 0;
    int ReadByte() { return pos < data->size() ? (*data)[pos++] : -1; }
    int CopyData(uint8_t *out, int n);
    uint32_t Position() const { return static_cast<uint32_t>(pos); }
};

// Byte offsets of the frames of a stream (sync and an accepted header, then
// the header's length), with junk between them stepped over.
std::vector<size_t> FrameOffsets(const Bytes &data);

struct DecodedFrame {
    size_t offset;              // byte offset of the frame's header
    std::vector<int16_t> pcm;   // interleaved as the part delivers it
};
struct Decoded {
    std::vector<DecodedFrame> frames;
    int channels = 0;
    int rate = 0;
    int refused = 0;            // headers refused before the end of the data
};

// Runs the frame loop over the bytes as the audio part does after its
// construction: the first header is read at construction, then each slot
// takes frames until one yields samples; a refused header counts and the
// search goes on.  The output keeps the first frame's channels, or has one
// when stereo_wanted is false; at half the sampling rate when half_rate.
Decoded DecodeStream(const Bytes &data, bool stereo_wanted = true, bool half_rate = false);

struct Agreement {
    int max_diff = 0;
    double snr_db = 0.0;
    size_t compared = 0;
};
// Compares every decoded frame from the skip-th one on with the reference at
// the same frame's position (frame index x samples per frame x channels).
Agreement CompareFrames(const Decoded &d, const Bytes &data, const std::vector<int16_t> &ref,
                        int samples_per_frame, size_t skip);

// The corpus's MPEG audio streams with the reference each is compared with
// and the SNR its corpus entry asks for.
struct CorpusCase {
    const char *stream;      // under tests/data/
    const char *reference;
    int channels;
    int rate;
    int samples_per_frame;
    double min_snr;
};
extern const std::vector<CorpusCase> kLayer12Streams;
extern const std::vector<CorpusCase> kLayer3Streams;
std::string CaseName(const CorpusCase &c);   // the file name fit to name a test
inline void PrintTo(const CorpusCase &c, std::ostream *os) { *os << c.stream; }

// The decoded frames as little-endian bytes, as a sample delivers them;
// doubled: each sample twice (a mono stream on two channels).
Bytes PcmBytes(const Decoded &d, bool doubled = false);

}  // namespace mpa_test

#endif

// Shared helpers of the MP3 decoder's tests (see mp3_test_util.h).
#include "sound/mp3/mp3_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "sound/mp3/mp3dec.h"
#include "sound/support/sound_test_support.h"

namespace mp3_test {

Bytes Fixture(const std::string &name) { return vantu_test::ReadFile("mp3/" + name); }

// Pairs are read low byte first, so bytes 34 12 give 0x1234; an odd trailing byte is dropped by
// the halved size.
std::vector<int16_t> Samples(const Bytes &s16le) {
    std::vector<int16_t> out(s16le.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = int16_t(s16le[2 * i] | s16le[2 * i + 1] << 8);
    return out;
}

Decoded DecodeBytes(const Bytes &data, size_t piece) {
    auto state = std::make_unique<mp3_state>();
    mp3_init(state.get());
    Decoded d;
    uint8_t out[MP3_MAX_OUTPUT];
    size_t fed = 0;
    // With empty data and piece 0 the step is 0, but the feeding branch is then never entered.
    const size_t step = piece ? piece : data.size();
    // The bound keeps a decoder that goes on returning 0 from hanging the test.
    for (int guard = 0; guard < 10000000; guard++) {
        int done = 0;
        int r;
        if (fed < data.size()) {
            const size_t n = std::min(step, data.size() - fed);
            r = mp3_decode(state.get(), data.data() + fed, int(n), out, sizeof out, &done);
            // Each piece is handed over once, whatever the result; later frames out of it must
            // come from what the decoder holds.
            fed += n;
        } else {
            // Once all bytes are fed, calls without input drain the frames still held, until one
            // returns nonzero.
            r = mp3_decode(state.get(), nullptr, 0, out, sizeof out, &done);
        }
        d.last = r;
        if (r == 0) {
            d.frame_bytes.push_back(done);
            auto *pcm = reinterpret_cast<const int16_t *>(out);
            d.pcm.insert(d.pcm.end(), pcm, pcm + done / 2);
            continue;
        }
        // A positive result ends the loop only when no input is left; otherwise the next piece is
        // fed.
        if (r < 0 || fed >= data.size())
            break;
    }
    mp3_exit(state.get());
    return d;
}

Agreement Compare(const std::vector<int16_t> &got, const std::vector<int16_t> &ref) {
    Agreement a{0, 0.0};
    double signal = 0.0, noise = 0.0;
    // Only the common prefix is compared, so callers that care about length must check the sizes
    // themselves.
    const size_t n = std::min(got.size(), ref.size());
    for (size_t i = 0; i < n; i++) {
        const int diff = got[i] - ref[i];
        a.max_diff = std::max(a.max_diff, std::abs(diff));
        signal += double(ref[i]) * ref[i];
        noise += double(diff) * diff;
    }
    // Zero noise would divide by zero, so identical or empty input gets 200; a signal a million
    // times the noise gives 60 dB.
    a.snr_db = noise > 0.0 ? 10.0 * std::log10(signal / noise) : 200.0;
    return a;
}

size_t FrameLength(const uint8_t *h) {
    mp3_frame fr{};
    const uint32_t header = uint32_t(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3];
    if (h[0] != 0xFF || mp3_parse_header(&fr, header) != 0)
        return 0;
    // framesize leaves out the four header bytes.
    return size_t(fr.framesize) + 4;
}

std::vector<size_t> FrameOffsets(const Bytes &data, size_t from) {
    std::vector<size_t> offsets;
    for (size_t at = from; at + 4 <= data.size();) {
        const size_t len = FrameLength(&data[at]);
        // A zero length would never advance, and a frame cut off by the end of the data is not
        // listed.
        if (!len || at + len > data.size())
            break;
        offsets.push_back(at);
        at += len;
    }
    return offsets;
}

uint32_t GetBits(const uint8_t *data, size_t bit, int n) {
    uint32_t v = 0;
    // Bit 10, for example, is in byte 1 and is shifted down by 5.
    for (int i = 0; i < n; i++, bit++)
        v = v << 1 | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
    return v;
}

void SetBits(uint8_t *data, size_t bit, int n, uint32_t value) {
    // Bits of value above the lowest n are ignored, and bits outside the field keep their
    // contents.
    for (int i = n - 1; i >= 0; i--, bit++) {
        const uint8_t mask = uint8_t(0x80u >> (bit & 7));
        if ((value >> i) & 1)
            data[bit >> 3] |= mask;
        else
            data[bit >> 3] &= uint8_t(~mask);
    }
}

size_t GranuleBit(int granule, int channel) {
    // Header 32, main_data_begin 9, private bits 3, scfsi 2 x 4; then 59 bits
    // per granule and channel.
    return 32 + 9 + 3 + 8 + size_t(59) * size_t(granule * 2 + channel);
}

}  // namespace mp3_test

/*
 * decoder_harness.h - drives one decoder's operations directly, without the
 * probing of Vantu_NewSample, so that a test sees that decoder's own refusal
 * text.  The library must run (the texts are stored per thread).
 */
#ifndef TESTS_SOUND_SUPPORT_DECODER_HARNESS_H
#define TESTS_SOUND_SUPPORT_DECODER_HARNESS_H

#include <string>

#include "sound/core/decoder.h"
#include "sound/support/sound_test_support.h"

namespace vantu_test {

class DecoderHarness {
public:
    DecoderHarness(const Vantu_Decoder &decoder, const Bytes &bytes, const Vantu_AudioInfo &desired = {},
                   uint32_t buffer_size = 4096);
    ~DecoderHarness();
    DecoderHarness(const DecoderHarness &) = delete;
    DecoderHarness &operator=(const DecoderHarness &) = delete;

    // The decoder's open; false with its text in error().
    bool Open(const char *extension);
    uint32_t Read();
    // Reads until the end or an error (at most limit bytes in all).
    Bytes ReadAll(size_t limit = 64u << 20);
    std::string error() const { return error_; }
    Vantu_Sample &sample() { return sample_; }

private:
    const Vantu_Decoder &decoder_;
    Bytes bytes_;
    Vantu_Sample sample_{};
    Vantu_SampleState state_{};
    bool open_ = false;
    std::string error_;
};

} // namespace vantu_test

#endif

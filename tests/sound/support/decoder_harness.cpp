// Drives a decoder's operations directly (see decoder_harness.h).
#include "sound/support/decoder_harness.h"

#include <cstdlib>
#include <cstring>

namespace vantu_test {

// Wires a sample and its internal state together by hand, over a stream on the harness's own copy
// of the bytes, and calls the decoder's functions on them. Open has to succeed before anything is
// read. Each call clears the library's error text first and stores the new text afterwards, so
// error() speaks of that call alone.
DecoderHarness::DecoderHarness(const Vantu_Decoder &decoder, const Bytes &bytes, const Vantu_AudioInfo &desired,
                               uint32_t buffer_size)
    : decoder_(decoder), bytes_(bytes)
{
    sample_.state = &state_;
    sample_.decoder = &decoder.info;
    sample_.desired = desired;
    sample_.buffer = std::calloc(1, buffer_size);
    sample_.buffer_size = buffer_size;
    state_.stream = QEL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size()));
    state_.decoder = &decoder;
    state_.cvt.len_mult = 1;
    state_.decoder_buffer = static_cast<uint8_t *>(sample_.buffer);
    state_.decoder_buffer_size = buffer_size;
    state_.buffer_capacity = buffer_size;
}

DecoderHarness::~DecoderHarness()
{
    // The decoder is closed while its stream and buffer still exist, and only if its open
    // succeeded.
    if (open_)
        decoder_.close(&sample_);
    state_.stream->close(state_.stream);
    std::free(sample_.buffer);
}

bool DecoderHarness::Open(const char *extension)
{
    Vantu_ClearError();
    open_ = decoder_.open(&sample_, extension) != 0;
    const char *text = Vantu_GetError();
    error_ = text ? text : "";
    return open_;
}

uint32_t DecoderHarness::Read()
{
    Vantu_ClearError();
    sample_.flags &= ~VANTU_FLAG_EAGAIN;
    const uint32_t n = decoder_.read(&sample_);
    const char *text = Vantu_GetError();
    error_ = text ? text : "";
    return n;
}

Bytes DecoderHarness::ReadAll(size_t limit)
{
    Bytes out;
    std::string first_error;
    while (out.size() < limit && !(sample_.flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR))) {
        const uint32_t n = Read();
        // Each Read replaces error_, so the first text is kept aside and put back after the loop.
        if (first_error.empty())
            first_error = error_;
        // The bytes are taken at once because the next read reuses the buffer.
        const auto *p = static_cast<const uint8_t *>(state_.decoder_buffer);
        out.insert(out.end(), p, p + n);
    }
    error_ = first_error.empty() ? error_ : first_error;
    return out;
}

} // namespace vantu_test

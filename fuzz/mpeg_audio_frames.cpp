// libFuzzer target for the MPEG player's audio decoding: the frame loop runs
// over the input as the decode thread does (every frame into one slot, the
// search going on after a refused header), with the first byte choosing one
// or two output channels.  Seeds: tests/data/mpeg_audio/*.mp[12] and
// tests/data/mp3/*.mp3.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sound/mpeg/audio/mpeg_audio_decoder.h"

namespace {

struct Source {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    int ReadByte() { return pos < size ? data[pos++] : -1; }
    int CopyData(uint8_t *out, int n)
    {
        const size_t take = size - pos < size_t(n) ? size - pos : size_t(n);
        std::memcpy(out, data + pos, take);
        pos += take;
        return int(take);
    }
    uint32_t Position() const { return uint32_t(pos); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool stereo = data[0] & 1;
    auto dec = std::make_unique<MPEGaudioDecoder>();
    dec->InitializeDecoder();
    Source src{data + 1, size - 1};
    if (!dec->LoadHeader(src))
        return 0;
    dec->stereo_wanted_ = stereo && dec->output_stereo_;
    static int16_t slot[MPEG_SLOT_SAMPLES];
    while (src.pos < src.size) {
        dec->SetOutput(slot, MPEG_SLOT_SAMPLES);
        if (!dec->LoadHeader(src))
            continue;
        dec->DecodeFrame();
        if (dec->OutputCount() < 0 || dec->OutputCount() > MPEG_SLOT_SAMPLES)
            __builtin_trap();
    }
    return 0;
}

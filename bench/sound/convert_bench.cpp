// The library's converter on 10 s of signed 16-bit stereo at 44.1 kHz turned
// into unsigned 8-bit mono at 22.05 kHz (sign, size, channel and rate steps),
// in 16384-byte buffers as a sample converts them; MemcpyPeer in
// decode_bench.cpp copies the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "qel.h"
#include "vantu.h"

namespace {

void ConvertS16StereoToU8MonoHalfRate(benchmark::State &state)
{
    constexpr size_t kTenSeconds = 44100 * 4 * 10;
    constexpr size_t kChunk = 16384;
    std::vector<uint8_t> source(kTenSeconds);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 37 + (i >> 9));
    Vantu_AudioCVT cvt;
    if (Vantu_BuildAudioCVT(&cvt, QEL_AUDIO_S16LSB, 2, 44100, QEL_AUDIO_U8, 1, 22050, kChunk) != 1)
        return state.SkipWithError("no conversion planned");
    std::vector<uint8_t> buffer(kChunk * cvt.len_mult);
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < source.size(); at += kChunk) {
            const size_t n = std::min(kChunk, source.size() - at);
            std::memcpy(buffer.data(), source.data() + at, n);
            cvt.buf = buffer.data();
            cvt.len = static_cast<int>(n);
            Vantu_ConvertAudio(&cvt);
            benchmark::DoNotOptimize(buffer.data());
            bytes += n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

} // namespace

BENCHMARK(ConvertS16StereoToU8MonoHalfRate)->Unit(benchmark::kMillisecond);

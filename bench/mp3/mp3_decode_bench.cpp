// Decoding speed of the internal MP3 decoder: the 44.1 kHz stereo 128 kbit/s
// test stream, repeated to 30 seconds, from memory to signed 16-bit PCM, in
// frames per second, beside libmad and libavcodec's float decoder on the same
// bytes in the same run when the machine has them.  Prints the ratios at the
// end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/decoder_peers.h"

namespace {

using bench_peers::Bytes;
using bench_peers::Report;

constexpr int kCopies = 36;   // 36 x 32 frames of 1152 samples at 44100 Hz: 30.1 s

const Bytes &Stream() {
    static const Bytes bytes = [] {
        std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/mp3/l3_44100_stereo_128k.mp3", std::ios::binary);
        const Bytes one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Bytes all;
        for (int i = 0; i < kCopies; i++)
            all.insert(all.end(), one.begin(), one.end());
        return all;
    }();
    return bytes;
}

void BM_Mp3dec(benchmark::State &state) {
    const Bytes &data = Stream();
    if (data.empty()) {
        state.SkipWithError("tests/data/mp3/l3_44100_stereo_128k.mp3 is missing");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state)
        frames += bench_peers::DecodeMp3dec(data);
    Report(state, frames);
}
BENCHMARK(BM_Mp3dec)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef QEL_BENCH_HAVE_LIBMAD
void BM_Libmad(benchmark::State &state) {
    Bytes data = Stream();
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    int64_t frames = 0;
    for (auto _ : state)
        frames += bench_peers::DecodeLibmad(data);
    Report(state, frames);
}
BENCHMARK(BM_Libmad)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#else
void BM_Libmad(benchmark::State &state) {
    for (auto _ : state) {
    }
    state.SkipWithError("libmad was not found at build time (scripts/install-deps.sh --bench)");
}
BENCHMARK(BM_Libmad);
#endif

#ifdef QEL_BENCH_HAVE_LIBAVCODEC
// Layer III frame lengths from the header, to hand the decoder one frame per
// packet without a parser.
size_t FrameBytes(const uint8_t *h, size_t) {
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int hz[4] = {44100, 48000, 32000, 0};
    const int rate = hz[(h[2] >> 2) & 3];
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA || !rate || !kbps[h[2] >> 4])
        return 0;
    return size_t(144000 * kbps[h[2] >> 4] / rate + ((h[2] >> 1) & 1));
}

void BM_LibavcodecFloat(benchmark::State &state) {
    const Bytes &data = Stream();
    int64_t frames = 0;
    for (auto _ : state) {
        const int64_t n = bench_peers::DecodeAvcodec(data, "mp3float", FrameBytes);
        if (n < 0) {
            state.SkipWithError("libavcodec has no mp3float decoder");
            return;
        }
        frames += n;
    }
    Report(state, frames);
}
BENCHMARK(BM_LibavcodecFloat)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#else
void BM_LibavcodecFloat(benchmark::State &state) {
    for (auto _ : state) {
    }
    state.SkipWithError("libavcodec was not found at build time (scripts/install-deps.sh --bench)");
}
BENCHMARK(BM_LibavcodecFloat);
#endif

}  // namespace

int main(int argc, char **argv) {
    bench_peers::RunInterleaved(argc, argv);
    const double ours = bench_peers::Rate("BM_Mp3dec"), mad = bench_peers::Rate("BM_Libmad"),
                 avc = bench_peers::Rate("BM_LibavcodecFloat");
    if (ours > 0.0) {
        std::printf("mp3dec: %.0f frames/s\n", ours);
        if (mad > 0.0)
            std::printf("libmad: %.0f frames/s; mp3dec / libmad: %.2f (target at least 1.00)\n", mad,
                        ours / mad);
        else
            std::printf("libmad: not measured in this run\n");
        if (avc > 0.0)
            std::printf("libavcodec mp3float: %.0f frames/s; mp3dec / libavcodec: %.2f (target at least 1.30)\n",
                        avc, ours / avc);
        else
            std::printf("libavcodec: not measured in this run\n");
    }
    benchmark::Shutdown();
    return 0;
}

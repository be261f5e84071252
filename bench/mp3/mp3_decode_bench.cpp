// Decoding speed of the internal MP3 decoder: the 44.1 kHz stereo 128 kbit/s
// test stream, repeated to 30 seconds, from memory to signed 16-bit PCM, in
// frames per second, beside libmad and libavcodec's float decoder on the same
// bytes in the same run when the machine has them.  Prints the ratios at the
// end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound/mp3/mp3dec.h"

#ifdef QEL_BENCH_HAVE_LIBMAD
#include <mad.h>
#endif
#ifdef QEL_BENCH_HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

using Bytes = std::vector<uint8_t>;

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

std::map<std::string, double> &Rates() {
    static std::map<std::string, double> rates;
    return rates;
}

void Report(benchmark::State &state, int64_t frames) {
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_Mp3dec(benchmark::State &state) {
    const Bytes &data = Stream();
    if (data.empty()) {
        state.SkipWithError("tests/data/mp3/l3_44100_stereo_128k.mp3 is missing");
        return;
    }
    auto dec = std::make_unique<mp3_state>();
    uint8_t out[MP3_MAX_OUTPUT];
    int64_t frames = 0;
    for (auto _ : state) {
        mp3_init(dec.get());
        // Fed in the adapter's 16 KiB blocks.
        size_t fed = 0;
        for (;;) {
            int done = 0;
            int r = mp3_decode(dec.get(), nullptr, 0, out, sizeof out, &done);
            if (r == 1) {
                if (fed >= data.size())
                    break;
                const size_t n = std::min<size_t>(16384, data.size() - fed);
                r = mp3_decode(dec.get(), data.data() + fed, int(n), out, sizeof out, &done);
                fed += n;
            }
            if (r < 0)
                break;
            if (r == 0 && done > 0)
                frames++;
            benchmark::DoNotOptimize(out[0]);
        }
        mp3_exit(dec.get());
    }
    Report(state, frames);
}
BENCHMARK(BM_Mp3dec)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef QEL_BENCH_HAVE_LIBMAD
int16_t MadToS16(mad_fixed_t v) {
    v += 1L << (MAD_F_FRACBITS - 16);
    if (v >= MAD_F_ONE)
        v = MAD_F_ONE - 1;
    else if (v < -MAD_F_ONE)
        v = -MAD_F_ONE;
    return int16_t(v >> (MAD_F_FRACBITS + 1 - 16));
}

void BM_Libmad(benchmark::State &state) {
    Bytes data = Stream();
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    std::vector<int16_t> out(2 * 1152);
    int64_t frames = 0;
    for (auto _ : state) {
        mad_stream stream;
        mad_frame frame;
        mad_synth synth;
        mad_stream_init(&stream);
        mad_frame_init(&frame);
        mad_synth_init(&synth);
        mad_stream_buffer(&stream, data.data(), data.size());
        for (;;) {
            if (mad_frame_decode(&frame, &stream)) {
                if (MAD_RECOVERABLE(stream.error))
                    continue;
                break;
            }
            mad_synth_frame(&synth, &frame);
            const mad_pcm &pcm = synth.pcm;
            for (unsigned i = 0; i < pcm.length; i++)
                for (unsigned ch = 0; ch < pcm.channels; ch++)
                    out[2 * i + ch] = MadToS16(pcm.samples[ch][i]);
            benchmark::DoNotOptimize(out.data());
            frames++;
        }
        mad_synth_finish(&synth);
        mad_frame_finish(&frame);
        mad_stream_finish(&stream);
    }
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
size_t FrameBytes(const uint8_t *h) {
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int hz[4] = {44100, 48000, 32000, 0};
    const int rate = hz[(h[2] >> 2) & 3];
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA || !rate || !kbps[h[2] >> 4])
        return 0;
    return size_t(144000 * kbps[h[2] >> 4] / rate + ((h[2] >> 1) & 1));
}

void BM_LibavcodecFloat(benchmark::State &state) {
    const Bytes &data = Stream();
    const AVCodec *codec = avcodec_find_decoder_by_name("mp3float");
    if (!codec) {
        state.SkipWithError("libavcodec has no mp3float decoder");
        return;
    }
    std::vector<int16_t> out(2 * 1152);
    int64_t frames = 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    for (auto _ : state) {
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        avcodec_open2(ctx, codec, nullptr);
        for (size_t at = 0; at + 4 <= data.size();) {
            const size_t n = FrameBytes(&data[at]);
            if (!n || at + n > data.size())
                break;
            packet->data = const_cast<uint8_t *>(&data[at]);
            packet->size = int(n);
            avcodec_send_packet(ctx, packet);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Float to 16 bits by truncation toward zero.
                for (int ch = 0; ch < frame->ch_layout.nb_channels && ch < 2; ch++) {
                    const float *s = reinterpret_cast<const float *>(frame->extended_data[ch]);
                    for (int i = 0; i < frame->nb_samples; i++) {
                        float v = s[i] * 32768.0f;
                        v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
                        out[size_t(2 * i + ch)] = int16_t(v);
                    }
                }
                benchmark::DoNotOptimize(out.data());
                frames++;
            }
            at += n;
        }
        avcodec_free_context(&ctx);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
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

// Collects the median frames per second of each benchmark for the ratios
// printed at the end (the single run's figure when there are no repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            auto it = run.counters.find("frames/s");
            if (run.error_occurred || it == run.counters.end())
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                Rates()[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    // The three decoders take turns, five times each, so that a busy machine
    // slows them alike; the ratios use the medians.  Flags given override.
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &rates = Rates();
    auto rate = [&](const char *name) {
        auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second;
    };
    const double ours = rate("BM_Mp3dec"), mad = rate("BM_Libmad"), avc = rate("BM_LibavcodecFloat");
    if (ours > 0.0) {
        std::printf("mp3dec: %.0f frames/s\n", ours);
        if (mad > 0.0)
            std::printf("libmad: %.0f frames/s; mp3dec / libmad: %.2f (target at least 1.00)\n", mad,
                        ours / mad);
        else
            std::printf("libmad: not measured in this run\n");
        if (avc > 0.0)
            std::printf("libavcodec mp3float: %.0f frames/s; mp3dec / libavcodec: %.2f (target at least 0.70)\n",
                        avc, ours / avc);
        else
            std::printf("libavcodec: not measured in this run\n");
    }
    benchmark::Shutdown();
    return 0;
}

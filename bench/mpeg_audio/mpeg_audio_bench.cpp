// Decoding speed of the MPEG player's audio decoding, from memory to signed
// 16-bit PCM, in frames per second, each beside its peers on the same bytes in
// the same run:
//   layer III: the 44.1 kHz stereo 128 kbit/s test stream repeated to 30 s,
//     beside the internal MP3 decoder, libmad and libavcodec's mp3float;
//   layer II: the 44.1 kHz stereo 224 kbit/s stream repeated to 30 s, beside
//     libavcodec's mp2float.
// The audio part's decoding runs its frame loop directly over the bytes (the
// decode thread's work without the thread).  Prints the ratios at the end.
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
#include "sound/mpeg/audio/mpeg_audio_decoder.h"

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

// Copies of a file that make about 30 seconds.
Bytes Looped(const char *relative, int copies)
{
    std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
    const Bytes one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes all;
    for (int i = 0; i < copies; i++)
        all.insert(all.end(), one.begin(), one.end());
    return all;
}

const Bytes &Layer3()
{
    static const Bytes b = Looped("mp3/l3_44100_stereo_128k.mp3", 36);        // 36 x 32 frames: 30.1 s
    return b;
}

const Bytes &Layer2()
{
    static const Bytes b = Looped("mpeg_audio/l2_44100_stereo_224k.mp2", 45);  // 45 x 26 frames: 30.6 s
    return b;
}

std::map<std::string, double> &Rates()
{
    static std::map<std::string, double> rates;
    return rates;
}

void Report(benchmark::State &state, int64_t frames)
{
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

struct Source {
    const Bytes *data;
    size_t pos = 0;
    int ReadByte() { return pos < data->size() ? (*data)[pos++] : -1; }
    int CopyData(uint8_t *out, int n)
    {
        const size_t take = std::min(data->size() - pos, size_t(n));
        std::memcpy(out, data->data() + pos, take);
        pos += take;
        return int(take);
    }
    uint32_t Position() const { return uint32_t(pos); }
};

void DecodeWithPart(benchmark::State &state, const Bytes &data)
{
    if (data.empty()) {
        state.SkipWithError("the test stream is missing from tests/data");
        return;
    }
    auto dec = std::make_unique<MPEGaudioDecoder>();
    std::vector<int16_t> slot(MPEG_SLOT_SAMPLES);
    int64_t frames = 0;
    for (auto _ : state) {
        dec->InitializeDecoder();
        Source src{&data};
        dec->LoadHeader(src);
        for (;;) {
            dec->SetOutput(slot.data(), MPEG_SLOT_SAMPLES);
            if (!dec->LoadHeader(src))
                break;
            dec->DecodeFrame();
            benchmark::DoNotOptimize(slot.data());
            frames++;
        }
    }
    Report(state, frames);
}

void BM_MpegAudioLayer3(benchmark::State &state) { DecodeWithPart(state, Layer3()); }
BENCHMARK(BM_MpegAudioLayer3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MpegAudioLayer2(benchmark::State &state) { DecodeWithPart(state, Layer2()); }
BENCHMARK(BM_MpegAudioLayer2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Mp3dec(benchmark::State &state)
{
    const Bytes &data = Layer3();
    auto dec = std::make_unique<mp3_state>();
    uint8_t out[MP3_MAX_OUTPUT];
    int64_t frames = 0;
    for (auto _ : state) {
        mp3_init(dec.get());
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
int16_t MadToS16(mad_fixed_t v)
{
    v += 1L << (MAD_F_FRACBITS - 16);
    if (v >= MAD_F_ONE)
        v = MAD_F_ONE - 1;
    else if (v < -MAD_F_ONE)
        v = -MAD_F_ONE;
    return int16_t(v >> (MAD_F_FRACBITS + 1 - 16));
}

void BM_Libmad(benchmark::State &state)
{
    Bytes data = Layer3();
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
#endif

#ifdef QEL_BENCH_HAVE_LIBAVCODEC
// One frame per packet, its length from its header.
size_t FrameBytes(const uint8_t *h, size_t left)
{
    MPEGframeHeader hdr;
    if (left < 4 || h[0] != 0xFF || (h[1] & 0xF0) != 0xF0 || !MPEGparseHeader(h[1], h[2], h[3], &hdr))
        return 0;
    return size_t(MPEGframeBytes(hdr));
}

void DecodeWithAvcodec(benchmark::State &state, const Bytes &data, const char *name)
{
    const AVCodec *codec = avcodec_find_decoder_by_name(name);
    if (!codec) {
        state.SkipWithError("libavcodec lacks the decoder");
        return;
    }
    std::vector<int16_t> out(2 * 1152);
    int64_t frames = 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    for (auto _ : state) {
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        avcodec_open2(ctx, codec, nullptr);
        for (size_t at = 0; at < data.size();) {
            const size_t n = FrameBytes(&data[at], data.size() - at);
            if (!n || at + n > data.size())
                break;
            packet->data = const_cast<uint8_t *>(&data[at]);
            packet->size = int(n);
            avcodec_send_packet(ctx, packet);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Float to 16 bits by truncation toward zero, as ours.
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

void BM_LibavcodecMp3Float(benchmark::State &state) { DecodeWithAvcodec(state, Layer3(), "mp3float"); }
BENCHMARK(BM_LibavcodecMp3Float)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LibavcodecMp2Float(benchmark::State &state) { DecodeWithAvcodec(state, Layer2(), "mp2float"); }
BENCHMARK(BM_LibavcodecMp2Float)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

// Keeps the median frames per second of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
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

void Ratio(const char *ours, const char *peer, const char *target)
{
    const auto &r = Rates();
    auto a = r.find(ours), b = r.find(peer);
    if (a == r.end() || b == r.end() || b->second <= 0.0) {
        std::printf("%s / %s: not measured in this run\n", ours, peer);
        return;
    }
    std::printf("%s / %s: %.2f (%s)\n", ours, peer, a->second / b->second, target);
}

}  // namespace

int main(int argc, char **argv)
{
    // The decoders take turns, five times each, so that a busy machine slows
    // them alike; the ratios use the medians.  Flags given override.
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Ratio("BM_MpegAudioLayer3", "BM_Libmad", "target at least 1.00");
    Ratio("BM_MpegAudioLayer3", "BM_LibavcodecMp3Float", "target at least 0.80");
    Ratio("BM_MpegAudioLayer3", "BM_Mp3dec", "the internal MP3 decoder");
    Ratio("BM_MpegAudioLayer2", "BM_LibavcodecMp2Float", "target at least 0.80");
    benchmark::Shutdown();
    return 0;
}

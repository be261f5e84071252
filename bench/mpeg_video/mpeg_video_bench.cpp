// Speed of the MPEG-1 video decoder, each figure beside its peer on the same
// data in the same run:
//   decoding: the 352 x 240 IBBP test stream repeated ten times (120
//     pictures), from a packet queue in memory to finished pictures with no
//     display and no pacing, beside libavcodec's MPEG-1 video decoder with its
//     parser, on one thread;
//   the inverse DCT: DC-only, sparse (three low frequencies) and dense blocks
//     in blocks per second, beside libavcodec's own IDCT (its default choice
//     for the machine, through the public DCT interface).
// Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/decoder_peers.h"
#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/mpeg_queue.h"
#include "sound/mpeg/video/video_idct.h"
#include "sound/mpeg/video/video_stream.h"

#ifdef QEL_BENCH_HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avdct.h>
}
#endif

namespace {

using bench_peers::Bytes;
using bench_peers::Report;

// The picture count expected per pass is derived from this: 12 pictures in the file times 10
// copies gives 120. A fixture of another length needs the 12 in the check changed too.
constexpr int kCopies = 10;

// The stream is read and repeated once, on the first call, and every later call returns the same
// buffer. A file that cannot be opened leaves it empty, which is what the decoding benchmark tests
// for before it starts.
const Bytes &Stream()
{
    static const Bytes all = [] {
        Bytes one;
        if (FILE *f = std::fopen(QEL_TEST_DATA_DIR "/mpeg_video/ipb_352x240.m1v", "rb")) {
            uint8_t block[65536];
            size_t n;
            while ((n = std::fread(block, 1, sizeof block, f)) > 0)
                one.insert(one.end(), block, block + n);
            std::fclose(f);
        }
        Bytes b;
        for (int i = 0; i < kCopies; i++)
            b.insert(b.end(), one.begin(), one.end());
        return b;
    }();
    return all;
}

// Counts the pictures; shows nothing, so no time goes to display.
class CountingSink : public VidPictureSink {
public:
    // Touching the first byte of the picture keeps the decoder's output observable, so the
    // compiler cannot drop the work that made it.
    void ShowAndPace(VidStream *vs) override
    {
        benchmark::DoNotOptimize(vs->current->base[0]);
        ++shown;
    }
    // Adds nothing to the count: only ShowAndPace raises shown, and the check after the timing
    // loop depends on that number.
    void PaceFrame(VidStream *) override {}
    int64_t shown = 0;
};

// Queues the whole stream in advance, so that the decoder never waits for input. The caller keeps
// the queue alive for as long as a stream's source points at it.
std::unique_ptr<MPEGqueue> QueueOf(const Bytes &bytes)
{
    auto q = std::make_unique<MPEGqueue>(nullptr, 0xE0);
    // The last packet takes what is left: 5000 bytes would go in as 2048, 2048 and 904.
    for (size_t at = 0; at < bytes.size(); at += 2048)
        q->InsertPacket(bytes.data() + at, uint32_t(std::min<size_t>(2048, bytes.size() - at)), -1.0);
    q->InsertPacket(nullptr, 0, -1.0);
    q->NextPacket(true, true);
    return q;
}

void BM_VidStreamDecode352x240(benchmark::State &state)
{
    if (Stream().empty()) {
        state.SkipWithError("the test stream is missing from tests/data");
        return;
    }
    int64_t pictures = 0;
    for (auto _ : state) {
        // Decoding uses up the queue, so each pass needs a fresh one. Building it and the stream
        // happens with the clock stopped, leaving only decoding in the figure.
        state.PauseTiming();
        auto queue = QueueOf(Stream());
        MPEGerrortext error;
        CountingSink sink;
        VidStream *vs = NewVidStream(VID_BUFFER_BYTES);
        vs->source = queue.get();
        vs->error = &error;
        vs->sink = &sink;
        state.ResumeTiming();
        // The order within the condition matters: h_size and v_size are read only after the first
        // mpegVidRsrc call has succeeded on the new stream. If either step fails, the loop is
        // skipped, shown stays 0 and the check below reports it.
        if (mpegVidRsrc(vs, true) && InitPictureRing(vs, vs->h_size, vs->v_size))
            while (!vs->end_of_film)
                mpegVidRsrc(vs, false);
        pictures += sink.shown;
        state.PauseTiming();
        // The stream holds a plain pointer to the queue, so it goes first. The explicit reset then
        // frees the queue while the clock is still stopped; left to the end of the scope, that
        // would be timed.
        DestroyVidStream(vs);
        queue.reset();
        state.ResumeTiming();
    }
    // A decoder that stopped early would look fast, so the total must be exactly 120 pictures for
    // each iteration; three iterations, for example, must show 360.
    if (pictures != int64_t(state.iterations()) * 12 * kCopies)
        state.SkipWithError("the decoder did not show every picture");
    Report(state, pictures);
}
BENCHMARK(BM_VidStreamDecode352x240)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef QEL_BENCH_HAVE_LIBAVCODEC
// Returns the number of pictures, or -1 if this libavcodec was built without the decoder. The
// parser cuts the byte stream into packets, and each packet is followed by a drain, since
// reordering of B pictures means a packet may yield no picture at once.
int64_t DecodeAvcodec(const Bytes &data)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec)
        return -1;
    AVCodecParserContext *parser = av_parser_init(codec->id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    // Has to be set before avcodec_open2, which is where the threads are set up.
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t pictures = 0;
    // Takes pictures until the decoder returns nonzero, which covers both "needs more input" and
    // "finished".
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            benchmark::DoNotOptimize(frame->data[0][0]);
            pictures++;
        }
    };
    const uint8_t *p = data.data();
    int left = int(data.size());
    // Once the input is used up, the parser is called with length 0 to give out the picture it
    // still holds. A packet from that call sets more again, so the loop ends only after a call
    // with no input and no packet.
    for (bool more = true; more;) {
        more = left > 0;
        const int used =
            av_parser_parse2(parser, ctx, &packet->data, &packet->size, p, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        p += used;
        left -= used;
        if (packet->size > 0) {
            avcodec_send_packet(ctx, packet);
            drain();
            more = true;
        }
    }
    // The null packet marks the end of the stream and releases the pictures held back for
    // reordering; without it the count would fall short.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    av_parser_close(parser);
    return pictures;
}

void BM_LibavcodecMpeg1Video352x240(benchmark::State &state)
{
    int64_t pictures = 0;
    for (auto _ : state) {
        const int64_t n = DecodeAvcodec(Stream());
        if (n < 0) {
            state.SkipWithError("libavcodec lacks the MPEG-1 video decoder");
            return;
        }
        pictures += n;
    }
    Report(state, pictures);
}
BENCHMARK(BM_LibavcodecMpeg1Video352x240)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

// Blocks of the three kinds, 512 of each, with coefficients in the ranges
// dequantisation gives.
enum Kind { kDcOnly, kSparse, kDense };

// Each set is made on first use from a fixed seed, so our transform and libavcodec's get identical
// coefficients. RunBlocks asks for the set before its timed loop, which keeps the generation out
// of the measurement.
const std::vector<int16_t> &Blocks(Kind kind)
{
    static std::vector<int16_t> sets[3];
    std::vector<int16_t> &b = sets[kind];
    if (b.empty()) {
        std::mt19937 rng(77 + kind);
        std::uniform_int_distribution<int> dc(-2040, 2040), ac(-300, 300);
        b.assign(512 * 64, 0);
        for (int i = 0; i < 512; i++) {
            int16_t *blk = &b[size_t(i) * 64];
            blk[0] = int16_t(dc(rng));
            if (kind == kSparse) {
                // Setting the lowest bit makes the value odd and so never zero: 0 becomes 1, and
                // -300 becomes -299. All three coefficients therefore stay present in every sparse
                // block.
                blk[1] = int16_t(ac(rng) | 1);
                blk[8] = int16_t(ac(rng) | 1);
                blk[9] = int16_t(ac(rng) | 1);
            } else if (kind == kDense) {
                // The divisor grows by one every eight coefficients, so values shrink towards the
                // end: up to 300 either way for k below 8, and up to 37 for k from 56.
                for (int k = 1; k < 64; k++)
                    blk[k] = int16_t(ac(rng) / (1 + k / 8));
            }
        }
    }
    return b;
}

// The transforms work in place, so each block is first copied to work and the source set stays
// intact for the next pass. Both sides pay for the same copy. The 16-byte alignment is what
// libavcodec's IDCT requires of its block.
template <typename Transform>
void RunBlocks(benchmark::State &state, Kind kind, Transform transform)
{
    const std::vector<int16_t> &src = Blocks(kind);
    alignas(16) int16_t work[64];
    int64_t blocks = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < src.size(); i += 64) {
            std::memcpy(work, &src[i], sizeof work);
            transform(work);
            benchmark::DoNotOptimize(work);
        }
        blocks += int64_t(src.size() / 64);
    }
    Report(state, blocks);
}

// Everything past index 0 is zero in this set, so it goes through InverseDctSparse with 0, while
// the other two sets use InverseDct. The peer runs one function on all three.
void BM_IdctDcOnly(benchmark::State &state)
{
    RunBlocks(state, kDcOnly, [](int16_t *b) { InverseDctSparse(b, 0); });
}
BENCHMARK(BM_IdctDcOnly)->MinTime(0.5);

void BM_IdctSparse(benchmark::State &state) { RunBlocks(state, kSparse, [](int16_t *b) { InverseDct(b); }); }
BENCHMARK(BM_IdctSparse)->MinTime(0.5);

void BM_IdctDense(benchmark::State &state) { RunBlocks(state, kDense, [](int16_t *b) { InverseDct(b); }); }
BENCHMARK(BM_IdctDense)->MinTime(0.5);

#ifdef QEL_BENCH_HAVE_LIBAVCODEC
// Returns a function pointer, or null if the context could not be allocated. The context is made
// once and kept until the process ends, as the pointer is read from it on each call.
void (*AvIdct())(int16_t *)
{
    static AVDCT *dct = [] {
        AVDCT *d = avcodec_dct_alloc();
        if (d)
            avcodec_dct_init(d);
        return d;
    }();
    return dct ? dct->idct : nullptr;
}

void RunAvBlocks(benchmark::State &state, Kind kind)
{
    void (*idct)(int16_t *) = AvIdct();
    if (!idct) {
        state.SkipWithError("libavcodec has no IDCT to offer");
        return;
    }
    RunBlocks(state, kind, idct);
}

void BM_LibavcodecIdctDcOnly(benchmark::State &state) { RunAvBlocks(state, kDcOnly); }
BENCHMARK(BM_LibavcodecIdctDcOnly)->MinTime(0.5);
void BM_LibavcodecIdctSparse(benchmark::State &state) { RunAvBlocks(state, kSparse); }
BENCHMARK(BM_LibavcodecIdctSparse)->MinTime(0.5);
void BM_LibavcodecIdctDense(benchmark::State &state) { RunAvBlocks(state, kDense); }
BENCHMARK(BM_LibavcodecIdctDense)->MinTime(0.5);
#endif

} // namespace

// The strings repeat the function names given to BENCHMARK, so a renamed benchmark has to be
// renamed here as well.
int main(int argc, char **argv)
{
    bench_peers::RunInterleaved(argc, argv);
    bench_peers::PrintRatio("BM_VidStreamDecode352x240", "BM_LibavcodecMpeg1Video352x240", "pictures per second, target at least 0.50");
    bench_peers::PrintRatio("BM_IdctDcOnly", "BM_LibavcodecIdctDcOnly", "blocks per second");
    bench_peers::PrintRatio("BM_IdctSparse", "BM_LibavcodecIdctSparse", "blocks per second");
    bench_peers::PrintRatio("BM_IdctDense", "BM_LibavcodecIdctDense", "blocks per second");
    benchmark::Shutdown();
    return 0;
}

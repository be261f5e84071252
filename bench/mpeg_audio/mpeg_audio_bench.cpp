// Decoding speed of the MPEG player's audio decoding, from memory to signed
// 16-bit PCM, in frames per second, each beside its peers on the same bytes in
// the same run:
//   layer III: the 44.1 kHz stereo 128 kbit/s test stream repeated to 30 s,
//     beside the internal MP3 decoder, libmad and libavcodec's mp3float;
//   layer II: the 44.1 kHz stereo 224 kbit/s stream repeated to 30 s, beside
//     libavcodec's mp2float.
// Ours runs twice: through the sound library (Vantu_NewSample on the bytes in
// memory, the player adapter, its decode thread, ring and output mixing), and
// as the frame loop directly over the bytes (the decode thread's work without
// the thread).  Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/decoder_peers.h"
#include "qel_rwops.h"
#include "sound/mpeg/audio/mpeg_audio_decoder.h"
#include "vantu.h"

namespace {

using bench_peers::Bytes;
using bench_peers::Report;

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

// Through the library to its end, in 16 KiB buffers; frames of 1152 stereo
// samples delivered.
void DecodeThroughLibrary(benchmark::State &state, const Bytes &data, const char *extension)
{
    Vantu_Init();
    int64_t frames = 0;
    for (auto _ : state) {
        Vantu_Sample *sample =
            Vantu_NewSample(QEL_RWFromConstMem(data.data(), int(data.size())), extension, nullptr, 16384);
        if (!sample) {
            state.SkipWithError(Vantu_GetError());
            break;
        }
        uint64_t bytes = 0;
        while (!(sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR))) {
            bytes += Vantu_Decode(sample);
            benchmark::DoNotOptimize(sample->buffer);
        }
        frames += int64_t(bytes / (1152 * 4));
        Vantu_FreeSample(sample);
    }
    Vantu_Quit();
    Report(state, frames);
}

void BM_PlayerLayer3(benchmark::State &state) { DecodeThroughLibrary(state, Layer3(), "MP3"); }
BENCHMARK(BM_PlayerLayer3)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_PlayerLayer2(benchmark::State &state) { DecodeThroughLibrary(state, Layer2(), "MP2"); }
BENCHMARK(BM_PlayerLayer2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_MpegAudioLayer3(benchmark::State &state) { DecodeWithPart(state, Layer3()); }
BENCHMARK(BM_MpegAudioLayer3)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_MpegAudioLayer2(benchmark::State &state) { DecodeWithPart(state, Layer2()); }
BENCHMARK(BM_MpegAudioLayer2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_Mp3dec(benchmark::State &state)
{
    int64_t frames = 0;
    for (auto _ : state)
        frames += bench_peers::DecodeMp3dec(Layer3());
    Report(state, frames);
}
BENCHMARK(BM_Mp3dec)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

#ifdef QEL_BENCH_HAVE_LIBMAD
void BM_Libmad(benchmark::State &state)
{
    Bytes data = Layer3();
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    int64_t frames = 0;
    for (auto _ : state)
        frames += bench_peers::DecodeLibmad(data);
    Report(state, frames);
}
BENCHMARK(BM_Libmad)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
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
    int64_t frames = 0;
    for (auto _ : state) {
        const int64_t n = bench_peers::DecodeAvcodec(data, name, FrameBytes);
        if (n < 0) {
            state.SkipWithError("libavcodec lacks the decoder");
            return;
        }
        frames += n;
    }
    Report(state, frames);
}

void BM_LibavcodecMp3Float(benchmark::State &state) { DecodeWithAvcodec(state, Layer3(), "mp3float"); }
BENCHMARK(BM_LibavcodecMp3Float)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_LibavcodecMp2Float(benchmark::State &state) { DecodeWithAvcodec(state, Layer2(), "mp2float"); }
BENCHMARK(BM_LibavcodecMp2Float)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
#endif

}  // namespace

int main(int argc, char **argv)
{
    bench_peers::RunInterleaved(argc, argv);
    bench_peers::PrintRatio("BM_PlayerLayer3", "BM_Libmad", "target at least 1.00");
    bench_peers::PrintRatio("BM_PlayerLayer3", "BM_LibavcodecMp3Float", "target at least 0.80");
    bench_peers::PrintRatio("BM_PlayerLayer3", "BM_Mp3dec", "the internal MP3 decoder");
    bench_peers::PrintRatio("BM_PlayerLayer2", "BM_LibavcodecMp2Float", "target at least 0.80");
    bench_peers::PrintRatio("BM_MpegAudioLayer3", "BM_LibavcodecMp3Float", "frame loop alone");
    bench_peers::PrintRatio("BM_MpegAudioLayer2", "BM_LibavcodecMp2Float", "frame loop alone");
    benchmark::Shutdown();
    return 0;
}

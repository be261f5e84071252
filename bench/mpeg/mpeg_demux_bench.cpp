// The MPEG player's system side, each figure beside a peer measured in the
// same run:
//   demultiplexing a system stream of 100 MiB with one audio stream (built
//   here from the corpus's layer II stream cut into 2 KiB packets), reading
//   the audio queue to its end, beside memcpy of the same bytes;
//   refusing 50 MiB of junk named .mp3 through the sound library (every
//   decoder tries it, the player first), beside memcpy of the same bytes.
// bytes_per_second is of the stream's bytes in every case.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qel.h"
#include "sound/mpeg/mpeg_system.h"
#include "vantu.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadData(const std::string &relative)
{
    std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(Bytes &out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(uint8_t(b));
}

void PutStamp(Bytes &out, uint64_t t)
{
    Put(out, {int(0x21 | ((t >> 29) & 0x0E)), int((t >> 22) & 0xFF), int(((t >> 14) & 0xFE) | 1), int((t >> 7) & 0xFF),
              int(((t << 1) & 0xFE) | 1)});
}

// Packs of one 2048-byte audio packet each, the elementary stream repeated.
const Bytes &SystemStream()
{
    static const Bytes stream = [] {
        const Bytes audio = ReadData("mpeg/sys_audio_l2.mp2");
        constexpr size_t kTarget = size_t(100) << 20;
        constexpr int kPayload = 2048;
        Bytes out;
        out.reserve(kTarget + 65536);
        size_t at = 0;
        for (uint64_t pack = 0; out.size() < kTarget; ++pack) {
            Put(out, {0, 0, 1, 0xBA});
            PutStamp(out, pack * 1000);
            Put(out, {0x80, 0x10, 0x01});
            if (pack == 0)
                Put(out, {0, 0, 1, 0xBB, 0, 9, 0x80, 0x0F, 0xA1, 0x04, 0xE1, 0xFF, 0xC0, 0xE0, 0x20});
            Put(out, {0, 0, 1, 0xC0, (kPayload + 5) >> 8, (kPayload + 5) & 0xFF});
            PutStamp(out, pack * 1000);
            for (int i = 0; i < kPayload; ++i) {
                out.push_back(audio[at]);
                at = (at + 1) % audio.size();
            }
        }
        Put(out, {0, 0, 1, 0xB9});
        return out;
    }();
    return stream;
}

// Random bytes: frame syncs and start-code prefixes occur, as in any
// compressed data, but never a run of frames.
const Bytes &Junk()
{
    static const Bytes junk = [] {
        Bytes out(size_t(50) << 20);
        std::mt19937 random(7);
        for (auto &b : out)
            b = uint8_t(random());
        return out;
    }();
    return junk;
}

void BM_DemuxSystemStream(benchmark::State &state)
{
    const Bytes &stream = SystemStream();
    Bytes block(65536);
    size_t delivered = 0;
    for (auto _ : state) {
        QEL_RWops *rw = QEL_RWFromConstMem(stream.data(), int(stream.size()));
        {
            MPEGsystem system(rw);
            MPEGqueue *audio = system.FindQueue(0xC0);
            if (!audio || !audio->NextPacket()) {
                state.SkipWithError("no audio queue");
                break;
            }
            delivered = 0;
            for (int n; (n = audio->CopyData(block.data(), int(block.size()))) > 0;)
                delivered += size_t(n);
        }
        rw->close(rw);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["payload_MiB"] = double(delivered) / (1 << 20);
}

void BM_MemcpySystemStream(benchmark::State &state)
{
    const Bytes &stream = SystemStream();
    Bytes block(65536);
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += block.size()) {
            const size_t n = std::min(block.size(), stream.size() - at);
            std::memcpy(block.data(), stream.data() + at, n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

void BM_RefuseJunkNamedMp3(benchmark::State &state)
{
    static const bool started = Vantu_Init() == 1;
    if (!started) {
        state.SkipWithError("Vantu_Init failed");
        return;
    }
    const Bytes &junk = Junk();
    for (auto _ : state) {
        Vantu_Sample *sample = Vantu_NewSample(QEL_RWFromConstMem(junk.data(), int(junk.size())), "mp3", nullptr, 4096);
        if (sample) {
            state.SkipWithError("junk was taken");
            Vantu_FreeSample(sample);
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(junk.size()));
}

void BM_MemcpyJunk(benchmark::State &state)
{
    const Bytes &junk = Junk();
    Bytes block(65536);
    for (auto _ : state) {
        for (size_t at = 0; at < junk.size(); at += block.size()) {
            std::memcpy(block.data(), junk.data() + at, std::min(block.size(), junk.size() - at));
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(junk.size()));
}

} // namespace

BENCHMARK(BM_DemuxSystemStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemcpySystemStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RefuseJunkNamedMp3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemcpyJunk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();

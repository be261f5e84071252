// Synthesizer benchmarks: rendering a dense 16-channel song that keeps all
// 32 voices busy (44.1 kHz stereo S16, through midi_render), reported as the
// real-time factor beside memcpy of the same bytes; and opening a song that
// loads 20 freepats instruments.  Needs Debian's freepats.  Runs them
// repeated and interleaved and prints the median real-time factor at the
// end.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/ratios.h"
#include "sound/midi/midi.h"

namespace {

// Measures the synthesizer in two ways: rendering a song from a test file into a 16 KiB buffer,
// and opening and closing a small MIDI file assembled in memory. Both cases ask synth_ready first
// and are skipped when it says no. The render case counts the frames it gets and publishes them as
// a rate, which main fetches by the benchmark's name once RunInterleaved is done.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The shipped freepats configuration, read once.
bool synth_ready()
{
    // The first caller runs the check and later calls reuse its answer, failure included.
    static const bool ready = [] {
        if (!std::filesystem::exists("/usr/share/midi/freepats/Tone_000"))
            return false;
        // Moves the working directory of the whole process, so later relative paths start there
        // too; it throws if the directory does not exist.
        std::filesystem::current_path(std::string(QEL_TEST_DATA_DIR) + "/../../data");
        return midi_init() == 0;
    }();
    return ready;
}

QEL_AudioSpec cd_spec()
{
    QEL_AudioSpec s{};
    s.freq = 44100;
    s.format = 0x8010;
    s.channels = 2;
    s.samples = 4096;
    return s;
}

void BM_RenderDenseSong(benchmark::State &state)
{
    if (!synth_ready()) {
        state.SkipWithError("freepats is not installed");
        return;
    }
    const auto bytes = read_file(std::string(QEL_TEST_DATA_DIR) + "/midi/dense.mid");
    QEL_RWops *rw = QEL_RWFromConstMem(bytes.data(), int(bytes.size()));
    const QEL_AudioSpec spec = cd_spec();
    midi_song *song = midi_open_song(rw, &spec);
    midi_set_amplification(song, 100);
    std::vector<uint8_t> buf(16384);
    int64_t frames = 0;
    midi_start(song);
    for (auto _ : state) {
        int n = midi_render(song, buf.data(), int(buf.size()));
        // Zero is taken as the end of the song. Starting over and rendering again in the same
        // round lets the loop run for any number of iterations.
        if (n == 0) {
            midi_start(song);
            n = midi_render(song, buf.data(), int(buf.size()));
        }
        // n is in bytes, 4 to a stereo frame of 16-bit samples: a full buffer of 16384 is 4096
        // frames, about 0.093 s of sound.
        frames += n / 4;
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["audio_s"] = double(frames) / 44100;
    // kIsRate divides the seconds of audio by the time measured, so 0.093 s rendered in 0.1 ms
    // reads as about 930.
    state.counters["realtime_x"] =
        benchmark::Counter(double(frames) / 44100, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(frames * 4);
    midi_close_song(song);
    rw->close(rw);
}
BENCHMARK(BM_RenderDenseSong)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peer: copying the same bytes, so the ratio means something on a noisy
// machine.
void BM_CopySameBytes(benchmark::State &state)
{
    std::vector<uint8_t> src(16384, 1), dst(16384);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_CopySameBytes);

void BM_OpenSongWith20Instruments(benchmark::State &state)
{
    if (!synth_ready()) {
        state.SkipWithError("freepats is not installed");
        return;
    }
    // Twenty programs that freepats has, one note each.
    const int programs[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 19, 21, 24, 25, 26, 27, 28};
    std::vector<uint8_t> body;
    for (int i = 0; i < 20; ++i) {
        // Cycles through channels 0 to 8, which keeps clear of channel 9, the percussion channel
        // in General MIDI.
        const uint8_t ch = uint8_t(i % 9);
        const uint8_t ev[] = {0x00, uint8_t(0xC0 | ch), uint8_t(programs[i]), 0x00, uint8_t(0x90 | ch), 60, 100,
                              0x10, uint8_t(0x80 | ch), 60, 0};
        body.insert(body.end(), std::begin(ev), std::end(ev));
    }
    const uint8_t eot[] = {0x00, 0xFF, 0x2F, 0x00};
    body.insert(body.end(), std::begin(eot), std::end(eot));
    // One track at 96 ticks to the quarter note. The big-endian track length has its upper two
    // bytes fixed at 0, so body must stay below 65536 bytes; here it is 20 x 11 + 4 = 224.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0,
                                 uint8_t(body.size() >> 8), uint8_t(body.size())};
    file.insert(file.end(), body.begin(), body.end());
    const QEL_AudioSpec spec = cd_spec();
    for (auto _ : state) {
        QEL_RWops *rw = QEL_RWFromConstMem(file.data(), int(file.size()));
        midi_song *song = midi_open_song(rw, &spec);
        benchmark::DoNotOptimize(song);
        midi_close_song(song);
        rw->close(rw);
    }
}
BENCHMARK(BM_OpenSongWith20Instruments)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    bench_ratios::RunInterleaved(argc, argv, 5);
    const double realtime = bench_ratios::Rate("BM_RenderDenseSong");
    if (realtime > 0.0)
        std::printf("BM_RenderDenseSong: %.0fx real time, median (target at least 1000x)\n", realtime);
    else
        std::printf("BM_RenderDenseSong: not measured in this run\n");
    return 0;
}

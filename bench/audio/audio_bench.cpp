// Audio conversion and mixing over 1 MiB beside memcpy of the same bytes,
// and WAV loading of 10 s of MS and IMA ADPCM from memory beside libavcodec
// decoding the same blocks (where the machine has it).  Runs each benchmark
// repeated and interleaved and prints the ratios of the medians at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/adpcm_peer.h"
#include "bench/support/ratios.h"
#include "qel_audio.h"
#include "qel_rwops.h"

namespace {

// Times QEL audio calls on buffers of repeatable pseudo-random bytes and on WAV files held in
// memory. The conversion cases only pick formats, channels and rates for Convert, which does the
// timing; the WAV cases stretch a short test file with TenSeconds and pass it to LoadWav or
// AvcodecBlocks. In main, RunInterleaved has to come before PrintRatio, whose strings must match
// the names of the registered functions.
constexpr size_t kBytes = 1 << 20;

std::vector<uint8_t> Noise(size_t n)
{
    std::vector<uint8_t> v(n);
    // The fixed seed makes every call return the same bytes, so runs can be compared.
    uint32_t x = 12345;
    for (auto &b : v) {
        x = x * 1103515245 + 12345;
        // Bits 16 to 23 are used because the low bits of such a generator modulo 2^32 repeat after
        // short cycles. The first x is 3554416254, which gives the byte 220.
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

void BM_Memcpy(benchmark::State &state)
{
    const std::vector<uint8_t> src = Noise(kBytes);
    std::vector<uint8_t> dst(kBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy);

// Converts 1 MiB of source data in place (after refreshing it by memcpy, which
// is subtracted by comparing with BM_Memcpy's own figure).
void Convert(benchmark::State &state, uint16_t sf, uint8_t sc, int sr, uint16_t df, uint8_t dc, int dr)
{
    QEL_AudioCVT cvt{};
    if (QEL_BuildAudioCVT(&cvt, sf, sc, sr, df, dc, dr) != 1) {
        state.SkipWithError("no conversion");
        return;
    }
    const std::vector<uint8_t> src = Noise(kBytes);
    // The result is written over the source, so the buffer is sized by len_mult: with a factor of
    // 2 it has 2 MiB, of which the source fills the first 1 MiB.
    std::vector<uint8_t> buf(kBytes * static_cast<size_t>(cvt.len_mult));
    std::memcpy(buf.data(), src.data(), kBytes);
    for (auto _ : state) {
        // The last round left converted data in buf, so the source is copied in again, with the
        // clock stopped.
        state.PauseTiming();
        std::memcpy(buf.data(), src.data(), kBytes);
        state.ResumeTiming();
        cvt.buf = buf.data();
        cvt.len = static_cast<int>(kBytes);
        QEL_ConvertAudio(&cvt);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    // Counts source bytes only: a case that doubles its output is still credited with 1 MiB a
    // round.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_ConvertSwapS16(benchmark::State &state)
{
    Convert(state, QEL_AUDIO_S16MSB, 2, 44100, QEL_AUDIO_S16LSB, 2, 44100);
}
BENCHMARK(BM_ConvertSwapS16);

void BM_ConvertU8ToS16(benchmark::State &state) { Convert(state, QEL_AUDIO_U8, 2, 22050, QEL_AUDIO_S16LSB, 2, 22050); }
BENCHMARK(BM_ConvertU8ToS16);

void BM_ConvertStereoToMonoS16(benchmark::State &state)
{
    Convert(state, QEL_AUDIO_S16LSB, 2, 44100, QEL_AUDIO_S16LSB, 1, 44100);
}
BENCHMARK(BM_ConvertStereoToMonoS16);

void BM_ConvertDoubleRateS16(benchmark::State &state)
{
    Convert(state, QEL_AUDIO_S16LSB, 2, 22050, QEL_AUDIO_S16LSB, 2, 44100);
}
BENCHMARK(BM_ConvertDoubleRateS16);

void BM_MixS16Volume64(benchmark::State &state)
{
    const std::vector<uint8_t> src = Noise(kBytes);
    // Filled once and not refreshed, so each round mixes into the result of the one before.
    std::vector<uint8_t> dst = Noise(kBytes);
    for (auto _ : state) {
        QEL_MixAudio(dst.data(), src.data(), kBytes, 64);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_MixS16Volume64);

std::vector<uint8_t> ReadFile(const std::string &name)
{
    std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/wav/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Stores v low byte first, as WAV fields are, whatever the host's byte order: 0x00010203 becomes
// 03 02 01 00. The four bytes must already exist in b.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A WAV of about 10 s: the test file's header with its data blocks repeated
// (every ADPCM block starts afresh, so the copies decode as well as the original).
std::vector<uint8_t> TenSeconds(const std::string &name)
{
    const std::vector<uint8_t> file = ReadFile(name);
    uint32_t bytes_per_second;  // of the "fmt " chunk that follows "WAVE"
    // Offset 28 is 12 bytes of RIFF header, 8 of chunk header and 8 into the format fields. The
    // plain copy relies on a little-endian host.
    std::memcpy(&bytes_per_second, &file[28], 4);
    size_t data = 12;
    uint32_t data_len = 0;
    while (data + 8 <= file.size()) {
        uint32_t len;
        std::memcpy(&len, &file[data + 4], 4);
        if (std::memcmp(&file[data], "data", 4) == 0) {
            data_len = len;
            break;
        }
        // Chunks are padded to an even length, and len leaves the pad byte out: a chunk of 5 bytes
        // advances by 8 + 5 + 1 = 14.
        data += 8 + len + (len & 1);
    }
    std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<long>(data + 8));
    const auto *body = file.data() + data + 8;
    // Appends whole copies, so no block is cut short, and passes the ten seconds by less than one
    // copy. The data chunk must not be empty, or the loop would not end.
    while (out.size() < data + 8 + 10ull * bytes_per_second)
        out.insert(out.end(), body, body + data_len);
    // Both size fields still describe the short file. With the data chunk at 48 and three copies
    // of 1000 bytes, out holds 3056 bytes, so the data size becomes 3000 and the RIFF size 3048.
    Put32(out, data + 4, static_cast<uint32_t>(out.size() - data - 8));
    Put32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

void LoadWav(benchmark::State &state, const std::vector<uint8_t> &file)
{
    uint64_t decoded = 0;
    for (auto _ : state) {
        QEL_AudioSpec spec;
        uint8_t *buf = nullptr;
        uint32_t len = 0;
        QEL_RWops *rw = QEL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        if (!QEL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
            state.SkipWithError("load failed");
            return;
        }
        // Sums the loader's output lengths, so the reported rate is of decoded bytes and not of
        // the compressed file.
        decoded += len;
        QEL_FreeWAV(buf);
    }
    state.SetBytesProcessed(static_cast<int64_t>(decoded));
}

void BM_LoadWavMsAdpcmStereo10s(benchmark::State &state)
{
    // Static, so the file is built on the first call, ahead of the timed loop, and reused by later
    // ones.
    static const std::vector<uint8_t> file = TenSeconds("msadpcm_stereo_44100.wav");
    LoadWav(state, file);
}
BENCHMARK(BM_LoadWavMsAdpcmStereo10s)->Unit(benchmark::kMillisecond);

void BM_LoadWavImaAdpcmStereo10s(benchmark::State &state)
{
    static const std::vector<uint8_t> file = TenSeconds("imaadpcm_stereo_44100.wav");
    LoadWav(state, file);
}
BENCHMARK(BM_LoadWavImaAdpcmStereo10s)->Unit(benchmark::kMillisecond);

#ifdef QEL_BENCH_HAVE_LIBAVCODEC
void AvcodecBlocks(benchmark::State &state, const std::vector<uint8_t> &file, const char *decoder)
{
    std::vector<uint8_t> out;
    int64_t decoded = 0;
    for (auto _ : state) {
        const int64_t n = bench_adpcm::DecodeBlocks(file, decoder, out);
        if (n < 0) {
            state.SkipWithError("libavcodec refused the blocks");
            return;
        }
        benchmark::DoNotOptimize(out.data());
        decoded += n;
    }
    state.SetBytesProcessed(decoded);
}

void BM_AvcodecMsAdpcmStereo10s(benchmark::State &state)
{
    static const std::vector<uint8_t> file = TenSeconds("msadpcm_stereo_44100.wav");
    AvcodecBlocks(state, file, "adpcm_ms");
}
BENCHMARK(BM_AvcodecMsAdpcmStereo10s)->Unit(benchmark::kMillisecond);

void BM_AvcodecImaAdpcmStereo10s(benchmark::State &state)
{
    static const std::vector<uint8_t> file = TenSeconds("imaadpcm_stereo_44100.wav");
    AvcodecBlocks(state, file, "adpcm_ima_wav");
}
BENCHMARK(BM_AvcodecImaAdpcmStereo10s)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char **argv)
{
#ifndef QEL_BENCH_HAVE_LIBAVCODEC
    std::printf("bench_audio: built without libavcodec; the ADPCM peers are left out\n");
#endif
    bench_ratios::RunInterleaved(argc, argv, 7);
    std::printf("\n");
    using bench_ratios::PrintRatio;
    PrintRatio("BM_ConvertU8ToS16", "BM_Memcpy", "target at least 0.70");
    PrintRatio("BM_ConvertStereoToMonoS16", "BM_Memcpy", "target at least 0.70");
    PrintRatio("BM_ConvertDoubleRateS16", "BM_Memcpy", "target at least 0.70");
    PrintRatio("BM_MixS16Volume64", "BM_Memcpy", "target at least 0.70");
    PrintRatio("BM_ConvertSwapS16", "BM_Memcpy", "byte swap");
    // The peers in these last two pairs are registered only when QEL_BENCH_HAVE_LIBAVCODEC is
    // defined.
    PrintRatio("BM_LoadWavMsAdpcmStereo10s", "BM_AvcodecMsAdpcmStereo10s", "target at least 1.00");
    PrintRatio("BM_LoadWavImaAdpcmStereo10s", "BM_AvcodecImaAdpcmStereo10s", "target at least 1.00");
    benchmark::Shutdown();
    return 0;
}

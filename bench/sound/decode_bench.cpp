// Decoding 10 s of 44.1 kHz stereo 16-bit audio from memory through the sound
// library, each beside a peer measured in the same run:
//   WAV PCM and AIFF      beside memcpy of the same bytes;
//   FLAC (the adapter)    beside libFLAC's stream decoder alone;
//   Ogg Vorbis (adapter)  beside ov_read alone;
//   MS ADPCM WAV          beside libavcodec's adpcm_ms on the same blocks,
//                         where the machine has it.
// Every benchmark counts the bytes of decoded PCM, so bytes_per_second of a
// pair gives the ratio.  The 10 s files are built from the fixtures: PCM and
// ADPCM blocks repeated inside one data chunk; FLAC and Ogg files, whose
// frames cannot be repeated, are decoded whole as often as 10 s take.
#include <benchmark/benchmark.h>

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/adpcm_peer.h"
#include "bench/support/ratios.h"
#include "qel.h"
#include "vantu.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 44100 frames of 4 bytes for 10 seconds: 1,764,000 bytes of decoded PCM.
constexpr size_t kTenSeconds = 44100 * 4 * 10;

// A file that cannot be opened comes back as an empty vector rather than as an error.
Bytes ReadData(const std::string &relative)
{
    std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends four bytes, highest first for AIFF (shifts 24, 16, 8, 0) or lowest first for WAV (0, 8,
// 16, 24). The value 18 becomes 0 0 0 18 or 18 0 0 0.
void Put32(Bytes &b, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
}

// Offset of a chunk's data (behind its size) in a RIFF file.
size_t RiffChunk(const Bytes &file, const char *id, uint32_t &size)
{
    // Chunks begin behind the 12 bytes of RIFF, file size and form type. A result of 0 can stand
    // for "not found", because the earliest possible data offset is 20.
    for (size_t at = 12; at + 8 <= file.size();) {
        // The top byte is widened to unsigned before the shift, as shifting it as an int could run
        // into the sign bit.
        size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | static_cast<uint32_t>(file[at + 7]) << 24;
        if (std::memcmp(&file[at], id, 4) == 0)
            return at + 8;
        // Chunks are padded to an even length that their size field does not count: a size of 5
        // advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return 0;
}

// A WAV file with the fixture's header and its data repeated up to `bytes`.
Bytes LongWav(const char *fixture, size_t bytes, size_t unit)
{
    const Bytes file = ReadData(fixture);
    uint32_t size = 0;
    const size_t data = RiffChunk(file, "data", size);
    // Drops a partial unit at the end, so each repeat starts on a whole PCM frame (unit 4) or
    // ADPCM block (unit 1024). Otherwise every copy after the first would be read out of step.
    size = static_cast<uint32_t>(size / unit * unit);
    // Copies everything up to the data chunk's id and leaves out its 4-byte size, which is written
    // anew for the repeated data. Chunks behind the data are not carried over.
    Bytes out(file.begin(), file.begin() + static_cast<long>(data) - 4);
    // Rounds up, so the result is never shorter than asked: for 1,764,000 bytes and a size of
    // 500,000 it gives 4 repeats, or 2,000,000 bytes.
    const size_t repeats = (bytes + size - 1) / size;
    Put32(out, static_cast<uint32_t>(repeats * size), false);
    for (size_t r = 0; r < repeats; ++r)
        out.insert(out.end(), file.begin() + static_cast<long>(data), file.begin() + static_cast<long>(data + size));
    return out;
}

// Writes the header by hand and fills the sound chunk from raw little-endian PCM, repeated until
// the length is reached.
Bytes LongAiff(size_t bytes)
{
    const Bytes pcm = ReadData("wav/pcm_s16_stereo_44100.s16");
    Bytes out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18, 0, 2};
    const uint32_t frames = static_cast<uint32_t>(bytes / 4);
    Put32(out, frames, true);
    out.insert(out.end(), {0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0, 'S', 'S', 'N', 'D'});
    // The chunk size counts the 8 bytes of the offset and block size fields, the two zeros that
    // follow, as well as the samples.
    Put32(out, frames * 4 + 8, true);
    Put32(out, 0, true);
    Put32(out, 0, true);
    // 54 is the length of the header written above: 22 + 4 + 16 + 12 bytes. The inner loop tests
    // the length too, so the last repeat stops partway through the fixture once the target is met.
    while (out.size() < 54 + bytes)
        for (size_t i = 0; i + 1 < pcm.size() && out.size() < 54 + bytes; i += 2) {
            // AIFF stores samples with the high byte first, so each pair is swapped.
            out.push_back(pcm[i + 1]);
            out.push_back(pcm[i]);
        }
    return out;
}

// Decodes the file through the library until its end; the bytes delivered.
size_t DecodeThroughLibrary(const Bytes &file, const char *extension)
{
    // The 16384-byte buffer is the size the memcpy and ov_read peers use too.
    Vantu_Sample *sample =
        Vantu_NewSample(QEL_RWFromConstMem(file.data(), static_cast<int>(file.size())), extension, nullptr, 16384);
    if (!sample)
        return 0;
    size_t total = 0;
    // An error ends the loop just as the end of the file does, and the bytes delivered up to then
    // are still counted.
    while (!(sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR))) {
        total += Vantu_Decode(sample);
        benchmark::DoNotOptimize(sample->buffer);
    }
    Vantu_FreeSample(sample);
    return total;
}

// Ties the library's start and stop to a scope. Run declares it ahead of its loop, so neither is
// timed, and each sample is freed before the destructor runs.
struct Library {
    Library() { Vantu_Init(); }
    ~Library() { Vantu_Quit(); }
};

// The file is built by the caller before the call, so only opening, decoding and freeing fall
// inside the timed loop.
void Run(benchmark::State &state, const Bytes &file, const char *extension, int repeats)
{
    Library library;
    size_t bytes = 0;
    for (auto _ : state) {
        for (int r = 0; r < repeats; ++r)
            bytes += DecodeThroughLibrary(file, extension);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void WavPcm(benchmark::State &state) { Run(state, LongWav("wav/pcm_s16_stereo_44100.wav", kTenSeconds, 4), "wav", 1); }
void Aiff(benchmark::State &state) { Run(state, LongAiff(kTenSeconds), "aiff", 1); }
// ADPCM keeps about 4 bits for each 16-bit sample, so a quarter of the PCM length, 441,000 bytes,
// decodes to roughly ten seconds.
void WavMsAdpcm(benchmark::State &state)
{
    Run(state, LongWav("wav/msadpcm_stereo_44100.wav", kTenSeconds / 4, 1024), "wav", 1);
}

#ifdef QEL_BENCH_HAVE_LIBAVCODEC
// Decodes the same long file as WavMsAdpcm, and counts decoded bytes rather than ADPCM bytes, so
// that the two rates can be compared.
void AvcodecMsAdpcm(benchmark::State &state)
{
    const Bytes file = LongWav("wav/msadpcm_stereo_44100.wav", kTenSeconds / 4, 1024);
    Bytes out;
    size_t bytes = 0;
    for (auto _ : state) {
        const int64_t n = bench_adpcm::DecodeBlocks(file, "adpcm_ms", out);
        if (n < 0)
            return state.SkipWithError("libavcodec refused the blocks");
        benchmark::DoNotOptimize(out.data());
        bytes += size_t(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
#endif

void MemcpyPeer(benchmark::State &state)
{
    const Bytes source(kTenSeconds, 0x5A);
    Bytes target(16384);
    size_t bytes = 0;
    for (auto _ : state) {
        // Copies in pieces of the target's size; the last is shorter: 107 full pieces leave 10,912
        // bytes.
        for (size_t at = 0; at < source.size(); at += target.size()) {
            const size_t n = std::min(target.size(), source.size() - at);
            std::memcpy(target.data(), source.data() + at, n);
            benchmark::DoNotOptimize(target.data());
            bytes += n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

const char *kFlacFile = "flac/flac_s16_stereo_44100.flac";   // 0.5 s: 20 make 10 s
const char *kOggFile = "ogg/vorbis_stereo_44100_q4.ogg";     // 0.8 s: 12.5 make 10 s

void Flac(benchmark::State &state) { Run(state, ReadData(kFlacFile), "flac", 20); }
// Twelve passes give 9.6 s, not quite ten. The peer makes twelve as well, and the rate is per
// byte, so the ratio is unaffected.
void Ogg(benchmark::State &state) { Run(state, ReadData(kOggFile), "ogg", 12); }

// libFLAC alone: the same memory, frames interleaved into 16-bit words.
struct FlacPeer {
    // Borrowed from the caller, which must keep the file alive while the decoder reads.
    const Bytes *file = nullptr;
    size_t at = 0;
    std::vector<uint8_t> out;
    size_t bytes = 0;
};

// On entry *bytes is the room in the buffer, on return the number delivered. Nothing left to copy
// is reported as the end of the stream, which is what ends the decoding loop.
FLAC__StreamDecoderReadStatus PeerRead(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *client)
{
    auto *p = static_cast<FlacPeer *>(client);
    const size_t n = std::min(*bytes, p->file->size() - p->at);
    std::memcpy(buffer, p->file->data() + p->at, n);
    p->at += n;
    *bytes = n;
    return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus PeerWrite(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                         const FLAC__int32 *const buffer[], void *client)
{
    auto *p = static_cast<FlacPeer *>(client);
    const unsigned channels = frame->header.channels, frames = frame->header.blocksize;
    // Sized anew for each frame, as block lengths can vary. A stereo block of 4096 would need 4096
    // * 2 * 2 = 16384 bytes.
    p->out.resize(static_cast<size_t>(frames) * channels * 2);
    uint8_t *o = p->out.data();
    for (unsigned i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            // libFLAC hands over one array per channel with each sample in 32 bits. Only the low
            // 16 are kept, low byte first, which suits the 16-bit fixture.
            const FLAC__int32 v = buffer[c][i];
            *o++ = static_cast<uint8_t>(v);
            *o++ = static_cast<uint8_t>(v >> 8);
        }
    benchmark::DoNotOptimize(p->out.data());
    p->bytes += p->out.size();
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void PeerMetadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *, void *) {}
// Does nothing, but has to exist: libFLAC refuses to initialise a stream without an error
// callback.
void PeerError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

void FlacPeerAlone(benchmark::State &state)
{
    const Bytes file = ReadData(kFlacFile);
    size_t bytes = 0;
    for (auto _ : state) {
        for (int r = 0; r < 20; ++r) {
            FlacPeer peer;
            peer.file = &file;
            // A new decoder for every pass matches the library's side, which opens a new sample
            // each time.
            FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
            // The four nulls are seek, tell, length and end-of-file; reading straight through
            // needs none of them.
            FLAC__stream_decoder_init_stream(d, PeerRead, nullptr, nullptr, nullptr, nullptr, PeerWrite, PeerMetadata,
                                             PeerError, &peer);
            FLAC__stream_decoder_process_until_end_of_stream(d);
            FLAC__stream_decoder_finish(d);
            FLAC__stream_decoder_delete(d);
            bytes += peer.bytes;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// vorbisfile alone: ov_read of the same memory into a 16384-byte buffer.
struct OggMemory {
    const Bytes *file = nullptr;
    size_t at = 0;
};

// Follows fread: the result counts whole items, not bytes. With size 4 and 10 bytes left, 2 items
// are copied and the position moves by 8.
size_t OggPeerRead(void *ptr, size_t size, size_t count, void *source)
{
    auto *m = static_cast<OggMemory *>(source);
    const size_t n = std::min(size * count, m->file->size() - m->at) / size;
    std::memcpy(ptr, m->file->data() + m->at, n * size);
    m->at += n * size;
    return n;
}

// Positions from 0 up to and including the file's size are accepted; others return -1 and leave
// the position alone. In a 1000-byte file, SEEK_END with -100 gives 900.
int OggPeerSeek(void *source, ogg_int64_t offset, int whence)
{
    auto *m = static_cast<OggMemory *>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->at)
                                                                      : static_cast<int64_t>(m->file->size());
    const int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(m->file->size()))
        return -1;
    m->at = static_cast<size_t>(target);
    return 0;
}

// vorbisfile finds the length of a seekable source by seeking to its end and asking for the
// position here.
long OggPeerTell(void *source) { return static_cast<long>(static_cast<OggMemory *>(source)->at); }

void OggPeerAlone(benchmark::State &state)
{
    const Bytes file = ReadData(kOggFile);
    std::vector<char> buffer(16384);
    size_t bytes = 0;
    for (auto _ : state) {
        for (int r = 0; r < 12; ++r) {
            OggMemory memory;
            memory.file = &file;
            OggVorbis_File vf;
            // The close callback is null because the memory belongs to this function, so ov_clear
            // has nothing to close.
            const ov_callbacks callbacks = {OggPeerRead, OggPeerSeek, nullptr, OggPeerTell};
            if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0)
                return state.SkipWithError("ov_open_callbacks failed");
            int section;
            long n;
            // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. A call often
            // returns fewer bytes than the buffer holds, so the result is summed; 0 at the end or
            // a negative error stops the loop.
            while ((n = ov_read(&vf, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section)) > 0) {
                benchmark::DoNotOptimize(buffer.data());
                bytes += static_cast<size_t>(n);
            }
            ov_clear(&vf);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

} // namespace

BENCHMARK(MemcpyPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(WavPcm)->Unit(benchmark::kMillisecond);
BENCHMARK(Aiff)->Unit(benchmark::kMillisecond);
BENCHMARK(WavMsAdpcm)->Unit(benchmark::kMillisecond);
#ifdef QEL_BENCH_HAVE_LIBAVCODEC
BENCHMARK(AvcodecMsAdpcm)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(FlacPeerAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(Flac)->Unit(benchmark::kMillisecond);
BENCHMARK(OggPeerAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(Ogg)->Unit(benchmark::kMillisecond);

// The ratios come from results gathered by RunInterleaved, so it must run first. The strings have
// to match the function names registered above.
int main(int argc, char **argv)
{
    bench_ratios::RunInterleaved(argc, argv);
    std::printf("\n");
    using bench_ratios::PrintRatio;
    PrintRatio("WavPcm", "MemcpyPeer", "PCM WAV");
    PrintRatio("Aiff", "MemcpyPeer", "AIFF");
    PrintRatio("WavMsAdpcm", "AvcodecMsAdpcm", "MS ADPCM, target at least 1.00");
    PrintRatio("Flac", "FlacPeerAlone", "FLAC");
    PrintRatio("Ogg", "OggPeerAlone", "Ogg Vorbis");
    benchmark::Shutdown();
    return 0;
}

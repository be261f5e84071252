// Shared helpers of the sound library's tests (see sound_test_support.h).
#include "sound/support/sound_test_support.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vantu_test {

// Gives the sound tests their fixtures, streams and a reference model of audio conversion. Fixture
// bytes are wrapped in a stream that can refuse seeks, shorten reads or fail at a chosen offset,
// and a sample opened on it is decoded to its end. Decoded bytes can be turned into plain integer
// samples, converted by simple arithmetic and turned back, which gives a result to compare the
// library's own conversion with.
std::string DataPath(const std::string &relative) { return std::string(QEL_TEST_DATA_DIR) + "/" + relative; }

std::string TestName(const std::string &text)
{
    std::string name = text;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

Bytes ReadFile(const std::string &relative)
{
    std::ifstream in(DataPath(relative), std::ios::binary);
    // A missing file fails the test but does not stop it; the caller then gets an empty vector.
    EXPECT_TRUE(in.good()) << "missing fixture " << relative;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LibraryTest::SetUp() { ASSERT_EQ(Vantu_Init(), 1); }
void LibraryTest::TearDown() { Vantu_Quit(); }

namespace {

// A stream over its own copy of the bytes, with the faults of a plan.
struct TestStream {
    Bytes bytes;
    int64_t position = 0;
    FaultPlan plan;
};

TestStream &Of(QEL_RWops *rw) { return *static_cast<TestStream *>(rw->hidden.unknown.data1); }

int TestSeek(QEL_RWops *rw, int offset, int whence)
{
    TestStream &s = Of(rw);
    // A refused seek leaves the position where it was.
    if (!s.plan.can_seek)
        return -1;
    const int64_t base = whence == QEL_RW_SEEK_SET ? 0 : whence == QEL_RW_SEEK_CUR ? s.position
                                                                                     : static_cast<int64_t>(s.bytes.size());
    const int64_t target = base + offset;
    if (target < 0)
        return -1;
    s.position = target;   // like a file, a position past the end is allowed
    return static_cast<int>(target);
}

int TestRead(QEL_RWops *rw, void *ptr, int size, int maxnum)
{
    TestStream &s = Of(rw);
    if (size <= 0 || maxnum <= 0)
        return 0;
    int64_t want = static_cast<int64_t>(size) * maxnum;
    // Limits are rounded down to whole objects: a limit of 10 bytes with objects of 4 allows 8,
    // and a limit smaller than one object makes the read return 0.
    if (s.plan.max_read_bytes > 0 && want > s.plan.max_read_bytes)
        want = s.plan.max_read_bytes / size * size;
    if (s.plan.fail_reads_at >= 0) {
        // Bytes before the fault arrive; a read that starts at it fails.
        if (s.position >= s.plan.fail_reads_at)
            return -1;
        // With the fault at 100, position 92 and objects of 4, a longer read is cut to 8 bytes and
        // the next one returns -1. If less than one object fits before the fault, the read returns
        // 0 and the position stays.
        if (s.position + want > s.plan.fail_reads_at)
            want = (s.plan.fail_reads_at - s.position) / size * size;
    }
    const int64_t avail = s.position < static_cast<int64_t>(s.bytes.size())
                              ? static_cast<int64_t>(s.bytes.size()) - s.position : 0;
    // An incomplete object at the end is neither copied nor passed over: 10 bytes left with
    // objects of 4 deliver 2 objects and move the position by 8.
    const int64_t objects = (want < avail ? want : avail) / size;
    if (objects > 0)
        std::memcpy(ptr, s.bytes.data() + s.position, static_cast<size_t>(objects * size));
    s.position += objects * size;
    return static_cast<int>(objects);
}

int TestWrite(QEL_RWops *, const void *, int, int) { return -1; }

int TestClose(QEL_RWops *rw)
{
    TestStream *s = &Of(rw);
    // The counter belongs to the test, so it can still be read after the stream is deleted here.
    if (s->plan.closes)
        ++*s->plan.closes;
    delete s;
    QEL_FreeRW(rw);
    return 0;
}

} // namespace

QEL_RWops *FaultyStream(const Bytes &bytes, const FaultPlan &plan)
{
    QEL_RWops *rw = QEL_AllocRW();
    // The stream owns this copy of the bytes; TestClose frees it together with the record.
    auto *s = new TestStream{bytes, 0, plan};
    rw->seek = TestSeek;
    rw->read = TestRead;
    rw->write = TestWrite;
    rw->close = TestClose;
    rw->hidden.unknown.data1 = s;
    return rw;
}

QEL_RWops *MemoryStream(const Bytes &bytes) { return FaultyStream(bytes, FaultPlan{}); }

Bytes DecodeToEnd(Vantu_Sample *sample, bool expect_error)
{
    Bytes out;
    // The bound ends the loop for a sample that never reports its end or an error.
    for (int guard = 0; guard < 1000000; ++guard) {
        const uint32_t n = Vantu_Decode(sample);
        const auto *p = static_cast<const uint8_t *>(sample->buffer);
        // Output is kept before the flags are looked at, since the last call may deliver bytes and
        // set a flag together.
        out.insert(out.end(), p, p + n);
        if (sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR))
            break;
    }
    EXPECT_EQ((sample->flags & VANTU_FLAG_ERROR) != 0, expect_error) << "flags " << std::hex << sample->flags;
    return out;
}

Vantu_Sample *OpenFixture(const std::string &relative, const char *extension, const Vantu_AudioInfo *desired,
                          uint32_t buffer_size)
{
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(ReadFile(relative)), extension, desired, buffer_size);
    EXPECT_NE(sample, nullptr) << relative << ": " << (Vantu_GetError() ? Vantu_GetError() : "");
    return sample;
}

namespace {

// A format holds its sample size in the low byte, the sign in 0x8000 and the byte order in 0x1000:
// 0x9010 is signed 16-bit big-endian.
unsigned Bits(uint16_t format) { return format & 0xFF; }
bool Signed(uint16_t format) { return format & 0x8000; }
bool BigEndian(uint16_t format) { return format & 0x1000; }

} // namespace

Pcm PcmFromBytes(const Bytes &bytes, uint16_t format, unsigned channels)
{
    Pcm pcm{format, channels, {}};
    const bool wide = Bits(format) == 16;
    // A lone last byte of 16-bit data is left out: 5 bytes give 2 samples.
    for (size_t i = 0; i + (wide ? 1 : 0) < bytes.size(); i += wide ? 2 : 1) {
        uint32_t u = wide ? (BigEndian(format) ? bytes[i] << 8 | bytes[i + 1] : bytes[i + 1] << 8 | bytes[i]) : bytes[i];
        int32_t v = static_cast<int32_t>(u);
        // Narrowing to the stored width extends the sign: 0xFF00 becomes -256.
        if (Signed(format))
            v = wide ? static_cast<int16_t>(u) : static_cast<int8_t>(u);
        pcm.samples.push_back(v);
    }
    return pcm;
}

Bytes PcmToBytes(const Pcm &pcm)
{
    Bytes out;
    for (int32_t v : pcm.samples) {
        const uint32_t u = static_cast<uint32_t>(v);
        if (Bits(pcm.format) == 16) {
            const uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u);
            if (BigEndian(pcm.format)) {
                out.push_back(hi);
                out.push_back(lo);
            } else {
                out.push_back(lo);
                out.push_back(hi);
            }
        } else {
            out.push_back(static_cast<uint8_t>(u));
        }
    }
    return out;
}

// Converts in a fixed order: sample format, then channels, then rate. The later stages work in the
// target format, so the limits used when channels are merged are those of the target.
Pcm ModelConversion(const Pcm &source, uint16_t format, unsigned channels, int rate_steps)
{
    // Formats: through the unsigned offset form of the stored value.
    Pcm pcm{format, source.channels, {}};
    const unsigned from = Bits(source.format), to = Bits(format);
    for (int32_t v : source.samples) {
        // Signed values are shifted up by half the range before the width changes. Signed 16-bit
        // -32768, 0 and 32767 become unsigned 8-bit 0, 128 and 255; signed 8-bit 1 becomes 129,
        // then 33024, and ends as signed 16-bit 256.
        uint32_t u = static_cast<uint32_t>(Signed(source.format) ? v + (1 << (from - 1)) : v);
        u = to == from ? u : to > from ? u << 8 : u >> 8;
        pcm.samples.push_back(Signed(format) ? static_cast<int32_t>(u) - (1 << (to - 1)) : static_cast<int32_t>(u));
    }
    // Channels.
    while (pcm.channels * 2 <= channels) {
        // Each pass doubles every sample, and no pass starts that would exceed the wanted count: 2
        // channels stay 2 when 3 are asked for.
        std::vector<int32_t> wider;
        for (int32_t v : pcm.samples) {
            wider.push_back(v);
            wider.push_back(v);
        }
        pcm.samples = wider;
        pcm.channels *= 2;
    }
    while (pcm.channels % 2 == 0 && pcm.channels / 2 >= channels) {
        std::vector<int32_t> narrower;
        const int32_t lo = Signed(format) ? -(1 << (to - 1)) : 0;
        const int32_t hi = Signed(format) ? (1 << (to - 1)) - 1 : (1 << to) - 1;
        for (size_t i = 0; i + 1 < pcm.samples.size(); i += 2) {
            // Signed pairs are added and clamped, unsigned pairs averaged: signed 16-bit 30000 and
            // 10000 give 32767, unsigned 8-bit 200 and 100 give 150.
            int32_t m = Signed(format) ? pcm.samples[i] + pcm.samples[i + 1] : (pcm.samples[i] + pcm.samples[i + 1]) >> 1;
            narrower.push_back(m < lo ? lo : m > hi ? hi : m);
        }
        pcm.samples = narrower;
        pcm.channels /= 2;
    }
    // Rates by whole frames.
    for (; rate_steps != 0; rate_steps += rate_steps > 0 ? -1 : 1) {
        std::vector<int32_t> out;
        const size_t frames = pcm.samples.size() / pcm.channels;
        for (size_t f = 0; f < frames; ++f) {
            // Halving keeps the even frames, and an odd count loses its last one: of 5 frames, 0
            // and 2 remain.
            if (rate_steps < 0 && (f % 2 == 1 || f / 2 >= frames / 2))
                continue;
            // Frames are repeated whole, so that channels stay interleaved. Each positive step
            // doubles the rate; 2 steps give four times the frames.
            for (int copy = 0; copy < (rate_steps > 0 ? 2 : 1); ++copy)
                for (unsigned c = 0; c < pcm.channels; ++c)
                    out.push_back(pcm.samples[f * pcm.channels + c]);
        }
        pcm.samples = out;
    }
    return pcm;
}

uint32_t BytesFor(uint16_t format, unsigned channels, uint32_t rate, uint32_t milliseconds)
{
    // The product needs 64 bits, and the time is cut to whole frames before the frame size is
    // applied: 10 ms at 11025 Hz is 110 frames, or 440 bytes in 16-bit stereo.
    return static_cast<uint32_t>(static_cast<uint64_t>(rate) * milliseconds / 1000) * (Bits(format) / 8) * channels;
}

} // namespace vantu_test

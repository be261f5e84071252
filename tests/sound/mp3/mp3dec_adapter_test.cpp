// Vantu_MP3DECDecoder: the corpus decoded through the adapter against
// independent decoders, the frame-sync test, ID3 tags, rewind, the refused
// seek, buffer sizes and stream failures.  The MPEG player comes first in the
// probe order and takes the MPEG-1 and -2 files, so the adapter is mostly
// driven through its descriptor here; MPEG 2.5, which the player refuses,
// still reaches it through the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "qel_audio.h"
#include "sound/core/decoder.h"
#include "sound/mp3/mp3_test_util.h"
#include "sound/support/sound_test_support.h"
#include "vantu.h"

namespace {

using namespace mp3_test;
using vantu_test::DataPath;
using vantu_test::DecodeToEnd;
using vantu_test::FaultPlan;
using vantu_test::FaultyStream;
using vantu_test::MemoryStream;

constexpr const char *kDescription = "MP3 decoding via internal decoder";

struct CorpusCase {
    const char *name;
    const char *reference;
    uint32_t rate;
    uint8_t channels;
    double min_snr_db;
};

void PrintTo(const CorpusCase &c, std::ostream *os) { *os << c.name; }

// Tolerances of the corpus: at most 2 steps apart and the SNR given; the
// references of the 24000 Hz file is the decoder that follows the encoder's
// band table.
const CorpusCase kCorpus[] = {
    {"l3_44100_js_128k", "avc", 44100, 2, 60},      {"l3_44100_stereo_128k", "avc", 44100, 2, 60},
    {"l3_44100_mono_64k", "avc", 44100, 1, 60},     {"l3_48000_stereo_160k", "avc", 48000, 2, 60},
    {"l3_32000_stereo_96k", "avc", 32000, 2, 60},   {"l3_22050_stereo_64k", "avc", 22050, 2, 70},
    {"l3_24000_mono_48k", "mad", 24000, 1, 60},     {"l3_16000_stereo_32k", "avc", 16000, 2, 60},
    {"l3_11025_mono_24k", "avc", 11025, 1, 60},     {"l3_12000_stereo_32k", "avc", 12000, 2, 60},
    {"l3_8000_mono_16k", "avc", 8000, 1, 60},       {"l3_44100_vbr_q4", "avc", 44100, 2, 60},
    {"l3_44100_vbr_xing", "avc", 44100, 2, 60},     {"l3_44100_transient", "avc", 44100, 2, 50},
};

// A sample made by hand, for calling the descriptor's operations directly
// and seeing their own texts (the library would overwrite them when every
// decoder refuses).
struct DirectSample {
    explicit DirectSample(const Bytes &bytes, uint32_t buffer = 4096) : DirectSample(MemoryStream(bytes), buffer) {}
    DirectSample(QEL_RWops *stream, uint32_t buffer) : block(buffer) {
        sample.state = &state;
        state.stream = stream;
        state.decoder = &Vantu_MP3DECDecoder;
        state.decoder_buffer = block.data();
        state.decoder_buffer_size = buffer;
    }
    ~DirectSample() {
        if (opened)
            Vantu_MP3DECDecoder.close(&sample);
        state.stream->close(state.stream);
    }
    int Open(const char *extension) { return opened = Vantu_MP3DECDecoder.open(&sample, extension); }
    int Tell() { return state.stream->seek(state.stream, 0, QEL_RW_SEEK_CUR); }
    // Reads through the descriptor until the end or an error.
    Bytes DecodeToEnd() {
        Bytes out;
        for (int i = 0; i < 100000 && !(sample.flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR)); ++i) {
            const uint32_t n = Vantu_MP3DECDecoder.read(&sample);
            out.insert(out.end(), block.begin(), block.begin() + n);
        }
        return out;
    }

    Vantu_Sample sample{};
    Vantu_SampleState state{};
    std::vector<uint8_t> block;
    int opened = 0;
};

class Mp3Corpus : public vantu_test::LibraryTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(Mp3Corpus, DecodesThroughTheLibraryLikeTheReference) {
    const CorpusCase &c = GetParam();
    DirectSample s(Fixture(std::string(c.name) + ".mp3"), 8192);
    ASSERT_EQ(s.Open("mp3"), 1) << Vantu_GetError();
    EXPECT_EQ(s.sample.actual.format, QEL_AUDIO_S16LSB);
    EXPECT_EQ(s.sample.actual.rate, c.rate);
    EXPECT_EQ(s.sample.actual.channels, c.channels);
    EXPECT_EQ(s.sample.flags & VANTU_FLAG_CANSEEK, 0u);
    const std::vector<int16_t> got = Samples(s.DecodeToEnd());
    EXPECT_TRUE(s.sample.flags & VANTU_FLAG_EOF);

    const std::vector<int16_t> ref = Samples(Fixture(std::string(c.name) + "." + c.reference + ".s16"));
    ASSERT_EQ(got.size(), ref.size());
    const Agreement a = Compare(got, ref);
    EXPECT_LE(a.max_diff, 2);
    EXPECT_GE(a.snr_db, c.min_snr_db);
}

INSTANTIATE_TEST_SUITE_P(Files, Mp3Corpus, ::testing::ValuesIn(kCorpus),
                         [](const auto &info) { return std::string(info.param.name); });

class Mp3Adapter : public vantu_test::LibraryTest {};

TEST_F(Mp3Adapter, OpenRefusesWithItsTexts) {
    struct Case {
        Bytes data;
        const char *extension;
        const char *text;
    } cases[] = {
        {{0xFF}, nullptr, "MP3DEC: Could not read MP3 magic."},
        {{'R', 'I', 'F', 'F'}, "wav", "MP3DEC: Not an MP3 stream."},
        {{0xFF, 0xE3, 0x28, 0xC4}, nullptr, "MP3DEC: Not an MP3 stream."},
        {{}, "mp3", "MP3DEC: Failed to read any data at all"},
        {{'h', 'e', 'l', 'l', 'o'}, "MP3", "MP3DEC: Not an MP3 stream?"},
        {{0xFF, 0xFB}, "mp3", "MP3DEC: Not an MP3 stream?"},
    };
    for (const Case &c : cases) {
        DirectSample s(c.data);
        Vantu_ClearError();
        EXPECT_EQ(s.Open(c.extension), 0) << c.text;
        EXPECT_STREQ(Vantu_GetError(), c.text);
    }
}

TEST_F(Mp3Adapter, FrameSyncDecidesWithoutTheMp3Extension) {
    const Bytes mpeg1 = Fixture("l3_44100_stereo_128k.mp3");   // FF FB
    const Bytes mpeg25 = Fixture("l3_8000_mono_16k.mp3");      // FF E3
    ASSERT_EQ(mpeg1[1], 0xFB);
    ASSERT_EQ(mpeg25[1], 0xE3);
    for (const char *ext : {(const char *)nullptr, "wav", "bin"}) {
        DirectSample direct(mpeg1);
        EXPECT_EQ(direct.Open(ext), 1) << (ext ? ext : "no extension");
    }
    EXPECT_EQ(Vantu_NewSample(MemoryStream(mpeg25), nullptr, nullptr, 4096), nullptr);
    EXPECT_STREQ(Vantu_GetError(), "Sound format unsupported");
    // Named MP3, MPEG 2.5 passes the MPEG player by and reaches this adapter.
    Vantu_Sample *s = Vantu_NewSample(MemoryStream(mpeg25), "Mp3", nullptr, 4096);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->decoder->description, kDescription);
    EXPECT_EQ(s->actual.rate, 8000u);

    DirectSample direct(mpeg1);
    ASSERT_EQ(direct.Open(nullptr), 1);
    Vantu_FreeSample(s);
}

TEST_F(Mp3Adapter, Id3v2TaggedFileIsNotTaken) {
    DirectSample direct(Fixture("l3_44100_id3.mp3"));
    EXPECT_EQ(direct.Open("mp3"), 0);
    // The MPEG player steps over the tag and takes the file.
    Vantu_Sample *s = Vantu_NewSampleFromFile(DataPath("mp3/l3_44100_id3.mp3").c_str(), nullptr, 4096);
    ASSERT_NE(s, nullptr);
    EXPECT_STRNE(s->decoder->description, kDescription);
    Vantu_FreeSample(s);
}

// The corpus file without its leading ID3 version 2 tag still ends in an ID3
// version 1 tag: that is not audio, whether it arrives whole at the end of a
// block or split across two reads.
TEST_F(Mp3Adapter, Id3v1TagIsNotDecodedAsAudio) {
    const Bytes tagged = Fixture("l3_44100_id3.mp3");
    const size_t v2 = 10 + (size_t(tagged[6]) << 21 | size_t(tagged[7]) << 14 | tagged[8] << 7 | tagged[9]);
    const Bytes data(tagged.begin() + long(v2), tagged.end());
    ASSERT_EQ(std::memcmp(&data[data.size() - 128], "TAG", 3), 0);
    const std::vector<int16_t> ref = Samples(Fixture("l3_44100_id3.avc.s16"));

    for (int max_read : {0, int(data.size()) - 60}) {
        FaultPlan plan;
        plan.max_read_bytes = max_read;
        DirectSample s(FaultyStream(data, plan), 4096);
        ASSERT_EQ(s.Open("mp3"), 1) << Vantu_GetError();
        const std::vector<int16_t> got = Samples(s.DecodeToEnd());
        EXPECT_TRUE(s.sample.flags & VANTU_FLAG_EOF) << "reads of at most " << max_read;
        ASSERT_EQ(got.size(), ref.size()) << "reads of at most " << max_read;
        EXPECT_LE(Compare(got, ref).max_diff, 2);
    }
}

TEST_F(Mp3Adapter, RewindDecodesTheSameAgainFromWhereTheDataBegan) {
    const Bytes mp3 = Fixture("l3_22050_stereo_64k.mp3");
    Bytes prefixed(100 + mp3.size(), 0x55);
    std::copy(mp3.begin(), mp3.end(), prefixed.begin() + 100);
    QEL_RWops *rw = MemoryStream(prefixed);
    ASSERT_EQ(rw->seek(rw, 100, QEL_RW_SEEK_SET), 100);
    DirectSample s(rw, 5000);
    ASSERT_EQ(s.Open(nullptr), 1);
    const Bytes first = s.DecodeToEnd();
    EXPECT_EQ(first.size(), size_t(41 * 2304));
    ASSERT_EQ(Vantu_MP3DECDecoder.rewind(&s.sample), 1);
    s.sample.flags = 0;   // as the library clears them on a rewind
    EXPECT_TRUE(s.DecodeToEnd() == first);
}

TEST_F(Mp3Adapter, SeekIsRefusedAndLeavesTheSample) {
    Vantu_Sample *s = Vantu_NewSample(MemoryStream(Fixture("l3_8000_mono_16k.mp3")), "mp3", nullptr, 4096);
    ASSERT_NE(s, nullptr);
    ASSERT_STREQ(s->decoder->description, kDescription);
    ASSERT_GT(Vantu_Decode(s), 0u);
    const uint32_t flags = s->flags;
    EXPECT_EQ(Vantu_Seek(s, 500), 0);
    EXPECT_STREQ(Vantu_GetError(), "Sample is not seekable");
    EXPECT_EQ(s->flags, flags);
    EXPECT_EQ(Vantu_MP3DECDecoder.seek(s, 500), 0);
    EXPECT_STREQ(Vantu_GetError(), "MP3DEC: Seeking not implemented");
    Vantu_FreeSample(s);
}

TEST_F(Mp3Adapter, BufferSizeDoesNotChangeThePcm) {
    const Bytes mp3 = Fixture("l3_32000_stereo_96k.mp3");
    Bytes reference;
    for (uint32_t size : {65536u, 4608u, 1000u, 8u}) {
        DirectSample s(mp3, size);
        ASSERT_EQ(s.Open("mp3"), 1);
        const Bytes pcm = s.DecodeToEnd();
        if (reference.empty())
            reference = pcm;
        EXPECT_TRUE(pcm == reference) << "buffer of " << size;
    }
    EXPECT_EQ(reference.size(), size_t(24 * 4608));
}

TEST_F(Mp3Adapter, ReadFailureEndsWithAnErrorAfterTheDataBefore) {
    const Bytes mp3 = Fixture("l3_44100_vbr_q4.mp3");
    ASSERT_GT(mp3.size(), 20000u);
    FaultPlan plan;
    plan.fail_reads_at = 20000;
    DirectSample s(FaultyStream(mp3, plan), 4096);
    ASSERT_EQ(s.Open("mp3"), 1);
    const Bytes pcm = s.DecodeToEnd();
    EXPECT_TRUE(s.sample.flags & VANTU_FLAG_ERROR);
    EXPECT_GT(pcm.size(), 0u);
    EXPECT_LT(pcm.size(), size_t(32 * 4608));
}

TEST_F(Mp3Adapter, TruncatedFileEndsCleanly) {
    const Bytes mp3 = Fixture("l3_44100_js_128k.mp3");
    for (size_t cut : {size_t(3), size_t(40), size_t(1000), mp3.size() / 2, mp3.size() - 1}) {
        const Bytes part(mp3.begin(), mp3.begin() + long(cut));
        Vantu_Sample *s = Vantu_NewSample(MemoryStream(part), "mp3", nullptr, 4096);
        if (!s)
            continue;   // too short to show a frame header
        const Bytes pcm = DecodeToEnd(s);
        EXPECT_TRUE(s->flags & VANTU_FLAG_EOF) << cut;
        EXPECT_LE(pcm.size(), cut / 417 * 4608 + 4608) << cut;
        Vantu_FreeSample(s);
    }
}

}  // namespace

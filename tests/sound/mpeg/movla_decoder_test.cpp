// Vantu_MOVLADecoder through the sound library: the corpus's system streams
// against independent decoders, which data the adapter takes and refuses,
// seeking and rewinding (with a stress loop over both a system stream and a
// bare stream), a stream from a pipe, and errors that end a sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "sound/core/decoder.h"
#include "sound/mp3/mp3_test_util.h"
#include "sound/support/sound_test_support.h"
#include "vantu.h"

namespace {

using vantu_test::Bytes;
using vantu_test::DataPath;
using vantu_test::DecodeToEnd;
using vantu_test::MemoryStream;
using vantu_test::ReadFile;

constexpr const char *kMovla = "MPEG-1 Layer 3 audio through MOVLA";

class MovlaDecoder : public vantu_test::LibraryTest {};

std::vector<int16_t> Samples(const Bytes &b) { return mp3_test::Samples(b); }

struct CorpusCase {
    const char *stream;
    const char *reference;
    uint32_t rate;
    int frame_samples;
};

class MovlaDecoderCorpus : public vantu_test::LibraryTest, public ::testing::WithParamInterface<CorpusCase> {};

// The player leaves out the first two frames of a stream, and a layer III
// frame whose reservoir lies in frames it never stored gives no samples, so
// our PCM starts some whole frames into the reference: that offset is found
// by trying the first few.  Then the first two frames we give are left out of
// the comparison, because our synthesis (and layer III's overlap) start cold
// there while the reference's ran from the first frame.
TEST_P(MovlaDecoderCorpus, MatchesTheIndependentDecodersOnceAligned)
{
    const CorpusCase &c = GetParam();
    // Opened by its own name, as a user would open a movie's sound.
    Vantu_Sample *sample = Vantu_NewSampleFromFile(DataPath(std::string("mpeg/") + c.stream).c_str(), nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_STREQ(sample->decoder->description, kMovla);
    EXPECT_EQ(sample->actual.rate, c.rate);
    EXPECT_EQ(sample->actual.channels, 2);
    EXPECT_EQ(sample->actual.format, QEL_AUDIO_S16LSB);
    const std::vector<int16_t> got = Samples(DecodeToEnd(sample));
    Vantu_FreeSample(sample);

    const std::vector<int16_t> ref = Samples(ReadFile(std::string("mpeg/") + c.reference));
    const size_t frame = size_t(c.frame_samples) * 2;
    const size_t skip_ours = 2 * frame;
    ASSERT_GT(got.size(), skip_ours + 10 * frame);
    mp3_test::Agreement best{1 << 30, 0.0};
    size_t best_offset = 0;
    for (size_t frames = 2; frames <= 5; ++frames) {
        const size_t at = frames * frame + skip_ours;
        const std::vector<int16_t> ours(got.begin() + ptrdiff_t(skip_ours), got.end());
        const std::vector<int16_t> theirs(ref.begin() + ptrdiff_t(at), ref.end());
        const mp3_test::Agreement a = mp3_test::Compare(ours, theirs);
        if (a.max_diff < best.max_diff) {
            best = a;
            best_offset = frames;
        }
    }
    SCOPED_TRACE(best_offset);
    EXPECT_LE(best.max_diff, 2);
    EXPECT_GE(best.snr_db, 60.0);
    // Everything after the skipped frames was decoded.
    EXPECT_EQ(got.size() + best_offset * frame, ref.size());
}

const CorpusCase kCorpus[] = {
    {"sys_audio_l2.mpg", "sys_audio_l2.avc.s16", 44100, 1152},
    {"sys_av_l2.mpg", "sys_av_l2.avc.s16", 48000, 1152},
    {"sys_av_l3.mpg", "sys_av_l3.avc.s16", 44100, 1152},
};

INSTANTIATE_TEST_SUITE_P(Corpus, MovlaDecoderCorpus, ::testing::ValuesIn(kCorpus),
                         [](const auto &info) { return vantu_test::TestName(info.param.stream); });

TEST_F(MovlaDecoder, WhichDataTheAdapterTakes)
{
    struct Row {
        const char *file;
        const char *extension;
        const char *decoder;   // null: no decoder takes it
    } rows[] = {
        // A frame sync is taken whatever the name.
        {"mpeg/sys_av_l3.mp3", nullptr, kMovla},
        {"mpeg/sys_audio_l2.mp2", "MPG", kMovla},
        {"mpeg/l2_16000_mono_32k.mp2", "wav", kMovla},
        // A system stream begins 00 00 01 BA: taken when named as a movie
        // (or "MP3", which skips every test); without a name it is refused.
        {"mpeg/sys_audio_l2.mpg", "mp3", kMovla},
        {"mpeg/sys_audio_l2.mpg", "mpg", kMovla},
        {"mpeg/sys_audio_l2.mpg", "MPEG", kMovla},
        {"mpeg/sys_audio_l2.mpg", "wav", nullptr},
        {"mpeg/sys_audio_l2.mpg", nullptr, nullptr},
        // Video alone has no audio for the sound library.
        {"mpeg/ipb_352x240_head.m1v", "MP3", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.file) + " as " + (row.extension ? row.extension : "(none)"));
        Vantu_Sample *sample = Vantu_NewSample(MemoryStream(ReadFile(row.file)), row.extension, nullptr, 4096);
        if (!row.decoder) {
            EXPECT_EQ(sample, nullptr);
            continue;
        }
        ASSERT_NE(sample, nullptr) << Vantu_GetError();
        EXPECT_STREQ(sample->decoder->description, row.decoder);
        EXPECT_TRUE(sample->flags & VANTU_FLAG_CANSEEK);
        Vantu_FreeSample(sample);
    }
}

// Offers the data to the adapter alone (the sound library would go on to
// the next decoder and its texts); the text it stored.
std::string RefusalText(const Bytes &data, const char *extension)
{
    Vantu_Sample probe{};
    Vantu_SampleState state{};
    probe.state = &state;
    state.stream = MemoryStream(data);
    EXPECT_EQ(Vantu_MOVLADecoder.open(&probe, extension), 0);
    // A refusal after the wrapping leaves the wrapper as the stream with one
    // reference, so closing it closes the original.
    state.stream->close(state.stream);
    const char *text = Vantu_GetError();
    return text ? text : "";
}

TEST_F(MovlaDecoder, RefusalsNameTheirCause)
{
    EXPECT_EQ(RefusalText({0xFF}, "mpg"), "MOVLA: Could not read MP3 magic.");
    EXPECT_EQ(RefusalText({0x00, 0x00, 0x01, 0xBA}, "wav"), "MOVLA: Not an MP3 stream.");
    EXPECT_EQ(RefusalText({0x00, 0x00, 0x01, 0xB3}, "mpg"), "MOVLA: Not an MP3 stream.");
    EXPECT_EQ(RefusalText(Bytes(20000, 0x33), "mp3"), "Could not find the beginning of MPEG data\n");
    EXPECT_EQ(RefusalText(ReadFile("mpeg/ipb_352x240_head.m1v"), "mp3"), "MOVLA: No audio stream found in data.");
}

TEST_F(MovlaDecoder, ThePlayerRefusesAndTheInternalDecoderTakesOver)
{
    // MPEG 2.5 (8000 Hz layer III, silent frames) is not the player's, and
    // these frames hold nothing it could take for a frame of its own: the
    // same call goes on to the internal MP3 decoder.
    Bytes data;
    for (int i = 0; i < 20; ++i) {
        const uint8_t header[] = {0xFF, 0xE3, 0x28, 0xC4};
        data.insert(data.end(), header, header + 4);
        data.insert(data.end(), 140, 0);
    }
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(data), "mp3", nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_EQ(sample->actual.rate, 8000u);
    EXPECT_STREQ(sample->decoder->description, "MP3 decoding via internal decoder");
    Vantu_FreeSample(sample);
}

TEST_F(MovlaDecoder, RewindGivesTheSamePcmAndSeekLandsOnTime)
{
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(ReadFile("mpeg/sys_audio_l2.mp2")), "MP2", nullptr, 4608);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    const Bytes first = DecodeToEnd(sample);
    EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
    ASSERT_EQ(Vantu_Rewind(sample), 1);
    const Bytes second = DecodeToEnd(sample);
    // After a rewind the frames decode from the first one on: two frames
    // more than after opening.  The filterbank kept its state, so apart from
    // the first frames the passes agree (to the last bit of the rounding,
    // which the filterbank's ring position can move).
    EXPECT_EQ(second.size(), first.size() + 2 * 4608);
    const auto a = mp3_test::Compare(Samples(Bytes(second.end() - 30 * 4608, second.end())),
                                     Samples(Bytes(first.end() - 30 * 4608, first.end())));
    EXPECT_LE(a.max_diff, 1);

    // A seek after the end leaves the player stopped; after a rewind, a seek
    // to the middle leaves about half of the stream.
    ASSERT_EQ(Vantu_Seek(sample, 500), 1);
    EXPECT_TRUE(DecodeToEnd(sample).empty());
    ASSERT_EQ(Vantu_Rewind(sample), 1);
    ASSERT_EQ(Vantu_Seek(sample, 500), 1);
    const Bytes half = DecodeToEnd(sample);
    const double seconds = double(half.size()) / (44100.0 * 4);
    EXPECT_NEAR(seconds, 38 * 1152 / 44100.0 - 0.5, 0.06);
    Vantu_FreeSample(sample);
}

TEST_F(MovlaDecoder, SeekInASystemStreamSkipsPacksByTime)
{
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(ReadFile("mpeg/sys_av_l2.mpg")), "MP3", nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    const size_t whole = DecodeToEnd(sample).size();
    ASSERT_EQ(Vantu_Rewind(sample), 1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Vantu_Seek(sample, 400), 1);
    const size_t rest = DecodeToEnd(sample).size();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Skiping to 00:00 (00:00)\r"), std::string::npos);
    // Packs are passed over until their clock reaches 0.4 s; the audio in
    // them is less than that, because a multiplexer sends audio ahead of
    // its time (here by about 0.15 s).
    const double skipped = double(whole - rest) / (48000.0 * 4);
    EXPECT_GT(skipped, 0.15);
    EXPECT_LT(skipped, 0.45);
    Vantu_FreeSample(sample);
}

TEST_F(MovlaDecoder, SeekAndRewindStressOnSystemAndBareStreams)
{
    // Each step stops and joins the player's decode thread before the
    // demultiplexer moves; the sanitizer builds check that none of it races
    // or touches freed packets.  The skip messages are not the test's.
    ::testing::internal::CaptureStderr();
    std::mt19937 random(1234);
    for (const char *file : {"mpeg/sys_av_l2.mpg", "mpeg/sys_audio_l2.mp2"}) {
        SCOPED_TRACE(file);
        Vantu_Sample *sample = Vantu_NewSample(MemoryStream(ReadFile(file)), "MP3", nullptr, 2048);
        ASSERT_NE(sample, nullptr) << Vantu_GetError();
        for (int i = 0; i < 1500; ++i) {
            switch (random() % 3) {
            case 0:
                ASSERT_EQ(Vantu_Seek(sample, uint32_t(random() % 1200)), 1);
                break;
            case 1:
                Vantu_Decode(sample);
                ASSERT_FALSE(sample->flags & VANTU_FLAG_ERROR) << Vantu_GetError();
                break;
            default:
                ASSERT_EQ(Vantu_Rewind(sample), 1);
                break;
            }
        }
        // Still whole afterwards.
        ASSERT_EQ(Vantu_Rewind(sample), 1);
        EXPECT_GT(DecodeToEnd(sample).size(), 100000u);
        Vantu_FreeSample(sample);
    }
    ::testing::internal::GetCapturedStderr();
}

TEST_F(MovlaDecoder, StreamFromAPipe)
{
    const Bytes data = ReadFile("mpeg/sys_audio_l2.mpg");
    Vantu_Sample *reference = Vantu_NewSample(MemoryStream(data), "MP3", nullptr, 4096);
    ASSERT_NE(reference, nullptr);
    const Bytes expected = DecodeToEnd(reference);
    Vantu_FreeSample(reference);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], data.data(), data.size()), ssize_t(data.size()));
    close(fds[1]);
    Vantu_Sample *sample = Vantu_NewSample(QEL_RWFromFP(fdopen(fds[0], "rb"), 1), "MP3", nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_EQ(DecodeToEnd(sample), expected);
    EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
    Vantu_FreeSample(sample);
}

TEST_F(MovlaDecoder, VideoWithoutSequenceHeaderBesideGoodAudio)
{
    // The video probe's text becomes the player's, so the adapter refuses
    // the stream although its audio is good.
    Bytes data;
    const Bytes audio = ReadFile("mpeg/sys_audio_l2.mp2");
    auto put = [&](std::initializer_list<int> b) {
        for (int x : b)
            data.push_back(uint8_t(x));
    };
    put({0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1});
    put({0, 0, 1, 0xBB, 0, 12, 0x80, 0x0F, 0xA1, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0x20, 0xC0, 0xC0, 0x20});
    for (size_t at = 0; at < audio.size(); at += 2000) {
        const size_t n = std::min<size_t>(2000, audio.size() - at);
        put({0, 0, 1, 0xC0, int((n + 1) >> 8), int((n + 1) & 0xFF), 0x0F});
        data.insert(data.end(), audio.begin() + ptrdiff_t(at), audio.begin() + ptrdiff_t(at + n));
        put({0, 0, 1, 0xE0, 0, 11, 0x0F, 0, 0, 1, 0xB8, 1, 2, 3, 4, 5, 6});
    }
    put({0, 0, 1, 0xB9});
    EXPECT_EQ(RefusalText(data, "MP3"), "Not a valid MPEG video stream");
}

} // namespace

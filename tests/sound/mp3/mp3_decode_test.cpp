// The MP3 decoder's interface over real streams: input gathering in pieces of
// any size, the output size check, the bit reservoir across frames and at the
// start, and what happens after a refused header.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "sound/mp3/mp3_tables.h"
#include "sound/mp3/mp3_test_util.h"
#include "sound/mp3/mp3dec.h"
#include "sound/support/sound_test_support.h"

namespace {

using namespace mp3_test;

class Mp3Decode : public vantu_test::LibraryTest {
protected:
    void SetUp() override {
        vantu_test::LibraryTest::SetUp();
        state = std::make_unique<mp3_state>();
        mp3_init(state.get());
    }
    void TearDown() override {
        mp3_exit(state.get());
        vantu_test::LibraryTest::TearDown();
    }
    int Feed(const uint8_t *data, int size) {
        done = -1;
        return mp3_decode(state.get(), data, size, out, sizeof out, &done);
    }
    std::unique_ptr<mp3_state> state;
    uint8_t out[MP3_MAX_OUTPUT];
    int done = 0;
};

TEST_F(Mp3Decode, RefusesAnOutputBufferBelowTheLargestFrame) {
    const Bytes mono = Fixture("l3_44100_mono_64k.mp3");
    int produced = -1;
    EXPECT_EQ(mp3_decode(state.get(), mono.data(), int(mono.size()), out, MP3_MAX_OUTPUT - 1, &produced), -1);
    EXPECT_STREQ(Vantu_GetError(), "MP3DEC: Output buffer too small");
    EXPECT_EQ(Feed(nullptr, 0), 1) << "the input was not taken";
    EXPECT_EQ(Feed(mono.data(), int(mono.size())), 0) << "a large enough buffer works";
}

TEST_F(Mp3Decode, OneByteAtATimeWaitsForTheWholeFrame) {
    const Bytes data = Fixture("l3_44100_stereo_128k.mp3");
    const size_t first = FrameLength(data.data());
    ASSERT_EQ(first, 417u);
    ASSERT_EQ(GetBits(data.data(), kMainDataBeginBit, 9), 0u);
    for (size_t i = 0; i + 1 < first; i++)
        ASSERT_EQ(Feed(&data[i], 1), 1) << "byte " << i;
    EXPECT_EQ(Feed(&data[first - 1], 1), 0);
    EXPECT_EQ(done, 4608);
    EXPECT_EQ(Feed(nullptr, 0), 1);
}

TEST_F(Mp3Decode, AnyPieceSizeDecodesLikeOneBlock) {
    for (const char *name : {"l3_44100_js_128k.mp3", "l3_22050_stereo_64k.mp3", "l3_8000_mono_16k.mp3"}) {
        const Bytes data = Fixture(name);
        const Decoded whole = DecodeBytes(data);
        ASSERT_FALSE(whole.pcm.empty()) << name;
        for (size_t piece : {size_t(1), size_t(3), size_t(417), size_t(4096)}) {
            const Decoded pieces = DecodeBytes(data, piece);
            EXPECT_EQ(pieces.frame_bytes, whole.frame_bytes) << name << " in pieces of " << piece;
            EXPECT_TRUE(pieces.pcm == whole.pcm) << name << " in pieces of " << piece;
        }
    }
}

TEST_F(Mp3Decode, PerFrameOutputFollowsVersionAndChannels) {
    struct Case {
        const char *name;
        int bytes;
    } cases[] = {{"l3_44100_stereo_128k.mp3", 4608}, {"l3_44100_mono_64k.mp3", 2304},
                 {"l3_22050_stereo_64k.mp3", 2304}, {"l3_8000_mono_16k.mp3", 1152}};
    for (const Case &c : cases) {
        const Decoded d = DecodeBytes(Fixture(c.name));
        ASSERT_FALSE(d.frame_bytes.empty()) << c.name;
        for (int n : d.frame_bytes)
            ASSERT_EQ(n, c.bytes) << c.name;
    }
}

// A stream cut so that its first frame's main data lies in a frame that was
// never seen: that frame gives nothing, with the text, and the next decodes.
TEST_F(Mp3Decode, FirstFrameThatStepsBackGivesNoSamples) {
    const Bytes data = Fixture("l3_44100_stereo_128k.mp3");
    const std::vector<size_t> frames = FrameOffsets(data);
    size_t k = 1;
    while (k + 1 < frames.size() && GetBits(&data[frames[k]], kMainDataBeginBit, 9) == 0)
        k++;
    const uint32_t step = GetBits(&data[frames[k]], kMainDataBeginBit, 9);
    ASSERT_GT(step, 0u);
    const Bytes cut(data.begin() + long(frames[k]), data.end());
    ASSERT_EQ(Feed(cut.data(), int(cut.size())), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(std::string(Vantu_GetError()), "MP3DEC: Can't step back! " + std::to_string(step) + "!");
    ASSERT_EQ(Feed(nullptr, 0), 0);
    EXPECT_EQ(done, 4608);
}

// Past a refused header the decoder does not hunt for the next sync: the four
// bytes are gone and the next four are read as the next header.
TEST_F(Mp3Decode, RefusedHeaderIsConsumedWithoutResynchronising) {
    Bytes data = {0xFF, 0xFB, 0x00, 0x64};
    const Bytes real = Fixture("l3_44100_stereo_128k.mp3");
    data.insert(data.end(), real.begin(), real.end());
    EXPECT_EQ(Feed(data.data(), int(data.size())), -1);
    EXPECT_STREQ(Vantu_GetError(), "MP3DEC: Free format not supported.");
    EXPECT_EQ(Feed(nullptr, 0), 0);
    EXPECT_EQ(done, 4608);
}

// The AVX2 and AVX-512 forms of the filterbanks compute the same sums in the
// same order as the plain ones: every sample agrees.
TEST_F(Mp3Decode, WideAndPlainFormsGiveTheSameSamples) {
    if (!mp3_wide_available())
        GTEST_SKIP() << "no AVX2 on this processor";
    for (const char *name : {"l3_44100_transient.mp3", "l3_22050_stereo_64k.mp3", "l3_8000_mono_16k.mp3"}) {
        const Bytes data = Fixture(name);
        mp3_use_wide(false);
        const Decoded plain = DecodeBytes(data);
        mp3_use_form(MP3_FORM_AVX2);
        const Decoded wide = DecodeBytes(data);
        mp3_use_wide(true);
        const Decoded widest = DecodeBytes(data);
        ASSERT_FALSE(plain.pcm.empty());
        EXPECT_TRUE(plain.pcm == wide.pcm) << name;
        EXPECT_TRUE(plain.pcm == widest.pcm) << name;
    }
}

TEST_F(Mp3Decode, ReinitialisedStateDecodesTheSameAgain) {
    const Bytes data = Fixture("l3_48000_stereo_160k.mp3");
    const Decoded a = DecodeBytes(data, 1000);
    const Decoded b = DecodeBytes(data, 1000);
    EXPECT_TRUE(a.pcm == b.pcm);
    EXPECT_EQ(a.pcm.size(), size_t(31 * 1152 * 2));
}

// Truncated and damaged streams end cleanly: a clean cut gives the whole
// frames before it, damage never more than the smallest frames could carry,
// and nothing reads outside the buffers (the sanitizer build checks that).
TEST_F(Mp3Decode, TruncatedAndCorruptedStreamsEndCleanly) {
    std::mt19937 rng(7);
    for (const char *name : {"l3_44100_js_128k.mp3", "l3_16000_stereo_32k.mp3", "l3_44100_transient.mp3",
                             "l3_11025_mono_24k.mp3"}) {
        const Bytes data = Fixture(name);
        const std::vector<size_t> frames = FrameOffsets(data);
        const size_t frame_pcm = size_t(DecodeBytes(data).frame_bytes.front() / 2);
        for (int trial = 0; trial < 40; trial++) {
            const size_t cut = rng() % data.size();
            Bytes broken(data.begin(), data.begin() + long(cut));
            const int flips = trial < 10 ? 0 : int(1 + rng() % 40);
            for (int f = 0; f < flips && !broken.empty(); f++)
                broken[rng() % broken.size()] ^= uint8_t(1 + rng() % 255);
            const Decoded d = DecodeBytes(broken, 1 + rng() % 2000);
            if (flips == 0) {
                size_t whole = 0;
                for (size_t at : frames)
                    whole += at + FrameLength(&data[at]) <= cut;
                EXPECT_EQ(d.pcm.size(), whole * frame_pcm) << name << " cut at " << cut;
                EXPECT_EQ(d.last, 1);
            } else {
                EXPECT_LE(d.pcm.size(), (broken.size() / 20 + 1) * 2304) << name << " trial " << trial;
            }
        }
    }
}

}  // namespace

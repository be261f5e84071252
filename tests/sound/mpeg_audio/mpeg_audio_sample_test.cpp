// Bare MPEG audio streams through the sound library (Vantu_NewSampleFromFile,
// the player adapter first in the probe order): every layer, rate and channel
// layout of the corpus against the independent decoders, and the streams the
// player leaves to the internal MP3 decoder.
//
// Alignment: the frame loop run directly over the same bytes says which
// frames the player decodes and where each begins, so the sample's PCM is
// first checked to be exactly that, and then compared with the reference at
// those frames' own positions, leaving out the first two decoded frames,
// where the synthesis filterbank and layer III's overlap and reservoir start
// cold.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sound/mpeg_audio/mpeg_audio_test_util.h"
#include "sound/support/sound_test_support.h"
#include "vantu.h"

namespace {

using namespace mpa_test;

constexpr const char *kMovla = "MPEG-1 Layer 3 audio through MOVLA";


class MpegAudioSample : public vantu_test::LibraryTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(MpegAudioSample, PlayerDecodesWithinTheCorpusTolerance)
{
    const CorpusCase &c = GetParam();
    Vantu_Sample *sample = Vantu_NewSampleFromFile(vantu_test::DataPath(c.stream).c_str(), nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_STREQ(sample->decoder->description, kMovla);
    EXPECT_EQ(sample->actual.rate, uint32_t(c.rate));
    EXPECT_EQ(sample->actual.channels, c.channels);
    EXPECT_EQ(sample->actual.format, QEL_AUDIO_S16LSB);
    const Bytes got = vantu_test::DecodeToEnd(sample);
    Vantu_FreeSample(sample);

    const Bytes data = Fixture(c.stream);
    const Decoded frames = DecodeStream(data);
    EXPECT_EQ(got, PcmBytes(frames)) << "the sample's PCM is the frame loop's";

    const Agreement a = CompareFrames(frames, data, Samples(Fixture(c.reference)), c.samples_per_frame, 2);
    EXPECT_GT(a.compared, size_t(c.samples_per_frame) * c.channels * 8);
    EXPECT_LE(a.max_diff, 2);
    EXPECT_GE(a.snr_db, c.min_snr);
}

std::string Name(const ::testing::TestParamInfo<CorpusCase> &info) { return CaseName(info.param); }

INSTANTIATE_TEST_SUITE_P(Layers12, MpegAudioSample, ::testing::ValuesIn(kLayer12Streams), Name);
INSTANTIATE_TEST_SUITE_P(Layer3, MpegAudioSample, ::testing::ValuesIn(kLayer3Streams), Name);

class MpegAudioSampleRouting : public vantu_test::LibraryTest {};

TEST_F(MpegAudioSampleRouting, Mpeg25GoesToTheInternalMp3Decoder)
{
    // The player does not take the MPEG 2.5 rates; the MP3 decoder does.
    Vantu_Sample *sample =
        Vantu_NewSampleFromFile(vantu_test::DataPath("mp3/l3_8000_mono_16k.mp3").c_str(), nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_STRNE(sample->decoder->description, kMovla);
    EXPECT_EQ(sample->actual.rate, 8000u);
    Vantu_FreeSample(sample);
}

TEST_F(MpegAudioSampleRouting, ConcatenationKeepsTheFirstStreamsFormat)
{
    // 22.05 kHz then 44.1 kHz layer III: the second part is played as if at
    // the first rate, and nothing overflows a slot.
    Bytes data = Fixture("mp3/l3_22050_stereo_64k.mp3");
    const Bytes second = Fixture("mp3/l3_44100_stereo_128k.mp3");
    data.insert(data.end(), second.begin(), second.end());
    Vantu_Sample *sample = Vantu_NewSample(vantu_test::MemoryStream(data), "MP3", nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_EQ(sample->actual.rate, 22050u);
    const Bytes got = vantu_test::DecodeToEnd(sample);
    Vantu_FreeSample(sample);
    EXPECT_EQ(got, PcmBytes(DecodeStream(data)));
}

}  // namespace

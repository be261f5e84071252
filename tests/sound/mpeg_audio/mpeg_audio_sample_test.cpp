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

struct SampleCase {
    const char *stream;
    const char *reference;
    int channels;
    int rate;
    int samples_per_frame;
    double min_snr;
};

void PrintTo(const SampleCase &c, std::ostream *os) { *os << c.stream; }

class MpegAudioSample : public vantu_test::LibraryTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(MpegAudioSample, PlayerDecodesWithinTheCorpusTolerance)
{
    const SampleCase &c = GetParam();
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
    Bytes loop;
    for (const DecodedFrame &f : frames.frames)
        for (int16_t s : f.pcm) {
            loop.push_back(uint8_t(s));
            loop.push_back(uint8_t(uint16_t(s) >> 8));
        }
    EXPECT_EQ(got, loop) << "the sample's PCM is the frame loop's";

    const Agreement a = CompareFrames(frames, data, Samples(Fixture(c.reference)), c.samples_per_frame, 2);
    EXPECT_GT(a.compared, size_t(c.samples_per_frame) * c.channels * 8);
    EXPECT_LE(a.max_diff, 2);
    EXPECT_GE(a.snr_db, c.min_snr);
}

const SampleCase kSamples[] = {
    {"mpeg_audio/l1_44100_mono_192k.mp1", "mpeg_audio/l1_44100_mono_192k.avc.s16", 1, 44100, 384, 60},
    {"mpeg_audio/l1_32000_stereo_256k_crc.mp1", "mpeg_audio/l1_32000_stereo_256k_crc.avc.s16", 2, 32000, 384, 60},
    {"mpeg_audio/l1_44100_js_b8_320k.mp1", "mpeg_audio/l1_44100_js_b8_320k.avc.s16", 2, 44100, 384, 70},
    {"mpeg_audio/l1_32000_js_b16_224k_crc.mp1", "mpeg_audio/l1_32000_js_b16_224k_crc.avc.s16", 2, 32000, 384, 70},
    {"mpeg_audio/l2_44100_js_128k.mp2", "mpeg_audio/l2_44100_js_128k.avc.s16", 2, 44100, 1152, 60},
    {"mpeg_audio/l2_48000_js_112k_crc.mp2", "mpeg_audio/l2_48000_js_112k_crc.avc.s16", 2, 48000, 1152, 60},
    {"mpeg_audio/l2_32000_dual_160k.mp2", "mpeg_audio/l2_32000_dual_160k.avc.s16", 2, 32000, 1152, 60},
    {"mpeg_audio/l2_44100_mono_128k.mp2", "mpeg_audio/l2_44100_mono_128k.avc.s16", 1, 44100, 1152, 60},
    {"mpeg_audio/l2_16000_mono_32k.mp2", "mpeg_audio/l2_16000_mono_32k.avc.s16", 1, 16000, 1152, 70},
    {"mpeg_audio/l2_22050_stereo_64k.mp2", "mpeg_audio/l2_22050_stereo_64k.avc.s16", 2, 22050, 1152, 60},
    {"mpeg_audio/l2_24000_stereo_128k.mp2", "mpeg_audio/l2_24000_stereo_128k.avc.s16", 2, 24000, 1152, 60},
    {"mp3/l3_44100_js_128k.mp3", "mp3/l3_44100_js_128k.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_mono_64k.mp3", "mp3/l3_44100_mono_64k.avc.s16", 1, 44100, 1152, 60},
    {"mp3/l3_48000_stereo_160k.mp3", "mp3/l3_48000_stereo_160k.avc.s16", 2, 48000, 1152, 60},
    {"mp3/l3_32000_stereo_96k.mp3", "mp3/l3_32000_stereo_96k.avc.s16", 2, 32000, 1152, 60},
    {"mp3/l3_22050_stereo_64k.mp3", "mp3/l3_22050_stereo_64k.avc.s16", 2, 22050, 576, 60},
    {"mp3/l3_24000_mono_48k.mp3", "mp3/l3_24000_mono_48k.mad.s16", 1, 24000, 576, 60},
    {"mp3/l3_16000_stereo_32k.mp3", "mp3/l3_16000_stereo_32k.avc.s16", 2, 16000, 576, 60},
    {"mp3/l3_44100_vbr_xing.mp3", "mp3/l3_44100_vbr_xing.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_id3.mp3", "mp3/l3_44100_id3.avc.s16", 2, 44100, 1152, 60},
};

std::string CaseName(const ::testing::TestParamInfo<SampleCase> &info)
{
    return vantu_test::TestName(std::string(info.param.stream).substr(std::string(info.param.stream).find('/') + 1));
}

INSTANTIATE_TEST_SUITE_P(Corpus, MpegAudioSample, ::testing::ValuesIn(kSamples), CaseName);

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
    Bytes loop;
    for (const DecodedFrame &f : DecodeStream(data).frames)
        for (int16_t s : f.pcm) {
            loop.push_back(uint8_t(s));
            loop.push_back(uint8_t(uint16_t(s) >> 8));
        }
    EXPECT_EQ(got.size(), loop.size());
}

}  // namespace

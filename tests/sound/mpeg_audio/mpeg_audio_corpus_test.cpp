// The audio part's frame loop and decoders against the independent decoders'
// output for the corpus streams of layers I, II and III.
//
// Alignment: the part never decodes the first two frames of a stream (the
// first is dropped as a change of sampling rate, the second is read while the
// part is built), and a layer III frame whose main data begin in a frame that
// was never decoded yields nothing.  Each decoded frame is therefore compared
// at its own position in the reference, found from its byte offset, and the
// first two decoded frames are left out: the synthesis filterbank, the IMDCT
// overlap and (for layer III) the reservoir start cold there.
#include <gtest/gtest.h>

#include "sound/mpeg_audio/mpeg_audio_test_util.h"

namespace {

using namespace mpa_test;

struct CorpusCase {
    const char *stream;      // under tests/data/
    const char *reference;
    int channels;
    int rate;
    int samples_per_frame;
    double min_snr;
};

void PrintTo(const CorpusCase &c, std::ostream *os) { *os << c.stream; }

class CorpusStream : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusStream, MatchesReferenceWithinTolerance)
{
    const CorpusCase &c = GetParam();
    const Bytes data = Fixture(c.stream);
    const std::vector<int16_t> ref = Samples(Fixture(c.reference));
    const Decoded d = DecodeStream(data);
    ASSERT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.rate, c.rate);
    const size_t frames = FrameOffsets(data).size();
    ASSERT_GE(d.frames.size() + 3, frames) << "frames lost beyond the two never decoded";

    const Agreement a = CompareFrames(d, data, ref, c.samples_per_frame, 2);
    EXPECT_GT(a.compared, size_t(c.samples_per_frame) * c.channels * (frames - 6));
    EXPECT_LE(a.max_diff, 2);
    EXPECT_GE(a.snr_db, c.min_snr);
}

const CorpusCase kLayer12[] = {
    {"mpeg_audio/l1_44100_mono_192k.mp1", "mpeg_audio/l1_44100_mono_192k.avc.s16", 1, 44100, 384, 60},
    {"mpeg_audio/l1_44100_stereo_384k.mp1", "mpeg_audio/l1_44100_stereo_384k.avc.s16", 2, 44100, 384, 60},
    {"mpeg_audio/l1_32000_stereo_256k_crc.mp1", "mpeg_audio/l1_32000_stereo_256k_crc.avc.s16", 2, 32000, 384, 60},
    {"mpeg_audio/l1_44100_js_b8_320k.mp1", "mpeg_audio/l1_44100_js_b8_320k.avc.s16", 2, 44100, 384, 70},
    {"mpeg_audio/l1_32000_js_b16_224k_crc.mp1", "mpeg_audio/l1_32000_js_b16_224k_crc.avc.s16", 2, 32000, 384, 70},
    {"mpeg_audio/l1_32000_mono_96k.mp1", "mpeg_audio/l1_32000_mono_96k.avc.s16", 1, 32000, 384, 70},
    {"mpeg_audio/l2_44100_js_128k.mp2", "mpeg_audio/l2_44100_js_128k.avc.s16", 2, 44100, 1152, 60},
    {"mpeg_audio/l2_48000_js_112k_crc.mp2", "mpeg_audio/l2_48000_js_112k_crc.avc.s16", 2, 48000, 1152, 60},
    {"mpeg_audio/l2_32000_dual_160k.mp2", "mpeg_audio/l2_32000_dual_160k.avc.s16", 2, 32000, 1152, 60},
    {"mpeg_audio/l2_32000_mono_48k.mp2", "mpeg_audio/l2_32000_mono_48k.avc.s16", 1, 32000, 1152, 60},
    {"mpeg_audio/l2_32000_stereo_192k.mp2", "mpeg_audio/l2_32000_stereo_192k.avc.s16", 2, 32000, 1152, 60},
    {"mpeg_audio/l2_44100_mono_128k.mp2", "mpeg_audio/l2_44100_mono_128k.avc.s16", 1, 44100, 1152, 60},
    {"mpeg_audio/l2_44100_stereo_224k.mp2", "mpeg_audio/l2_44100_stereo_224k.avc.s16", 2, 44100, 1152, 60},
    {"mpeg_audio/l2_48000_mono_32k.mp2", "mpeg_audio/l2_48000_mono_32k.avc.s16", 1, 48000, 1152, 50},
    {"mpeg_audio/l2_48000_stereo_384k.mp2", "mpeg_audio/l2_48000_stereo_384k.avc.s16", 2, 48000, 1152, 60},
    {"mpeg_audio/l2_16000_mono_32k.mp2", "mpeg_audio/l2_16000_mono_32k.avc.s16", 1, 16000, 1152, 70},
    {"mpeg_audio/l2_22050_stereo_64k.mp2", "mpeg_audio/l2_22050_stereo_64k.avc.s16", 2, 22050, 1152, 60},
    {"mpeg_audio/l2_24000_stereo_128k.mp2", "mpeg_audio/l2_24000_stereo_128k.avc.s16", 2, 24000, 1152, 60},
};

const CorpusCase kLayer3[] = {
    {"mp3/l3_44100_js_128k.mp3", "mp3/l3_44100_js_128k.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_stereo_128k.mp3", "mp3/l3_44100_stereo_128k.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_mono_64k.mp3", "mp3/l3_44100_mono_64k.avc.s16", 1, 44100, 1152, 60},
    {"mp3/l3_48000_stereo_160k.mp3", "mp3/l3_48000_stereo_160k.avc.s16", 2, 48000, 1152, 60},
    {"mp3/l3_32000_stereo_96k.mp3", "mp3/l3_32000_stereo_96k.avc.s16", 2, 32000, 1152, 60},
    {"mp3/l3_22050_stereo_64k.mp3", "mp3/l3_22050_stereo_64k.avc.s16", 2, 22050, 576, 60},
    {"mp3/l3_24000_mono_48k.mp3", "mp3/l3_24000_mono_48k.mad.s16", 1, 24000, 576, 60},
    {"mp3/l3_16000_stereo_32k.mp3", "mp3/l3_16000_stereo_32k.avc.s16", 2, 16000, 576, 60},
    {"mp3/l3_44100_vbr_q4.mp3", "mp3/l3_44100_vbr_q4.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_vbr_xing.mp3", "mp3/l3_44100_vbr_xing.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_id3.mp3", "mp3/l3_44100_id3.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_transient.mp3", "mp3/l3_44100_transient.avc.s16", 2, 44100, 1152, 50},
};

std::string CaseName(const ::testing::TestParamInfo<CorpusCase> &info)
{
    std::string s = info.param.stream;
    s = s.substr(s.find('/') + 1);
    for (char &ch : s)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Layers12, CorpusStream, ::testing::ValuesIn(kLayer12), CaseName);
INSTANTIATE_TEST_SUITE_P(Layer3, CorpusStream, ::testing::ValuesIn(kLayer3), CaseName);

}  // namespace

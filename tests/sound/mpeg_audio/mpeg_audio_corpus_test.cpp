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

std::string Name(const ::testing::TestParamInfo<CorpusCase> &info) { return CaseName(info.param); }

INSTANTIATE_TEST_SUITE_P(Layers12, CorpusStream, ::testing::ValuesIn(kLayer12Streams), Name);
INSTANTIATE_TEST_SUITE_P(Layer3, CorpusStream, ::testing::ValuesIn(kLayer3Streams), Name);

}  // namespace

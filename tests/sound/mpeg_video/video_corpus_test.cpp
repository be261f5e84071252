// The corpus streams of independent encoders, decoded picture by picture and
// compared in display order with an independent decoder's output (the
// bounds, and why, are with the comparisons in video_test_support.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "video_test_support.h"

namespace {

using namespace video_test;

char TypeLetter(int coding_type) { return " IPBD"[coding_type & 7]; }

std::vector<Bytes> Pictures(const CapturingSink &sink)
{
    std::vector<Bytes> out;
    for (const Frame &f : sink.frames)
        out.push_back(f.yuv);
    return out;
}

class VideoCorpus : public ::testing::TestWithParam<CorpusStream> {};

TEST_P(VideoCorpus, EveryPictureInDisplayOrderMatchesTheReference)
{
    const CorpusStream &c = GetParam();
    const Bytes stream = ReadData(std::string(c.folder) + "/" + c.name + ".m1v");
    ASSERT_FALSE(stream.empty());
    Decoder d(stream);
    ASSERT_TRUE(d.Start());
    ASSERT_TRUE(d.Run());
    EXPECT_FALSE(d.error.WasError());

    std::string order;
    for (const Frame &f : d.sink->frames)
        order += TypeLetter(f.coding_type);
    EXPECT_EQ(order, c.display_order);
    EXPECT_EQ(d.sink->paced, 0);
    ExpectSampledRowsMatch(c.name, Pictures(*d.sink), c.display_order, d.width, d.height);
}

// With QEL_CORPUS_DIR naming the shared corpus, every whole picture against
// both whole references.
TEST_P(VideoCorpus, WholePicturesMatchEitherFullReference)
{
    if (!std::getenv("QEL_CORPUS_DIR"))
        GTEST_SKIP() << "QEL_CORPUS_DIR is not set";
    const CorpusStream &c = GetParam();
    const Bytes stream = ReadData(std::string(c.folder) + "/" + c.name + ".m1v");
    ASSERT_FALSE(stream.empty());
    Decoder d(stream);
    ASSERT_TRUE(d.Start());
    ASSERT_TRUE(d.Run());
    ExpectWholePicturesMatch(c.name, Pictures(*d.sink), c.display_order, d.width, d.height);
}

INSTANTIATE_TEST_SUITE_P(Corpus, VideoCorpus, ::testing::ValuesIn(kCorpusStreams),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

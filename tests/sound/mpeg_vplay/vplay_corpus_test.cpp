// The corpus streams played through the player with video on, on its decode
// thread, each picture caught by a filter of the test's own as the display
// path hands it over: every picture in display order against the
// independent decoders' references, bare video streams and the video of
// system streams alike.
#include <gtest/gtest.h>

#include <string>

#include "sound/mpeg_video/video_test_support.h"
#include "sound/support/sound_test_support.h"
#include "vplay_support.h"

namespace {

using namespace vplay_test;
using video_test::CorpusStream;

struct PlayedStream {
    std::string file;        // under tests/data
    CorpusStream video;      // the corpus stream its pictures are
};

std::vector<PlayedStream> Streams()
{
    std::vector<PlayedStream> out;
    for (const CorpusStream &c : video_test::kCorpusStreams)
        out.push_back({std::string(c.folder) + "/" + c.name + ".m1v", c});
    // The system streams carry two of them byte for byte.
    out.push_back({"mpeg/sys_av_l2.mpg", video_test::kCorpusStreams[2]});
    out.push_back({"mpeg/sys_av_l3.mpg", video_test::kCorpusStreams[4]});
    return out;
}

class VideoPlayback : public vantu_test::LibraryTest, public ::testing::WithParamInterface<PlayedStream> {};

TEST_P(VideoPlayback, EveryPictureReachesTheFilterInDisplayOrder)
{
    const PlayedStream &s = GetParam();
    Viewed v(s.file);
    ASSERT_EQ(MOVLA_GetErrorText(v.handle()), nullptr);
    ASSERT_EQ(v.player.info.videoPresent, 1);
    ASSERT_TRUE(v.attached);
    // Paced against a clock that always agrees, so that a loaded machine
    // drops nothing.
    ASSERT_TRUE(PlayThrough(v.player));

    const std::vector<Bytes> frames = v.capture.Frames();
    const int w = v.player.info.frameWidth, h = v.player.info.frameHeight;
    EXPECT_EQ(frames.size(), std::string(s.video.display_order).size());
    video_test::ExpectSampledRowsMatch(s.video.name, frames, s.video.display_order, w, h);
    video_test::ExpectWholePicturesMatch(s.video.name, frames, s.video.display_order, w, h);
    EXPECT_EQ(MOVLA_GetErrorText(v.handle()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Corpus, VideoPlayback, ::testing::ValuesIn(Streams()), [](const auto &info) {
    return vantu_test::TestName(info.param.file);
});

} // namespace

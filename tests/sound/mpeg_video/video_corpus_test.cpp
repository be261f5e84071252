// The corpus streams of independent encoders, decoded picture by picture and
// compared in display order with an independent decoder's output.
//
// The decoder keeps its own predictions where they differ from an exact
// interpolation: bidirectional blocks use whole pixels and truncate their
// average, and a half-pel step in both directions averages with the diagonal
// neighbour alone.  Against the reference this costs B pictures a few dB
// (37.6 to 42 dB on these streams) and lets P pictures drift down along a
// long group (to 40.4 dB at the end of the 12-picture groups of ip_176x144,
// 39.8 dB on its sampled rows), while I pictures stay above 62 dB.  The
// bounds follow that: whole pictures I and P 40 dB, B 36 dB; on the sampled
// rows I 55 dB, P 38 dB, B 36 dB.  A wrong macroblock or a picture out of
// order falls far below any of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "video_test_support.h"

namespace {

using namespace video_test;

constexpr double kBound = 40.0;
constexpr double kBidirectionalBound = 36.0;
constexpr double kSampledIntraBound = 55.0;
constexpr double kSampledPredictedBound = 38.0;

struct CorpusCase {
    const char *name;
    const char *folder;          // under tests/data
    const char *display_order;   // picture types as the reference decoder shows them
};

const CorpusCase kCases[] = {
    {"i_only_176x144", "mpeg_video", "IIIIIIIIIIIIIIIIIIII"},
    {"ip_176x144", "mpeg_video", "IPPPPPPPPPPPIPPPPPPPPPPP"},
    {"ipb_176x144", "mpeg", "IBBPBBPBBPBBIBBPBBPBBPBI"},
    {"ipb_352x240", "mpeg_video", "IBBPBBIBBPBI"},
    {"ipb_200x120", "mpeg", "IBBPBBPBBIBBPBBPBBIBBPBP"},
    {"matrix_176x144", "mpeg_video", "IBPBPBIBPBPI"},
};

double BoundFor(int coding_type) { return coding_type == VID_B_TYPE ? kBidirectionalBound : kBound; }

double SampledBoundFor(int coding_type)
{
    return coding_type == VID_I_TYPE ? kSampledIntraBound
           : coding_type == VID_P_TYPE ? kSampledPredictedBound
                                       : kBidirectionalBound;
}

char TypeLetter(int coding_type) { return " IPBD"[coding_type & 7]; }

// The rows a .rows fixture keeps of picture f (see gen_mpeg_video_fixtures.py).
Bytes SampledRows(const Bytes &yuv, int width, int height, size_t f)
{
    Bytes out;
    const size_t planes[3][3] = {{0, size_t(width), size_t(height)},
                                 {size_t(width) * height, size_t(width / 2), size_t(height / 2)},
                                 {size_t(width) * height * 5 / 4, size_t(width / 2), size_t(height / 2)}};
    for (const auto &p : planes)
        for (size_t y = f % 4; y < p[2]; y += 4)
            out.insert(out.end(), yuv.begin() + long(p[0] + y * p[1]), yuv.begin() + long(p[0] + (y + 1) * p[1]));
    return out;
}

class VideoCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(VideoCorpus, EveryPictureInDisplayOrderMatchesTheReference)
{
    const CorpusCase &c = GetParam();
    const Bytes stream = ReadData(std::string(c.folder) + "/" + c.name + ".m1v");
    const Bytes rows = ReadData(std::string("mpeg_video/") + c.name + ".int.rows");
    ASSERT_FALSE(stream.empty());
    ASSERT_FALSE(rows.empty());
    Decoder d(stream);
    ASSERT_TRUE(d.Start());
    ASSERT_TRUE(d.Run());
    EXPECT_FALSE(d.error.WasError());

    std::string order;
    for (const Frame &f : d.sink->frames)
        order += TypeLetter(f.coding_type);
    EXPECT_EQ(order, c.display_order);
    EXPECT_EQ(d.sink->paced, 0);

    size_t at = 0;
    for (size_t f = 0; f < d.sink->frames.size(); f++) {
        const Bytes mine = SampledRows(d.sink->frames[f].yuv, d.width, d.height, f);
        ASSERT_LE(at + mine.size(), rows.size()) << "more pictures than the reference";
        const double psnr = Psnr(mine.data(), rows.data() + at, mine.size());
        EXPECT_GE(psnr, SampledBoundFor(d.sink->frames[f].coding_type)) << "picture " << f;
        at += mine.size();
    }
    EXPECT_EQ(at, rows.size()) << "fewer pictures than the reference";
}

// With QEL_CORPUS_DIR naming the shared corpus, every whole picture against
// both whole references.
TEST_P(VideoCorpus, WholePicturesMatchEitherFullReference)
{
    const char *dir = std::getenv("QEL_CORPUS_DIR");
    if (!dir)
        GTEST_SKIP() << "QEL_CORPUS_DIR is not set";
    const std::string base = std::string(dir) + "/mpeg/" + GetParam().name;
    const Bytes stream = ReadPath(base + ".m1v");
    const Bytes refs[2] = {ReadPath(base + ".int.yuv"), ReadPath(base + ".auto.yuv")};
    ASSERT_FALSE(stream.empty());
    Decoder d(stream);
    ASSERT_TRUE(d.Start());
    ASSERT_TRUE(d.Run());
    const size_t frame_bytes = size_t(d.width) * d.height * 3 / 2;
    ASSERT_EQ(d.sink->frames.size() * frame_bytes, refs[0].size());
    ASSERT_EQ(refs[1].size(), refs[0].size());
    for (size_t f = 0; f < d.sink->frames.size(); f++) {
        double best = 0;
        for (const Bytes &ref : refs)
            best = std::max(best, Psnr(d.sink->frames[f].yuv.data(), ref.data() + f * frame_bytes, frame_bytes));
        EXPECT_GE(best, BoundFor(d.sink->frames[f].coding_type)) << "picture " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, VideoCorpus, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

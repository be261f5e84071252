// One block's coefficients read from hand-written bits: dequantisation with
// the matrices (odd toward zero, no saturation), the intra DC and its
// predictor, and the reading that throws coefficients away.  B pictures that
// will be dropped keep their coefficients untransformed, which shows the
// dequantised values themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sound/mpeg/video/video_decoder.h"
#include "video_stream_writer.h"
#include "video_test_support.h"

namespace {

using namespace video_test;

// A decoder standing at the start of the written bits, as inside a
// macroblock of a B picture that is being dropped.
struct BlockBench {
    explicit BlockBench(const std::function<void(StreamWriter &)> &write)
    {
        StreamWriter w;
        write(w);
        w.Bits(0xFFFFFFFF, 32);   // something after the block
        queue = QueueOf(w.Bytes());
        vs = NewVidStream(VID_BUFFER_BYTES);
        vs->source = queue.get();
        vs->error = &error;
        vs->coding_type = VID_B_TYPE;
        vs->drop_count = 1;
        vs->quant_scale = 5;
        vs->mb_address = 10;
        vs->past_intra_addr = 9;
        vs->dct_dc_y_past = 800;
    }
    ~BlockBench() { DestroyVidStream(vs); }
    int BitsRead() const { return int(vs->buffer - vs->buf_start) * 32 + vs->bit_offset; }

    std::unique_ptr<MPEGqueue> queue;
    MPEGerrortext error;
    VidStream *vs;
};

TEST(VideoBlock, IntraCoefficientsScaleByMatrixAndQuantiserAndTurnOdd)
{
    BlockBench b([](StreamWriter &w) {
        w.Dc(1, -5);
        w.Coefficient(0, 3);      // scan 1, natural 1
        w.Coefficient(2, -7);     // scan 4, natural 9
        w.Escape(0, 255);         // scan 5, natural 2
        w.EndOfBlock();
    });
    b.vs->mb_intra = 1;
    b.vs->intra_quant_matrix[9] = 33;
    b.vs->intra_quant_matrix[2] = 255;
    b.vs->quant_scale = 31;
    ASSERT_TRUE(ParseReconBlock(1, b.vs));
    // Block 1 follows the luminance predictor, whatever the address.
    EXPECT_EQ(b.vs->block[0], 800 - 5 * 8);
    EXPECT_EQ(b.vs->dct_dc_y_past, 760);
    EXPECT_EQ(b.vs->block[1], (2 * 3 * 31 * 16) / 16 - 1);        // 186 is even: 185
    EXPECT_EQ(b.vs->block[9], -(2 * 7 * 31 * 33) / 16);           // -895 is odd
    // 2 * 255 * 31 * 255 / 16 = 251971 (odd), kept in 16 bits without
    // saturation.
    EXPECT_EQ(b.vs->block[2], int16_t(251971 - 4 * 65536));
    for (int i : {3, 4, 5, 8, 10, 63})
        EXPECT_EQ(b.vs->block[i], 0) << i;
}

TEST(VideoBlock, PredictedCoefficientsAddHalfAStepAwayFromZero)
{
    BlockBench b([](StreamWriter &w) {
        w.Coefficient(0, 1, true);   // the short first code: scan 0
        w.Coefficient(0, -2);        // scan 1
        w.Coefficient(5, 4);         // scan 7, natural 10
        w.EndOfBlock();
    });
    b.vs->mb_intra = 0;
    b.vs->quant_scale = 3;
    ASSERT_TRUE(ParseReconBlock(0, b.vs));
    EXPECT_EQ(b.vs->block[0], (3 * 3 * 16) / 16);                  // 9
    EXPECT_EQ(b.vs->block[1], (-5 * 3 * 16) / 16);                 // -15
    EXPECT_EQ(b.vs->block[10], (9 * 3 * 16) / 16);                 // 27
    EXPECT_EQ(b.vs->dct_dc_y_past, 800);
}

TEST(VideoBlock, TheDcPredictorRestartsAfterAGapInIntraMacroblocks)
{
    struct Case {
        int block, address, last_intra, expected;
    };
    const Case cases[] = {
        {0, 10, 9, 800 + 16},    // the macroblock before was intra: keep
        {0, 10, 8, 1024 + 16},   // a gap: back to 128
        {4, 10, 8, 1024 + 16},   // chrominance restarts too
        {2, 10, 8, 800 + 16},    // later luminance blocks follow block 0's DC
    };
    for (const Case &c : cases) {
        BlockBench b([&c](StreamWriter &w) {
            w.Dc(c.block, 2);
            w.EndOfBlock();
        });
        b.vs->mb_intra = 1;
        b.vs->mb_address = c.address;
        b.vs->past_intra_addr = c.last_intra;
        b.vs->dct_dc_cb_past = 800;
        ASSERT_TRUE(ParseReconBlock(c.block, b.vs));
        EXPECT_EQ(b.vs->block[0], c.expected) << "block " << c.block << " after " << c.last_intra;
    }
}

TEST(VideoBlock, ReadingAwayConsumesTheSameBitsAndKeepsThePredictor)
{
    auto write = [](StreamWriter &w) {
        w.Dc(0, 37);
        w.Coefficient(1, 2);
        w.Escape(12, -200);
        w.EndOfBlock();
    };
    BlockBench kept(write), away(write);
    kept.vs->mb_intra = away.vs->mb_intra = 1;
    int16_t before[64];
    std::memcpy(before, away.vs->block, sizeof before);
    ASSERT_TRUE(ParseReconBlock(0, kept.vs));
    ASSERT_TRUE(ParseAwayBlock(0, away.vs));
    EXPECT_EQ(away.BitsRead(), kept.BitsRead());
    EXPECT_EQ(away.vs->dct_dc_y_past, 800);
    EXPECT_NE(kept.vs->dct_dc_y_past, 800);
    EXPECT_EQ(std::memcmp(before, away.vs->block, sizeof before), 0);
}

} // namespace

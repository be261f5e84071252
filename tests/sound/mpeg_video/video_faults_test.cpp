// The video decoder on streams that are cut, damaged, out of order or
// forbidden: it must end the film cleanly, keep what it can, never read
// outside its buffer, and answer with the texts and skips it documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "sound/mpeg/video/video_decoder.h"
#include "sound/mpeg/video/video_idct.h"
#include "video_stream_writer.h"
#include "video_test_support.h"

namespace {

using namespace video_test;

const Bytes &Ipb()
{
    static const Bytes b = ReadData("mpeg/ipb_176x144.m1v");
    return b;
}

const Decoder &IpbDecoded()
{
    static std::unique_ptr<Decoder> d = DecodeAll(Ipb());
    return *d;
}

void ExpectSameFrames(const Decoder &a, const Decoder &b)
{
    ASSERT_EQ(a.sink->frames.size(), b.sink->frames.size());
    for (size_t f = 0; f < a.sink->frames.size(); f++)
        EXPECT_EQ(a.sink->frames[f].yuv, b.sink->frames[f].yuv) << "picture " << f;
}

// Every start code 00 00 01 xx of the stream, with its offset.
std::vector<size_t> StartCodes(const Bytes &b, int code)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= b.size(); i++)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code)
            at.push_back(i);
    return at;
}

TEST(VideoFaults, StreamsCutAnywhereEndWithTheirPicturesSoFar)
{
    const Decoder &full = IpbDecoded();
    ASSERT_EQ(full.sink->frames.size(), 24u);
    const size_t n = Ipb().size();
    const size_t cuts[] = {200, 1000, 4099, n / 3, n / 2, n - 3000, n - 9};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        auto d = DecodeAll(Bytes(Ipb().begin(), Ipb().begin() + long(cut)));
        const size_t shown = d->sink->frames.size();
        EXPECT_LE(shown, 24u);
        // All but the last two (a picture cut short, and the reference shown
        // at the end) are those of the whole stream.
        for (size_t f = 0; f + 2 < shown; f++)
            EXPECT_EQ(d->sink->frames[f].yuv, full.sink->frames[f].yuv) << "picture " << f;
    }
    // Cut before the first picture header: nothing to show.
    auto head = DecodeAll(Bytes(Ipb().begin(), Ipb().begin() + 20));
    EXPECT_TRUE(head->sink->frames.empty());
}

// Cut inside a sequence header that loads both matrices, or inside the
// headers after it: the decoder reads on over nothing and ends.
TEST(VideoFaults, StreamsCutInsideTheirHeadersEndCleanly)
{
    const Bytes matrix = ReadData("mpeg_video/matrix_176x144.m1v");
    ASSERT_GT(matrix.size(), 400u);
    for (size_t cut = 4; cut < 400; cut += 5) {
        auto d = DecodeAll(Bytes(matrix.begin(), matrix.begin() + long(cut)));
        EXPECT_LE(d->sink->frames.size(), 1u) << cut;
    }
}

// The corpus streams end without a sequence end code; one, or stray bytes
// after the last picture, show no picture twice and lose none.
TEST(VideoFaults, EndCodesAndTrailingBytesAddNoPicture)
{
    ASSERT_TRUE(StartCodes(Ipb(), 0xB7).empty());
    const Bytes tails[] = {{0, 0, 1, 0xB7}, {0, 0, 1, 0xB7, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0x12, 0x34, 0x56},
                           {0, 0, 1, 0xB2, 'x'}, {0, 0, 1, 0xB7, 0, 0, 1, 0xB3}};
    for (const Bytes &tail : tails) {
        Bytes b = Ipb();
        b.insert(b.end(), tail.begin(), tail.end());
        auto d = DecodeAll(b);
        ExpectSameFrames(*d, IpbDecoded());
    }
}

TEST(VideoFaults, StreamsNotStartingWithASequenceHeaderAreRefused)
{
    const size_t gop = StartCodes(Ipb(), 0xB8).front();
    const Bytes cases[] = {Bytes(), Bytes(Ipb().begin() + long(gop), Ipb().end()), Bytes(100, 0x00),
                           Bytes{0, 0, 1, 0x00, 0, 0}};
    for (const Bytes &b : cases) {
        Decoder d(b);
        EXPECT_FALSE(d.Start());
        EXPECT_STREQ(d.error.TheError(), "Invalid sequence in video stream");
    }
}

TEST(VideoFaults, JunkAndReservedStartCodesBeforeTheSequenceAreSkipped)
{
    Bytes junk;
    for (int i = 0; i < 1000; i++)
        junk.push_back(uint8_t(0x80 | (i * 37)));
    for (int reserved : {0xB0, 0xB1, 0xB6, 0xB7})
        junk.insert(junk.end(), {0, 0, 1, uint8_t(reserved)});
    junk.insert(junk.end(), Ipb().begin(), Ipb().end());
    auto d = DecodeAll(junk);
    ExpectSameFrames(*d, IpbDecoded());
}

TEST(VideoFaults, StreamsWithoutGroupsOfPicturesDecodeAlike)
{
    Bytes stripped;
    const std::vector<size_t> gops = StartCodes(Ipb(), 0xB8);
    size_t from = 0;
    for (size_t at : gops) {
        stripped.insert(stripped.end(), Ipb().begin() + long(from), Ipb().begin() + long(at));
        from = at + 8;
    }
    stripped.insert(stripped.end(), Ipb().begin() + long(from), Ipb().end());
    ASSERT_EQ(stripped.size(), Ipb().size() - 8 * gops.size());
    auto d = DecodeAll(stripped);
    ExpectSameFrames(*d, IpbDecoded());
}

TEST(VideoFaults, QueuesOfAnyPacketSizeGiveTheSamePictures)
{
    for (int packet : {1, 7, 4093, 100000}) {
        SCOPED_TRACE(packet);
        Decoder d(Ipb(), packet);
        ASSERT_TRUE(d.Start());
        ASSERT_TRUE(d.Run());
        ExpectSameFrames(d, IpbDecoded());
    }
}

// While pacing drops pictures, B pictures are skipped at their header and
// only counted; I and P pictures are still decoded, as later pictures need
// them.  With a target frame set, B pictures are decoded again.
TEST(VideoFaults, DroppingSkipsBPicturesUnlessATargetIsSet)
{
    for (int target : {-1, 1000}) {
        Decoder d(Ipb());
        ASSERT_TRUE(d.Start());
        d.vs->drop_count = 1;
        d.vs->target_frame = target;
        ASSERT_TRUE(d.Run());
        std::string order;
        for (const Frame &f : d.sink->frames)
            order += " IPBD"[f.coding_type];
        if (target == -1) {
            EXPECT_EQ(order, "IPPPIPPPI");
            EXPECT_EQ(d.sink->paced, 15);
        } else {
            EXPECT_EQ(order, "IBBPBBPBBPBBIBBPBBPBBPBI");
            EXPECT_EQ(d.sink->paced, 0);
        }
        // The references are decoded in full either way.
        for (size_t f = 0, g = 0; f < d.sink->frames.size(); f++, g++) {
            while (IpbDecoded().sink->frames[g].coding_type != d.sink->frames[f].coding_type)
                g++;
            if (d.sink->frames[f].coding_type != VID_B_TYPE) {
                EXPECT_EQ(d.sink->frames[f].yuv, IpbDecoded().sink->frames[g].yuv) << "picture " << f;
            }
        }
    }
}

Bytes FlatStart(int width = 32, int height = 32, bool closed = true)
{
    StreamWriter w;
    w.Sequence(width, height);
    w.Gop(closed);
    return w.Bytes();
}

TEST(VideoFaults, ForbiddenFCodeMakesThePictureUndecodable)
{
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        StreamWriter w;
        w.Append(FlatStart());
        FlatIntraPicture(w, 2, 2, 100, 0);
        FlatIntraPicture(w, 2, 2, 60, 3);
        w.Picture(type, 1, type == 2 ? 0 : 1, 0);
        w.Slice(1, 4);
        w.Increment(1);
        w.Type(type, false, true, false, false, false);
        w.Motion(3);
        w.Motion(3);
        w.End();
        auto d = DecodeAll(w.Bytes());
        ASSERT_EQ(d->sink->frames.size(), 2u);
        EXPECT_EQ(d->sink->paced, 1);
        EXPECT_TRUE(AllLuma(*d, 0, 0, 0, 32, 32, 100));
        EXPECT_TRUE(AllLuma(*d, 1, 0, 0, 32, 32, 60));
    }
}

TEST(VideoFaults, DPicturesAreReportedOnceEachAndSkipped)
{
    StreamWriter w;
    w.Append(FlatStart());
    FlatIntraPicture(w, 2, 2, 100, 0);
    for (int n = 1; n <= 2; n++) {
        w.Picture(4, n);
        w.Slice(1, 4);
        for (int mb = 0; mb < 4; mb++) {
            w.Increment(1);
            w.Type(4, false, false, false, false, true);
            w.Dc(0, 5);
            w.Bits(1, 1);   // end of macroblock
        }
    }
    FlatIntraPicture(w, 2, 2, 40, 3);
    w.End();
    ::testing::internal::CaptureStderr();
    auto d = DecodeAll(w.Bytes());
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string message = "ERROR:  MPEG-1 Streams with D-frames are not supported\n";
    EXPECT_EQ(err, message + message);
    ASSERT_EQ(d->sink->frames.size(), 2u);
    EXPECT_EQ(d->sink->paced, 2);
    EXPECT_TRUE(AllLuma(*d, 1, 0, 0, 32, 32, 40));
}

TEST(VideoFaults, ASizeChangeMidStreamSkipsThePicturesThatWouldNotFit)
{
    StreamWriter w;
    w.Append(FlatStart());
    FlatIntraPicture(w, 2, 2, 100, 0);
    w.Sequence(64, 48);
    w.Gop(true);
    FlatIntraPicture(w, 4, 3, 60, 0);
    w.Sequence(32, 32);
    w.Gop(true);
    FlatIntraPicture(w, 2, 2, 30, 0);
    w.End();
    auto d = DecodeAll(w.Bytes());
    ASSERT_EQ(d->sink->frames.size(), 2u);
    EXPECT_EQ(d->sink->paced, 1);
    EXPECT_TRUE(AllLuma(*d, 0, 0, 0, 32, 32, 100));
    EXPECT_TRUE(AllLuma(*d, 1, 0, 0, 32, 32, 30));
}

// A picture of two slices (macroblock rows); the first one's macroblock 0
// has block 0 written by `damage`, the second slice is flat 77.
std::unique_ptr<Decoder> WithDamagedBlock(void (*damage)(StreamWriter &))
{
    StreamWriter w;
    w.Append(FlatStart(32, 32));
    w.Picture(1, 0);
    w.Slice(1, 8);
    w.Increment(1);
    w.Type(1, false, false, false, false, true);
    damage(w);
    for (int b = 1; b < 6; b++) {
        w.Dc(b, 0);
        w.EndOfBlock();
    }
    FlatIntraMacroblock(w, 1, 150, false);   // never decoded
    w.Slice(2, 8);
    FlatIntraMacroblock(w, 1, 77, true);
    FlatIntraMacroblock(w, 1, 77, false);
    w.End();
    return DecodeAll(w.Bytes());
}

TEST(VideoFaults, DamagedBlocksEndTheirSliceOnly)
{
    struct Case {
        const char *what;
        void (*damage)(StreamWriter &);
    };
    const Case cases[] = {
        {"coefficients past the 64th without an end of block",
         [](StreamWriter &w) {
             w.Dc(0, 90 - 128);
             for (int i = 0; i < 80; i++)
                 w.Coefficient(0, 1);
         }},
        {"a run past the last position",
         [](StreamWriter &w) {
             w.Dc(0, 90 - 128);
             w.Coefficient(30, 1);
             w.Escape(40, 3);
             w.EndOfBlock();
         }},
        {"a code in no table",
         [](StreamWriter &w) {
             w.Dc(0, 90 - 128);
             w.Bits(0, 16);
             w.Bits(0xFFFF, 16);
         }},
        {"an escape level of 0x00 0x7F",
         [](StreamWriter &w) {
             w.Dc(0, 90 - 128);
             w.Code(mpeg_video::coefficient_escape);
             w.Bits(0, 6);
             w.Bits(0x00, 8);
             w.Bits(0x7F, 8);
             w.EndOfBlock();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto d = WithDamagedBlock(c.damage);
        ASSERT_EQ(d->sink->frames.size(), 1u);
        // Nothing more of the damaged slice is decoded (the picture keeps its
        // black there); the next slice decodes.
        EXPECT_TRUE(AllLuma(*d, 0, 16, 0, 16, 16, 16));
        EXPECT_TRUE(AllLuma(*d, 0, 0, 16, 32, 16, 77));
    }
}

TEST(VideoFaults, AnEscapeOfRun63PutsTheFirstCoefficientLast)
{
    StreamWriter w;
    w.Append(FlatStart(16, 16));
    FlatIntraPicture(w, 1, 1, 100, 0);
    w.Picture(2, 1);
    w.Slice(1, 2);
    w.Increment(1);
    w.Type(2, false, false, false, true, false);
    w.Pattern(32);
    w.Escape(63, 100);
    w.EndOfBlock();
    w.End();
    auto d = DecodeAll(w.Bytes());
    ASSERT_EQ(d->sink->frames.size(), 2u);
    // The residual of a lone coefficient at natural position 63:
    // ((2 * 100 + 1) * 2 * 16) / 16 = 402, made odd toward zero: 401.
    int16_t block[64] = {};
    block[63] = 401;
    InverseDct(block);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const int v = 100 + block[8 * y + x];
            ASSERT_EQ(Luma(*d, 1, x, y), v < 0 ? 0 : v > 255 ? 255 : v) << x << "," << y;
        }
}

TEST(VideoFaults, AStepDecodesAtMost100Macroblocks)
{
    // One slice of all 330 macroblocks of a 352 x 240 picture.
    StreamWriter w;
    w.Sequence(352, 240);
    w.Gop(true);
    w.Picture(1, 0);
    w.Slice(1, 8);
    for (int mb = 0; mb < 330; mb++)
        FlatIntraMacroblock(w, 1, 120, mb == 0);
    w.End();
    Decoder d(w.Bytes());
    ASSERT_TRUE(d.Start());
    std::vector<int> addresses;
    while (!d.vs->end_of_film && addresses.size() < 50) {
        mpegVidRsrc(d.vs, false);
        addresses.push_back(d.vs->mb_address);
    }
    // The group, the picture; then 100, 100, 100 and the last 30.
    const std::vector<int> expected = {0, 0, 99, 199, 299, 329};
    ASSERT_GE(addresses.size(), expected.size());
    EXPECT_EQ(std::vector<int>(addresses.begin(), addresses.begin() + 6), expected);
    ASSERT_EQ(d.sink->frames.size(), 1u);
    EXPECT_TRUE(AllLuma(d, 0, 0, 0, 352, 240, 120));
}

TEST(VideoFaults, BuffersSmallerThanAWordAreRefused)
{
    EXPECT_EQ(NewVidStream(3), nullptr);
    VidStream *vs = NewVidStream(5);
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(vs->max_buf_length, 1);
    // A buffer this small still only ends the film, never reads outside.
    const Bytes stream = Bytes(Ipb().begin(), Ipb().begin() + 5000);
    auto q = QueueOf(stream);
    MPEGerrortext error;
    vs->source = q.get();
    vs->error = &error;
    if (mpegVidRsrc(vs, true)) {
        for (int i = 0; i < 100000 && !vs->end_of_film; i++)
            mpegVidRsrc(vs, false);
        EXPECT_TRUE(vs->end_of_film);
    }
    DestroyVidStream(vs);
}

TEST(VideoFaults, PicturesBeforeTheRingExistAreSkippedWithAWarning)
{
    Decoder d(Ipb());
    ASSERT_NE(mpegVidRsrc(d.vs, true), nullptr);
    ::testing::internal::CaptureStdout();
    mpegVidRsrc(d.vs, false);   // the group
    mpegVidRsrc(d.vs, false);   // the first picture
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning: picture block before sequence header block\n");
    EXPECT_EQ(d.sink->paced, 1);
}

TEST(VideoFaults, ExtensionAndUserDataAreCollected)
{
    StreamWriter w;
    w.Sequence(16, 16);
    w.StartCode(0x1B5);                 // an extension of no bytes
    w.StartCode(0x1B2);
    w.Raw({'q', 'e', 'l'});
    w.Gop(true);
    FlatIntraPicture(w, 1, 1, 10, 0);
    w.End();
    auto d = DecodeAll(w.Bytes());
    EXPECT_EQ(d->vs->seq_ext_data.bytes, nullptr);
    ASSERT_EQ(d->vs->seq_user_data.size, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(d->vs->seq_user_data.bytes), 3), "qel");
    EXPECT_EQ(d->sink->frames.size(), 1u);
}

TEST(VideoFaults, TimeCodesSetTheCountersWhenAskedTo)
{
    struct Case {
        int rate_code;
        int expected;
    };
    // 1 min 2 s and 3 pictures; code 13 counts 15 frames a second.
    const Case cases[] = {{3, 62 * 25 + 3}, {13, 62 * 15 + 3}, {4, int(62 * 29.97 + 3)}};
    for (const Case &c : cases) {
        StreamWriter w;
        w.Sequence(16, 16, c.rate_code);
        w.Gop(true, 0, 1, 2, 3);
        w.End();
        Decoder d(w.Bytes());
        ASSERT_TRUE(d.Start());
        d.vs->timecode_resync = true;
        mpegVidRsrc(d.vs, false);
        mpegVidRsrc(d.vs, false);
        EXPECT_EQ(d.vs->frame_number, c.expected);
        EXPECT_EQ(d.vs->pacing_frames, c.expected);
        EXPECT_FALSE(d.vs->timecode_resync);
    }
}

TEST(VideoFaults, AResetDecoderDecodesARewoundStreamAgain)
{
    Decoder d(Ipb());
    ASSERT_TRUE(d.Start());
    for (int i = 0; i < 40; i++)
        mpegVidRsrc(d.vs, false);
    d.queue = QueueOf(Ipb());
    d.vs->source = d.queue.get();
    ResetVidStream(d.vs);
    d.sink->frames.clear();
    ASSERT_TRUE(d.Run());
    ExpectSameFrames(d, IpbDecoded());
}

} // namespace

// MPEGqueue on its own (no demultiplexer behind it): copying across packets,
// marks, end markers, time stamps, disabled queues and the freeing of
// consumed packets.
#include <gtest/gtest.h>

#include <vector>

#include "sound/mpeg/mpeg_queue.h"
#include "sound/mpeg/mpeg_stream_builder.h"

namespace {

using mpeg_test::Bytes;
using mpeg_test::Counting;

// A queue filled with packets of the given sizes (stamped 1.0, 2.0, ...) and
// an end marker, moved to its first packet.
struct FilledQueue {
    explicit FilledQueue(std::vector<int> sizes, bool end = true)
    {
        uint8_t seed = 0;
        double stamp = 1.0;
        for (int n : sizes) {
            Bytes b = Counting(size_t(n), seed);
            all.insert(all.end(), b.begin(), b.end());
            queue.InsertPacket(b.data(), uint32_t(n), stamp);
            seed = uint8_t(seed + n * 7);
            stamp += 1.0;
        }
        if (end)
            queue.InsertPacket(nullptr, 0, -1.0);
    }
    MPEGqueue queue{nullptr, 0xC0};
    Bytes all;
};

TEST(MpegQueue, FreshQueueCopiesNothingUntilMoved)
{
    FilledQueue f({8});
    MPEGqueue fresh(nullptr, 0xC0);
    EXPECT_TRUE(fresh.AtEnd());
    EXPECT_EQ(fresh.CurrentTimestamp(), -1.0);
    uint8_t buffer[8];
    EXPECT_EQ(fresh.CopyData(buffer, 8), 0);

    // ReadByte moves by itself.
    EXPECT_EQ(f.queue.ReadByte(), f.all[0]);
    EXPECT_FALSE(f.queue.AtEnd());
    EXPECT_EQ(f.queue.Position(), 1u);
}

struct CopyCase {
    const char *name;
    std::vector<int> packets;
    int request;
    bool stop_at_word;
    int expected;
};

class MpegQueueCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(MpegQueueCopy, CopiesAcrossPackets)
{
    const CopyCase &c = GetParam();
    FilledQueue f(c.packets);
    ASSERT_TRUE(f.queue.NextPacket());
    Bytes out(size_t(c.request) + 4, 0xEE);
    EXPECT_EQ(f.queue.CopyData(out.data(), c.request, c.stop_at_word), c.expected);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.expected, f.all.begin()));
    EXPECT_EQ(out[size_t(c.expected)], 0xEE);
    EXPECT_EQ(f.queue.Position(), uint32_t(c.expected));
}

const CopyCase kCopyCases[] = {
    // The word test is made after each run taken from one packet.
    {"FiveThenSevenStopsAtTwelve", {5, 7, 9}, 16, true, 12},
    {"SixAndSixStopsAtTwelve", {6, 6, 8}, 20, true, 12},
    {"FourByteRunsStopAtFour", {4, 4, 4, 4, 4}, 20, true, 4},
    {"WithoutStopRunsOnAcrossThree", {5, 7, 9}, 16, false, 16},
    {"ShortAtTheEndMarker", {5, 7}, 40, false, 12},
    {"WithinOnePacket", {30}, 10, false, 10},
};

INSTANTIATE_TEST_SUITE_P(Table, MpegQueueCopy, ::testing::ValuesIn(kCopyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MpegQueue, CopyTakesTheStampOfItsFirstPacketChangeOnly)
{
    FilledQueue f({4, 4, 4});
    ASSERT_TRUE(f.queue.NextPacket(true, false));   // moved without a stamp
    EXPECT_EQ(f.queue.CurrentTimestamp(), -1.0);
    uint8_t buffer[12];
    // The first change (to packet 2) takes its stamp; the second change
    // finds the queue stamped already and leaves it.
    EXPECT_EQ(f.queue.CopyData(buffer, 12), 12);
    EXPECT_EQ(f.queue.CurrentTimestamp(), 2.0);
    EXPECT_EQ(f.queue.TimestampPosition(), 4u);
}

struct MarkCase {
    const char *name;
    int read_before;   // bytes read into the 8-byte first packet
    int offset;
    bool recorded;
};

class MpegQueueMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MpegQueueMark, IsRecordedOnlyInsideTheCurrentPacket)
{
    const MarkCase &c = GetParam();
    FilledQueue f({8, 8});
    ASSERT_TRUE(f.queue.NextPacket());
    uint8_t buffer[8];
    ASSERT_EQ(f.queue.CopyData(buffer, c.read_before), c.read_before);
    MPEGqueueMark *mark = f.queue.NewMark(c.offset);
    EXPECT_EQ(mark != nullptr, c.recorded);
    if (mark) {
        // Read on into the next packets, then come back.
        Bytes rest(16);
        f.queue.CopyData(rest.data(), 16);
        ASSERT_TRUE(f.queue.GoToMark(mark));
        EXPECT_EQ(f.queue.ReadByte(), f.all[size_t(c.read_before + c.offset)]);
        f.queue.DeleteMark(mark);
    }
}

const MarkCase kMarkCases[] = {
    {"FourBackFromFourIn", 4, -4, true},
    {"FiveBackFromFourIn", 4, -5, false},
    {"AtTheEndOfThePacket", 4, 4, true},
    {"PastTheEndOfThePacket", 4, 5, false},
    {"HereItself", 2, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Table, MpegQueueMark, ::testing::ValuesIn(kMarkCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MpegQueue, MarkKeepsItsPacketsWhileTheReaderMovesOn)
{
    FilledQueue f({6, 6, 6, 6}, false);
    ASSERT_TRUE(f.queue.NextPacket());
    uint8_t two[2];
    f.queue.CopyData(two, 2);
    MPEGqueueMark *mark = f.queue.NewMark(0);
    ASSERT_NE(mark, nullptr);
    Bytes skipped(16);
    ASSERT_EQ(f.queue.CopyData(skipped.data(), 16), 16);   // into the fourth packet
    // New packets free what nothing holds; the marked one and those after it stay.
    const Bytes more = Counting(6, 99);
    f.queue.InsertPacket(more.data(), 6, 9.0);
    ASSERT_TRUE(f.queue.GoToMark(mark));
    f.queue.DeleteMark(mark);
    Bytes again(22);
    ASSERT_EQ(f.queue.CopyData(again.data(), 22), 22);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), f.all.begin() + 2));
}

TEST(MpegQueue, NullMarksAreRefusedQuietly)
{
    FilledQueue f({4});
    ASSERT_TRUE(f.queue.NextPacket());
    EXPECT_FALSE(f.queue.GoToMark(nullptr));
    f.queue.DeleteMark(nullptr);
    EXPECT_EQ(f.queue.ReadByte(), f.all[0]);
    // An empty head holds no mark.
    MPEGqueue fresh(nullptr, 0xE0);
    EXPECT_EQ(fresh.NewMark(0), nullptr);
}

TEST(MpegQueue, StaysAtItsEndMarker)
{
    FilledQueue f({3});
    ASSERT_TRUE(f.queue.NextPacket());
    uint8_t buffer[3];
    ASSERT_EQ(f.queue.CopyData(buffer, 3), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(f.queue.NextPacket());
        EXPECT_EQ(f.queue.ReadByte(), -1);
        EXPECT_TRUE(f.queue.AtEnd());
    }
    // Data that arrive behind the end marker are never reached.
    const Bytes late = Counting(5);
    f.queue.InsertPacket(late.data(), 5, 5.0);
    EXPECT_EQ(f.queue.ReadByte(), -1);
}

TEST(MpegQueue, DisabledQueueIgnoresPacketsAndEndMarkers)
{
    MPEGqueue queue(nullptr, 0xE0);
    queue.SetEnabled(false);
    const Bytes b = Counting(10);
    queue.InsertPacket(b.data(), 10, 1.0);
    queue.InsertPacket(nullptr, 0, -1.0);
    EXPECT_EQ(queue.QueuedBytes(), 0);
    EXPECT_FALSE(queue.HasReceived());
    EXPECT_FALSE(queue.NextPacket());
    EXPECT_TRUE(queue.AtEnd());
}

TEST(MpegQueue, CountsQueuedBytesAndResets)
{
    FilledQueue f({100, 50});
    EXPECT_EQ(f.queue.QueuedBytes(), 150);
    ASSERT_TRUE(f.queue.NextPacket());
    EXPECT_EQ(f.queue.QueuedBytes(), 50);
    EXPECT_EQ(f.queue.CurrentTimestamp(), 1.0);
    f.queue.Reset();
    EXPECT_EQ(f.queue.QueuedBytes(), 0);
    EXPECT_EQ(f.queue.Position(), 0u);
    EXPECT_EQ(f.queue.CurrentTimestamp(), -1.0);
    EXPECT_TRUE(f.queue.AtEnd());
    EXPECT_FALSE(f.queue.HasReceived());
}

} // namespace

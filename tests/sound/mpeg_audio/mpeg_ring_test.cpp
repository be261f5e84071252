// The PCM slot ring: order, lengths, partial reads, blocking on either side
// and the release that wakes a blocked writer or reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "sound/mpeg/audio/mpeg_ring.h"
#include "support/eventually.h"

namespace {

using qeltest::Eventually;

TEST(MpegRing, SlotsComeBackInOrderWithTheirLengthsAndStamps)
{
    MPEG_ring ring(4608);
    ASSERT_TRUE(ring.Active());
    for (int k = 0; k < 3; ++k) {
        uint8_t *w = ring.NextWriteBuffer();
        ASSERT_NE(w, nullptr);
        std::memset(w, 'a' + k, 10);
        // The lengths passed are 10, 100000 and 30, the middle one far above the slot size. Only
        // the first ten bytes of each slot are set, enough to tell the slots apart.
        ring.WriteDone(k == 1 ? 100000 : 10 * (k + 1), 0.5 * k);
    }
    uint8_t *r = nullptr;
    EXPECT_EQ(ring.NextReadBuffer(&r), 10u);
    EXPECT_EQ(r[0], 'a');
    // The stamp is read between NextReadBuffer and ReadDone, while its slot is still the current
    // one.
    EXPECT_EQ(ring.ReadTimestamp(), 0.0);
    ring.ReadDone();
    EXPECT_EQ(ring.NextReadBuffer(&r), 4608u) << "a length above the slot size stores the slot size";
    EXPECT_EQ(r[0], 'b');
    EXPECT_EQ(ring.ReadTimestamp(), 0.5);
    ring.ReadDone();
    EXPECT_EQ(ring.NextReadBuffer(&r), 30u);
    EXPECT_EQ(r[0], 'c');
    ring.ReadDone();
}

TEST(MpegRing, ReadSomeKeepsTheRestOfTheSlotForTheNextRead)
{
    MPEG_ring ring(4608);
    uint8_t *w = ring.NextWriteBuffer();
    for (int i = 0; i < 4608; ++i)
        w[i] = static_cast<uint8_t>(i);
    ring.WriteDone(4608, -1.0);
    uint8_t *r = nullptr;
    ASSERT_EQ(ring.NextReadBuffer(&r), 4608u);
    ring.ReadSome(100);
    // After 100 of 4608 bytes, 4508 remain and the pointer stands at byte 100. The last byte was
    // written as 4607 modulo 256, which is 255.
    ASSERT_EQ(ring.NextReadBuffer(&r), 4508u);
    EXPECT_EQ(r[0], 100);
    EXPECT_EQ(r[4507], static_cast<uint8_t>(4607));
}

TEST(MpegRing, ZeroLengthSlotIsReturnedAsZero)
{
    MPEG_ring ring(4608);
    ring.NextWriteBuffer();
    ring.WriteDone(0, -1.0);
    uint8_t *r = nullptr;
    EXPECT_EQ(ring.NextReadBuffer(&r), 0u);
    // A released ring also returns 0, so Active is what tells an empty slot from the end.
    EXPECT_TRUE(ring.Active());
}

TEST(MpegRing, WriterBlocksWhenFullUntilTheReaderFinishesASlot)
{
    MPEG_ring ring(64);
    std::atomic<int> written{0};
    std::thread writer([&] {
        // The ring has 16 slots by default, so the 17th request has to wait. The counter rises
        // only after WriteDone and thus stands at 16 meanwhile.
        for (int k = 0; k < 17; ++k) {
            if (!ring.NextWriteBuffer())
                return;
            ring.WriteDone(8, k);
            ++written;
        }
    });
    ASSERT_TRUE(Eventually([&] { return written.load() == 16; }));
    EXPECT_EQ(written.load(), 16) << "the 17th slot needs a free one";
    uint8_t *r = nullptr;
    ASSERT_EQ(ring.NextReadBuffer(&r), 8u);
    ring.ReadDone();
    EXPECT_TRUE(Eventually([&] { return written.load() == 17; }));
    writer.join();
}

TEST(MpegRing, ReleaseWakesABlockedReaderOrWriter)
{
    {
        MPEG_ring ring(64);
        // The start value -1 cannot come from the ring, so a 0 shows that the call really
        // returned.
        std::atomic<int> got{-1};
        std::thread reader([&] {
            uint8_t *r = nullptr;
            got = static_cast<int>(ring.NextReadBuffer(&r));
        });
        // The release may come before the reader has begun to wait or after; either way the call
        // must return 0, or join would hang.
        ring.ReleaseThreads();
        reader.join();
        EXPECT_EQ(got.load(), 0);
        EXPECT_FALSE(ring.Active());
    }
    {
        // Two slots, both filled here, leave the writer thread nothing to take.
        MPEG_ring ring(64, 2);
        ring.NextWriteBuffer();
        ring.WriteDone(8, 0);
        ring.NextWriteBuffer();
        ring.WriteDone(8, 0);
        std::atomic<int> result{-1};
        std::thread writer([&] { result = ring.NextWriteBuffer() == nullptr ? 1 : 0; });
        ring.ReleaseThreads();
        writer.join();
        EXPECT_EQ(result.load(), 1);
        uint8_t *r = nullptr;
        // Both filled slots are still unread, yet the release takes precedence over them.
        EXPECT_EQ(ring.NextReadBuffer(&r), 0u) << "a released ring hands nothing more out";
    }
}

TEST(MpegRing, RingWithoutSlotsIsInactive)
{
    // No other thread exists here to wake a waiting call, so both requests must return at once.
    MPEG_ring ring(4608, 0);
    EXPECT_FALSE(ring.Active());
    EXPECT_EQ(ring.NextWriteBuffer(), nullptr);
    uint8_t *r = nullptr;
    EXPECT_EQ(ring.NextReadBuffer(&r), 0u);
}

}  // namespace

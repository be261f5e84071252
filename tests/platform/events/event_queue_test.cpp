// The event queue: capacity, order, peeking and taking by mask (also from the
// middle of the ring and across its wrap), system-message copies, and a
// queue that is not running.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "event_fixture.h"

namespace {

using namespace qeltest;

using EventQueue = EventLoop;

constexpr uint8_t kUserA = 24;
constexpr uint8_t kUserB = 25;

TEST(EventRecord, VariantsShareTheTypeByteAndFitTwentyFourBytes)
{
    EXPECT_EQ(sizeof(QEL_Event), 24u);
    EXPECT_EQ(alignof(QEL_Event), 8u);
    EXPECT_EQ(offsetof(QEL_KeyEvent, info), 4u);
    EXPECT_EQ(offsetof(QEL_KeyInfo, code), 4u);
    EXPECT_EQ(offsetof(QEL_KeyInfo, unicode), 12u);
    EXPECT_EQ(offsetof(QEL_MotionEvent, x), 4u);
    EXPECT_EQ(offsetof(QEL_MotionEvent, yrel), 10u);
    EXPECT_EQ(offsetof(QEL_ButtonEvent, x), 4u);
    EXPECT_EQ(offsetof(QEL_JoyAxisEvent, value), 4u);
    EXPECT_EQ(offsetof(QEL_SystemEvent, msg), 8u);
    EXPECT_EQ(offsetof(QEL_ResizeEvent, w), 4u);
    EXPECT_EQ(sizeof(QEL_SysWMmsg), 8u);
}

TEST_F(EventQueue, Holds127EventsAndDropsTheNewestBeyond)
{
    for (int i = 0; i < 127; ++i)
        ASSERT_EQ(Push(Tagged(kUserA, static_cast<uint8_t>(i))), 0) << i;
    EXPECT_EQ(Push(Tagged(kUserA, 200)), -1);
    // Adding many at once stops counting at the first that does not fit.
    QEL_Event more[2] = {Make(kUserB), Make(kUserB)};
    EXPECT_EQ(QEL_PeepEvents(more, 2, QEL_ADDEVENT, 0), 0);

    const auto events = Drain();
    ASSERT_EQ(events.size(), 127u);
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(TagOf(events[i]), i);
    EXPECT_EQ(QEL_PollEvent(nullptr), 0);
}

TEST_F(EventQueue, PeekingLeavesEventsAndANullArrayOnlyAsks)
{
    Push(Tagged(kUserA, 1));
    Push(Tagged(kUserB, 2));
    EXPECT_EQ(QEL_PeepEvents(nullptr, 0, QEL_PEEKEVENT, QEL_EVENTMASK(kUserB)), 1);
    EXPECT_EQ(QEL_PeepEvents(nullptr, 0, QEL_GETEVENT, QEL_EVENTMASK(kUserB)), 1);
    EXPECT_EQ(QEL_PeepEvents(nullptr, 5, QEL_GETEVENT, QEL_EVENTMASK(QEL_QUIT)), 0);
    EXPECT_EQ(QEL_PollEvent(nullptr), 1);

    QEL_Event seen[4];
    EXPECT_EQ(QEL_PeepEvents(seen, 4, QEL_PEEKEVENT, QEL_ALLEVENTS), 2);
    EXPECT_EQ(TagOf(seen[0]), 1);
    EXPECT_EQ(TagOf(seen[1]), 2);
    EXPECT_EQ(Queued(), 2);
    // At most count events are copied.
    EXPECT_EQ(QEL_PeepEvents(seen, 1, QEL_PEEKEVENT, QEL_ALLEVENTS), 1);
}

TEST_F(EventQueue, TypesMatchTheMaskModulo32)
{
    QEL_Event odd = Make(kUserA);
    odd.type = 33; // pushed as it is; bit 1 of the mask selects it
    EXPECT_EQ(QEL_PushEvent(&odd), 0);
    EXPECT_EQ(QEL_PeepEvents(nullptr, 0, QEL_PEEKEVENT, QEL_EVENTMASK(1)), 1);
    QEL_Event got;
    ASSERT_EQ(QEL_PollEvent(&got), 1);
    EXPECT_EQ(got.type, 33);
}

// Taking the matching events out of the middle keeps the others in order, also
// when the events lie across the end of the ring.
class QueueMiddleRemoval : public EventLoop, public ::testing::WithParamInterface<int> {};

TEST_P(QueueMiddleRemoval, TakesTheMatchingEventsAndKeepsTheRestInOrder)
{
    // Move the ring's start by passing events through.
    QEL_Event scratch;
    for (int i = 0; i < GetParam(); ++i) {
        Push(Make(kUserA));
        ASSERT_EQ(QEL_PollEvent(&scratch), 1);
    }
    // A1 B2 A3 B4 A5 B6
    for (uint8_t i = 1; i <= 6; ++i)
        Push(Tagged(i % 2 ? kUserA : kUserB, i));

    QEL_Event taken[2];
    ASSERT_EQ(QEL_PeepEvents(taken, 2, QEL_GETEVENT, QEL_EVENTMASK(kUserB)), 2);
    EXPECT_EQ(TagOf(taken[0]), 2);
    EXPECT_EQ(TagOf(taken[1]), 4);

    const auto rest = Drain();
    ASSERT_EQ(rest.size(), 4u);
    const uint8_t expected[] = {1, 3, 5, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TagOf(rest[i]), expected[i]) << i;
}

// 0: no wrap; 124: the events straddle the end; 126 and 127: the wrap falls
// right before or at the first removal.
INSTANTIATE_TEST_SUITE_P(RingPositions, QueueMiddleRemoval, ::testing::Values(0, 124, 126, 127));

TEST_F(EventQueue, TakingTheNewestAndTheOldestShortensTheQueueFromEitherEnd)
{
    for (uint8_t i = 1; i <= 3; ++i)
        Push(Tagged(i == 2 ? kUserA : kUserB, i));
    QEL_Event got[2];
    ASSERT_EQ(QEL_PeepEvents(got, 2, QEL_GETEVENT, QEL_EVENTMASK(kUserB)), 2);
    EXPECT_EQ(TagOf(got[0]), 1);
    EXPECT_EQ(TagOf(got[1]), 3);
    EXPECT_EQ(Push(Tagged(kUserB, 4)), 0);
    const auto rest = Drain();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(TagOf(rest[0]), 2);
    EXPECT_EQ(TagOf(rest[1]), 4);
}

QEL_Event SystemEvent(QEL_SysWMmsg *msg)
{
    QEL_Event e = Make(QEL_SYSWMEVENT);
    e.syswm.msg = msg;
    return e;
}

TEST_F(EventQueue, SystemMessagesAreCopiedWhenQueued)
{
    QEL_SysWMmsg msg{{0x11, 0x22}};
    Push(SystemEvent(&msg));
    msg.word[0] = 0x99;
    QEL_Event got;
    ASSERT_EQ(QEL_PollEvent(&got), 1);
    ASSERT_NE(got.syswm.msg, nullptr);
    EXPECT_NE(got.syswm.msg, &msg);
    EXPECT_EQ(got.syswm.msg->word[0], 0x11u);
    EXPECT_EQ(got.syswm.msg->word[1], 0x22u);
}

TEST_F(EventQueue, SystemEventWithoutAMessageIsQueuedAsItIs)
{
    EXPECT_EQ(Push(SystemEvent(nullptr)), 0);
    QEL_Event got;
    ASSERT_EQ(QEL_PollEvent(&got), 1);
    EXPECT_EQ(got.type, QEL_SYSWMEVENT);
    EXPECT_EQ(got.syswm.msg, nullptr);
}

// Each queued system message keeps its own copy: taking other events out of
// the middle moves the later ones down, and the messages posted afterwards
// must not land on the copies of the events that moved.
TEST_F(EventQueue, RemovalsFromTheMiddleLeaveEveryMessageWithItsEvent)
{
    for (uint32_t i = 0; i < 40; ++i) {
        QEL_SysWMmsg m{{i, 1000 + i}};
        Push(SystemEvent(&m));
        Push(Tagged(kUserB, static_cast<uint8_t>(i)));
    }
    QEL_Event others[40];
    ASSERT_EQ(QEL_PeepEvents(others, 40, QEL_GETEVENT, QEL_EVENTMASK(kUserB)), 40);
    for (uint32_t i = 40; i < 120; ++i) {
        QEL_SysWMmsg m{{i, 1000 + i}};
        Push(SystemEvent(&m));
    }
    const auto events = Drain();
    ASSERT_EQ(events.size(), 120u);
    for (uint32_t i = 0; i < 120; ++i) {
        ASSERT_NE(events[i].syswm.msg, nullptr);
        EXPECT_EQ(events[i].syswm.msg->word[0], i);
        EXPECT_EQ(events[i].syswm.msg->word[1], 1000 + i);
    }
}

TEST(StoppedEventQueue, RefusesEveryCall)
{
    ASSERT_EQ(QEL_Init(QEL_INIT_NOSIGNALS), 0);
    QEL_Event e = Make(kUserA);
    EXPECT_EQ(QEL_PushEvent(&e), -1);
    EXPECT_EQ(QEL_PeepEvents(&e, 1, QEL_PEEKEVENT, QEL_ALLEVENTS), -1);
    EXPECT_EQ(QEL_PollEvent(&e), 0);
    EXPECT_EQ(QEL_WaitEvent(&e), 0);

    // Stopping empties it, and posting afterwards is dropped quietly.
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    EXPECT_EQ(QEL_PushEvent(&e), 0);
    QEL_StopEventLoop();
    EXPECT_EQ(QEL_QueueQuitEvent(), 1);
    EXPECT_EQ(QEL_WaitEvent(&e), 0);
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    EXPECT_EQ(QEL_PollEvent(&e), 0);
    QEL_StopEventLoop();
    QEL_Quit();
}

} // namespace

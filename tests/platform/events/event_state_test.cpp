// Event states and the filter: which types the system posts, what any change
// of a state does to the queue, and the poster rule (state, then filter,
// then the push; pushes by the application skip both).
#include <gtest/gtest.h>

#include "event_fixture.h"

namespace {

using namespace qeltest;

using EventStates = EventLoop;

TEST_F(EventStates, EveryTypeButSystemMessagesStartsEnabled)
{
    for (int t = 0; t < 32; ++t)
        EXPECT_EQ(QEL_EventState(static_cast<uint8_t>(t), QEL_QUERY), t == QEL_SYSWMEVENT ? 0 : 1) << t;
    // A new loop restores them.
    QEL_EventState(QEL_KEYDOWN, QEL_IGNORE);
    QEL_EventState(QEL_SYSWMEVENT, QEL_ENABLE);
    // Both states were moved off their defaults, so the restart must turn one on and the other off
    // again.
    QEL_StopEventLoop();
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    EXPECT_EQ(QEL_EventState(QEL_KEYDOWN, QEL_QUERY), 1);
    EXPECT_EQ(QEL_EventState(QEL_SYSWMEVENT, QEL_QUERY), 0);
}

TEST_F(EventStates, AnyChangeOfAStateEmptiesTheWholeQueue)
{
    Push(Make(QEL_MOUSEMOTION));
    Push(Make(QEL_QUIT));
    EXPECT_EQ(QEL_EventState(QEL_KEYDOWN, QEL_QUERY), 1);
    EXPECT_EQ(Queued(), 2);
    // The return value is the state before the call, 1 here and 0 when the same call is repeated
    // below.
    EXPECT_EQ(QEL_EventState(QEL_KEYDOWN, QEL_IGNORE), 1);
    EXPECT_EQ(Queued(), 0);
    // Setting the state it already has empties the queue too.
    Push(Make(QEL_QUIT));
    EXPECT_EQ(QEL_EventState(QEL_KEYDOWN, QEL_IGNORE), 0);
    EXPECT_EQ(Queued(), 0);
}

TEST_F(EventStates, AllTypesAtOnce)
{
    Push(Make(QEL_QUIT));
    // The answer is 1 although system messages are still off, so it does not mean that every type
    // is enabled.
    EXPECT_EQ(QEL_EventState(QEL_ALLEVENTTYPES, QEL_QUERY), 1);
    EXPECT_EQ(QEL_EventState(QEL_ALLEVENTTYPES, 7), 1); // not a state: nothing changes
    EXPECT_EQ(Queued(), 1);

    EXPECT_EQ(QEL_EventState(QEL_ALLEVENTTYPES, QEL_IGNORE), 1);
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(QEL_EventState(QEL_ALLEVENTTYPES, QEL_QUERY), 0);
    EXPECT_EQ(QEL_QueueQuitEvent(), 0);

    EXPECT_EQ(QEL_EventState(QEL_ALLEVENTTYPES, QEL_ENABLE), 0);
    for (int t = 0; t < 32; ++t)
        EXPECT_EQ(QEL_EventState(static_cast<uint8_t>(t), QEL_QUERY), 1) << t;
}

TEST_F(EventStates, TypesBeyondTheTableChangeAndReportNothing)
{
    Push(Make(QEL_QUIT));
    // Were 100 taken modulo 32, as queue masks do, QEL_IGNORE would act on type 4, return its old
    // state 1 and empty the queue.
    for (int type : {32, 100, 254}) {
        EXPECT_EQ(QEL_EventState(static_cast<uint8_t>(type), QEL_IGNORE), 0) << type;
        EXPECT_EQ(QEL_EventState(static_cast<uint8_t>(type), QEL_ENABLE), 0) << type;
    }
    EXPECT_EQ(Queued(), 1);
    for (int t = 0; t < 32; ++t)
        EXPECT_EQ(QEL_EventState(static_cast<uint8_t>(t), QEL_QUERY), t == QEL_SYSWMEVENT ? 0 : 1) << t;
}

TEST_F(EventStates, IgnoredTypesAreNotPostedButStillPushed)
{
    QEL_EventState(QEL_QUIT, QEL_IGNORE);
    EXPECT_EQ(QEL_QueueQuitEvent(), 0);
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(Push(Make(QEL_QUIT)), 0);
    EXPECT_EQ(Queued(), 1);

    // System messages are posted once enabled.
    QEL_SysWMmsg msg{{1, 2}};
    EXPECT_EQ(QEL_QueueSystemEvent(&msg), 0);
    // This change also empties the queue. The quit event pushed above is gone, so the poll below
    // gets the system message.
    QEL_EventState(QEL_SYSWMEVENT, QEL_ENABLE);
    EXPECT_EQ(QEL_QueueSystemEvent(&msg), 1);
    QEL_Event got;
    ASSERT_EQ(QEL_PollEvent(&got), 1);
    EXPECT_EQ(got.syswm.msg->word[1], 2u);
}

// Tells a push that skipped the filter from one that the filter let through, which look the same
// in the queue.
std::atomic<int> filter_calls{0};

// Returns 0 to drop an event and 1 to keep it.
int NoMotion(const QEL_Event *e)
{
    ++filter_calls;
    return e->type != QEL_MOUSEMOTION;
}

TEST_F(EventStates, TheFilterDropsPostedEventsOnly)
{
    QEL_SetMouseRange(100, 100);
    Push(Make(QEL_QUIT));
    QEL_SetEventFilter(NoMotion);
    EXPECT_EQ(QEL_GetEventFilter(), &NoMotion);
    EXPECT_EQ(Queued(), 0); // setting a filter empties the queue

    filter_calls = 0;
    EXPECT_EQ(QEL_QueueMotionEvent(0, 0, 10, 10), 0);
    EXPECT_EQ(QEL_QueueQuitEvent(), 1);
    // One call for the dropped motion and one for the quit; the push below must leave the count at
    // 2.
    EXPECT_EQ(filter_calls, 2);
    EXPECT_EQ(Push(Make(QEL_MOUSEMOTION)), 0);
    EXPECT_EQ(filter_calls, 2);
    const auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, QEL_QUIT);
    EXPECT_EQ(events[1].type, QEL_MOUSEMOTION);

    QEL_SetEventFilter(nullptr);
    // A new position, so the result does not depend on whether the dropped motion had already
    // moved the pointer.
    EXPECT_EQ(QEL_QueueMotionEvent(0, 0, 20, 20), 1);
}

TEST_F(EventStates, PostersReportOneEvenWhenTheQueueIsFull)
{
    for (int i = 0; i < 127; ++i)
        Push(Make(24));
    EXPECT_EQ(Push(Make(QEL_QUIT)), -1);
    // A poster's 1 means that state and filter let the event pass, not that it was queued.
    EXPECT_EQ(QEL_QueueQuitEvent(), 1);
    EXPECT_EQ(Queued(), 127);
}

} // namespace

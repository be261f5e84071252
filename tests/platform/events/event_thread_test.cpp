// The event thread: it pumps the driver (the application's pump then does
// nothing), can be held between passes, runs the timers while video runs,
// hands them back when it ends, and lets a waiting application see what
// another thread pushed.
#include <gtest/gtest.h>

#include <string>

#include "event_fixture.h"
#include "os2/runtime.h"
#include "support/eventually.h"

namespace {

using namespace qeltest;

// The loop of video with a test device installed before it starts, as video
// start-up does; the device outlives the loop.
class EventThread : public ::testing::Test {
protected:
    FakeVideo video;
    void SetUp() override
    {
        ASSERT_EQ(QEL_Init(QEL_INIT_NOSIGNALS), 0);
        ASSERT_EQ(QEL_StartEventLoop(QEL_INIT_EVENTTHREAD), 0);
    }
    void TearDown() override
    {
        QEL_StopEventLoop();
        QEL_Quit();
    }
};

std::atomic<uint32_t> pumping_thread{0};
std::atomic<int> foreign_pumps{0};

TEST_F(EventThread, PumpsTheDriverOnItsOwnThread)
{
    EXPECT_EQ(FakeVideo::keymaps, 1);
    const uint32_t id = QEL_EventThreadID();
    ASSERT_NE(id, 0u);
    ASSERT_NE(id, QEL_ThreadID());
    pumping_thread = id;
    foreign_pumps = 0;
    FakeVideo::on_pump = [] {
        if (QEL_ThreadID() != pumping_thread)
            ++foreign_pumps;
    };
    const int before = FakeVideo::pumps;
    for (int i = 0; i < 50; ++i)
        QEL_PumpEvents();
    EXPECT_TRUE(Eventually([&] { return FakeVideo::pumps > before + 3; }));
    EXPECT_EQ(foreign_pumps, 0);

    QEL_StopEventLoop();
    EXPECT_EQ(QEL_EventThreadID(), 0u);
    EXPECT_FALSE(os2emu_ThreadAlive(id));
    // Without the thread, the application's pump does the work.
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    EXPECT_EQ(QEL_EventThreadID(), 0u);
    const int unthreaded = FakeVideo::pumps;
    QEL_PumpEvents();
    EXPECT_EQ(FakeVideo::pumps, unthreaded + 1);
}

std::atomic<bool> held{false};
std::atomic<int> passes_while_held{0};

TEST_F(EventThread, LockingKeepsItBetweenPasses)
{
    passes_while_held = 0;
    FakeVideo::on_pump = [] {
        if (held)
            ++passes_while_held;
    };
    QEL_LockEventThread();
    held = true;
    // With the clock frozen the thread moves only when the test moves time.
    os2emu_ClockSetSpeed(0.0);
    // Wake the thread a few times; each time it must stop at the lock.
    for (int i = 0; i < 5; ++i)
        os2emu_ClockAdvanceMs(2);
    // Not asleep on the clock any more: it is waiting for the lock.
    EXPECT_TRUE(Eventually([] { return os2emu_ClockPending() == 0; }));
    held = false;
    QEL_UnlockEventThread();
    const int before = FakeVideo::pumps;
    os2emu_ClockSetSpeed(1.0);
    EXPECT_TRUE(Eventually([&] { return FakeVideo::pumps > before; }));
    EXPECT_EQ(passes_while_held, 0);
}

TEST_F(EventThread, LockingOnTheEventThreadItselfDoesNothing)
{
    static std::atomic<int> locked_passes{0};
    locked_passes = 0;
    FakeVideo::on_pump = [] {
        QEL_LockEventThread();
        QEL_UnlockEventThread();
        ++locked_passes;
    };
    EXPECT_TRUE(Eventually([] { return locked_passes > 2; }));
}

std::atomic<uint32_t> timer_thread{0};
std::atomic<int> timer_runs{0};

uint32_t RecordTimer(uint32_t interval)
{
    timer_thread = QEL_ThreadID();
    ++timer_runs;
    return interval;
}

uint32_t RecordNewTimer(uint32_t interval, void *)
{
    return RecordTimer(interval);
}

TEST_F(EventThread, RunsTheTimersWhileOnlyVideoRuns)
{
    timer_runs = 0;
    ASSERT_EQ(QEL_SetTimer(10, RecordTimer), 0);
    EXPECT_TRUE(Eventually([] { return timer_runs > 1; }));
    EXPECT_EQ(timer_thread, QEL_EventThreadID());
    // When the thread ends, nothing runs timers any more.
    QEL_StopEventLoop();
    EXPECT_EQ(QEL_SetTimer(10, RecordTimer), -1);
    EXPECT_EQ(std::string(QEL_GetError()), "Internal logic error: OS/2 uses threaded timer");
    ASSERT_EQ(QEL_StartEventLoop(QEL_INIT_EVENTTHREAD), 0);
}

TEST_F(EventThread, HandsTheTimersToATimerThreadWhenItEnds)
{
    // The timer subsystem starts while the event thread runs the timers.
    ASSERT_EQ(QEL_InitSubSystem(QEL_INIT_TIMER), 0);
    timer_runs = 0;
    ASSERT_NE(QEL_AddTimer(10, RecordNewTimer, nullptr), nullptr);
    EXPECT_TRUE(Eventually([] { return timer_runs > 1; }));
    EXPECT_EQ(timer_thread, QEL_EventThreadID());

    const uint32_t event_thread = QEL_EventThreadID();
    QEL_StopEventLoop();
    timer_runs = 0;
    EXPECT_TRUE(Eventually([] { return timer_runs > 1; }));
    EXPECT_NE(timer_thread, event_thread);
    QEL_QuitSubSystem(QEL_INIT_TIMER);
    ASSERT_EQ(QEL_StartEventLoop(QEL_INIT_EVENTTHREAD), 0);
}

TEST(EventThreadAfterTimers, BothThreadsWalkTheTimers)
{
    ASSERT_EQ(QEL_Init(QEL_INIT_NOSIGNALS | QEL_INIT_TIMER), 0);
    QEL_ClearError();
    ASSERT_EQ(QEL_StartEventLoop(QEL_INIT_EVENTTHREAD), 0);
    // The event thread could not take the timers over; start-up still works.
    EXPECT_EQ(std::string(QEL_GetError()), "Timer already initialized");
    timer_runs = 0;
    ASSERT_NE(QEL_AddTimer(10, RecordNewTimer, nullptr), nullptr);
    EXPECT_TRUE(Eventually([] { return timer_runs > 2; }));
    QEL_StopEventLoop();
    // The timer thread goes on alone.
    timer_runs = 0;
    EXPECT_TRUE(Eventually([] { return timer_runs > 1; }));
    EXPECT_NE(timer_thread, 0u);
    QEL_Quit();
}

int PushQuit(void *)
{
    QEL_Event e{};
    e.type = QEL_QUIT;
    return QEL_PushEvent(&e);
}

TEST_F(EventThread, WaitingSeesAnEventPushedByAnotherThread)
{
    QEL_Thread *pusher = QEL_CreateThread(PushQuit, nullptr, _beginthread, _endthread);
    ASSERT_NE(pusher, nullptr);
    QEL_Event e{};
    ASSERT_EQ(QEL_WaitEvent(&e), 1);
    EXPECT_EQ(e.type, QEL_QUIT);
    int status = -1;
    QEL_WaitThread(pusher, &status);
    EXPECT_EQ(status, 0);
}

} // namespace

std::atomic<bool> keep_posting{false};
std::atomic<int> posts{0};

int PostInALoop(void *)
{
    while (keep_posting) {
        QEL_QueueQuitEvent();
        QEL_QueueMotionEvent(0, 1, 1, 1);
        ++posts;
    }
    return 0;
}

// A window thread may still post while video stops and starts again: its
// posts go into a running queue or are dropped, never into a queue whose
// mutex is gone.
TEST(EventLoopRestarts, PostsFromAnotherThreadMeetALiveQueueOrNone)
{
    ASSERT_EQ(QEL_Init(QEL_INIT_NOSIGNALS), 0);
    ASSERT_EQ(QEL_StartEventLoop(QEL_INIT_EVENTTHREAD), 0);
    QEL_SetMouseRange(100, 100);
    keep_posting = true;
    posts = 0;
    QEL_Thread *poster = QEL_CreateThread(PostInALoop, nullptr, _beginthread, _endthread);
    ASSERT_NE(poster, nullptr);
    for (int round = 0; round < 100; ++round) {
        const int before = posts;
        ASSERT_TRUE(Eventually([&] { return posts > before; }));
        QEL_StopEventLoop();
        ASSERT_EQ(QEL_StartEventLoop(round % 2 ? QEL_INIT_EVENTTHREAD : 0), 0);
        QEL_SetMouseRange(100, 100);
        Drain();
    }
    keep_posting = false;
    QEL_WaitThread(poster, nullptr);
    QEL_StopEventLoop();
    QEL_Quit();
}

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "os2/os2.h"
#include "os2emu/control.h"
#include "platform/timer/timer_state.h"
#include "platform/timer/timers.h"
#include "qel.h"
#include "support/eventually.h"

namespace {

// The test plays the event thread: timers run on its walks only, and the
// clock moves by hand, so every walk sees exactly the time the test chose.
class EventWalks : public ::testing::Test {
protected:
    void SetUp() override
    {
        os2emu_ClockSetSpeed(0.0);
        ASSERT_EQ(QEL_SetTimerMode(2), 0);
        ASSERT_EQ(QEL_Init(QEL_INIT_TIMER | QEL_INIT_NOSIGNALS), 0);
    }
    void TearDown() override
    {
        QEL_Quit();
        QEL_SetTimerMode(0);
        os2emu_ClockSetSpeed(1.0);
    }
    void WalkAt(uint32_t ms_later)
    {
        os2emu_ClockAdvanceMs(ms_later);
        QEL_RunDueTimers();
    }
};

struct Calls {
    int n = 0;
    uint32_t last_interval = 0;
    uint32_t answer = 0; // what the callback returns; 0 means "keep the interval"
};

uint32_t Count(uint32_t interval, void *p)
{
    auto *c = static_cast<Calls *>(p);
    ++c->n;
    c->last_interval = interval;
    return c->answer ? c->answer : interval;
}

TEST_F(EventWalks, IntervalsAreTakenToMultiplesOfTen)
{
    Calls c;
    QEL_TimerID id = QEL_AddTimer(25, Count, &c);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->interval, 30u);
    c.answer = 15;
    WalkAt(30);
    EXPECT_EQ(c.n, 1);
    EXPECT_EQ(c.last_interval, 30u);
    EXPECT_EQ(id->interval, 20u);
    c.answer = 0;
    WalkAt(20);
    EXPECT_EQ(c.last_interval, 20u);
    EXPECT_EQ(QEL_RemoveTimer(id), 1);
    EXPECT_EQ(QEL_RemoveTimer(id), 0);
}

TEST_F(EventWalks, CallbackReturningZeroEndsItsTimer)
{
    QEL_TimerID id = QEL_AddTimer(
        10, [](uint32_t, void *p) -> uint32_t { return ++*static_cast<int *>(p), 0; }, new int(0));
    ASSERT_NE(id, nullptr);
    void *param = id->param;
    WalkAt(10);
    WalkAt(10);
    EXPECT_EQ(*static_cast<int *>(param), 1);
    EXPECT_EQ(QEL_RemoveTimer(id), 0);
    EXPECT_FALSE(QEL_TimersActive());
    delete static_cast<int *>(param);
}

// Ticks come from a 1.19 MHz count, so a walk "at 90 ms" may see 89 or 91;
// the steps below keep clear of the edges by a millisecond or two.
TEST_F(EventWalks, TimerIsDueTenMillisecondsEarlyAndKeepsItsPhase)
{
    Calls c;
    QEL_TimerID id = QEL_AddTimer(100, Count, &c);
    const uint32_t added = id->last;
    WalkAt(89);
    EXPECT_EQ(c.n, 0); // not more than 100 - 10 yet
    WalkAt(6);
    EXPECT_EQ(c.n, 1); // at 95
    EXPECT_EQ(id->last, added + 100); // the next due point counts from 100, not 95
    WalkAt(89);        // 184: 84 after the due point
    EXPECT_EQ(c.n, 1);
    WalkAt(9); // 193
    EXPECT_EQ(c.n, 2);
    EXPECT_EQ(id->last, added + 200);
    WalkAt(120); // 313: late by more than the interval, so it starts anew
    EXPECT_EQ(c.n, 3);
    EXPECT_EQ(id->last, QEL_GetTicks());
}

struct Adder {
    int n = 0;
    QEL_TimerID added = nullptr;
    uint32_t answer = 10;
};

uint32_t AddAnother(uint32_t, void *p)
{
    auto *a = static_cast<Adder *>(p);
    ++a->n;
    if (!a->added)
        a->added = QEL_AddTimer(1000, [](uint32_t i, void *) { return i; }, nullptr);
    return a->answer;
}

TEST_F(EventWalks, CallbackThatAddsATimerEndsTheWalk)
{
    Calls older;
    QEL_AddTimer(10, Count, &older);
    Adder newer; // newest first: its callback runs first
    QEL_AddTimer(10, AddAnother, &newer);
    WalkAt(10);
    EXPECT_EQ(newer.n, 1);
    EXPECT_EQ(older.n, 0); // left for the next walk
    ASSERT_NE(newer.added, nullptr);
    QEL_RunDueTimers();
    EXPECT_EQ(older.n, 1);
    EXPECT_EQ(newer.n, 1);
}

TEST_F(EventWalks, ResultOfACallbackCountsEvenWhenTheListChanged)
{
    Adder a;
    a.answer = 0; // adds a timer, then asks to end its own
    QEL_TimerID id = QEL_AddTimer(10, AddAnother, &a);
    WalkAt(10);
    EXPECT_EQ(a.n, 1);
    EXPECT_EQ(QEL_RemoveTimer(id), 0); // gone, although the walk ended early
    WalkAt(10);
    EXPECT_EQ(a.n, 1);
    EXPECT_EQ(QEL_RemoveTimer(a.added), 1);
}

TEST_F(EventWalks, CallbackMayRemoveItsOwnTimer)
{
    struct Self {
        QEL_TimerID id = nullptr;
        int n = 0;
        int removed = -1;
    } self;
    self.id = QEL_AddTimer(
        10,
        [](uint32_t i, void *p) {
            auto *s = static_cast<Self *>(p);
            ++s->n;
            s->removed = QEL_RemoveTimer(s->id);
            return i; // asks to go on, but the timer no longer exists
        },
        &self);
    WalkAt(10);
    WalkAt(10);
    EXPECT_EQ(self.n, 1);
    EXPECT_EQ(self.removed, 1);
    EXPECT_FALSE(QEL_TimersActive());
}

uint32_t old_style_calls = 0;
uint32_t OldStyle(uint32_t interval)
{
    ++old_style_calls;
    return interval;
}

TEST_F(EventWalks, SetTimerReplacesEveryTimer)
{
    old_style_calls = 0;
    Calls c;
    QEL_AddTimer(10, Count, &c);
    QEL_AddTimer(20, Count, &c);
    ASSERT_EQ(QEL_SetTimer(50, OldStyle), 0);
    EXPECT_EQ(qel::Timers().count.load(), 1);
    WalkAt(50);
    EXPECT_EQ(old_style_calls, 1u);
    EXPECT_EQ(c.n, 0);
    ASSERT_EQ(QEL_SetTimer(0, nullptr), 0);
    EXPECT_FALSE(QEL_TimersActive());
}

TEST(TimerMode, CannotChangeWhileTheSubsystemRuns)
{
    ASSERT_EQ(QEL_Init(QEL_INIT_TIMER), 0);
    EXPECT_EQ(QEL_SetTimerMode(2), -1);
    EXPECT_STREQ(QEL_GetError(), "Timer already initialized");
    EXPECT_EQ(qel::Timers().mode.load(), 1);
    QEL_SetTimerMode(0); // the event thread's end: still the timer thread's timers
    EXPECT_EQ(qel::Timers().mode.load(), 1);
    QEL_Quit();
    EXPECT_EQ(qel::Timers().mode.load(), 0);
}

TEST(TimerErrors, AddAndSetNeedTheSubsystemOrVideo)
{
    Calls c;
    EXPECT_EQ(QEL_AddTimer(10, Count, &c), nullptr);
    EXPECT_STREQ(QEL_GetError(), "You must call QEL_Init(QEL_INIT_TIMER) first");
    EXPECT_EQ(QEL_SetTimer(100, OldStyle), -1);
    EXPECT_STREQ(QEL_GetError(), "Internal logic error: OS/2 uses threaded timer");
    EXPECT_EQ(QEL_SetTimer(0, nullptr), 0);
    EXPECT_EQ(QEL_RemoveTimer(nullptr), 0);
}

TEST(TimerThread, RunsTimersAtTheTimeCriticalClass)
{
    os2emu_ClockSetSpeed(10.0); // a second of timers in a tenth of one
    ASSERT_EQ(QEL_Init(QEL_INIT_TIMER), 0);
    struct Seen {
        std::atomic<int> n{0};
        std::atomic<uint32_t> priority{0};
        std::atomic<uint32_t> must_complete{99};
        std::atomic<uint32_t> tid{0};
    } seen;
    QEL_TimerID id = QEL_AddTimer(
        20,
        [](uint32_t i, void *p) {
            auto *s = static_cast<Seen *>(p);
            PTIB tib = nullptr;
            DosGetInfoBlocks(&tib, nullptr);
            s->priority = tib->tib_ptib2->tib2_ulpri;
            s->must_complete = tib->tib_ptib2->tib2_usMCCount;
            s->tid = QEL_ThreadID();
            ++s->n;
            return i;
        },
        &seen);
    ASSERT_NE(id, nullptr);
    ASSERT_TRUE(qeltest::Eventually([&] { return seen.n.load() >= 5; }));
    EXPECT_EQ(seen.priority.load(), 0x300u);
    EXPECT_EQ(seen.must_complete.load(), 0u);
    EXPECT_NE(seen.tid.load(), QEL_ThreadID());
    QEL_Quit();
    EXPECT_EQ(QEL_RemoveTimer(id), 0); // stopping removed it
    os2emu_ClockSetSpeed(1.0);
}

TEST(TimerHandover, TimersKeepRunningWhenTheEventThreadEnds)
{
    // Video first (the event thread walks the timers), then the timer subsystem.
    ASSERT_EQ(QEL_SetTimerMode(2), 0);
    ASSERT_EQ(QEL_Init(QEL_INIT_TIMER), 0);
    EXPECT_EQ(qel::Timers().thread, nullptr);
    std::atomic<int> n{0};
    ASSERT_NE(QEL_AddTimer(10, [](uint32_t i, void *p) { return ++*static_cast<std::atomic<int> *>(p), i; }, &n),
              nullptr);
    // Video stops: the timers get their own thread.
    EXPECT_EQ(QEL_SetTimerMode(0), 0);
    EXPECT_EQ(qel::Timers().mode.load(), 1);
    EXPECT_TRUE(qeltest::Eventually([&] { return n.load() >= 3; }));
    QEL_Quit();
}

TEST(TimerVideoOnly, TimerSetWhileOnlyTheEventThreadRunsIsLockedAndRuns)
{
    ASSERT_EQ(QEL_Init(0), 0);         // the tick base, as video start-up would
    ASSERT_EQ(QEL_SetTimerMode(2), 0); // video without the timer subsystem
    QEL_ClearError();
    old_style_calls = 0;
    ASSERT_EQ(QEL_SetTimer(10, OldStyle), 0);
    EXPECT_STREQ(QEL_GetError(), ""); // no "Passed a NULL mutex": the list is locked
    ASSERT_TRUE(qeltest::Eventually([&] {
        QEL_RunDueTimers();
        return old_style_calls > 0;
    }));
    // Starting and stopping the timer subsystem meanwhile leaves the event
    // thread's timers working.
    ASSERT_EQ(QEL_Init(QEL_INIT_TIMER), 0);
    QEL_QuitSubSystem(QEL_INIT_TIMER);
    EXPECT_EQ(QEL_SetTimer(10, OldStyle), 0);
    EXPECT_EQ(QEL_SetTimer(0, nullptr), 0);
    QEL_SetTimerMode(0);
    EXPECT_EQ(QEL_SetTimer(10, OldStyle), -1);
}

// Two walkers at once (the timer thread and an event thread) over timers
// whose callbacks add and remove timers: neither may use a node the other
// freed.  The sanitizer build turns any such use into a failure.
TEST(TimerWalks, TwoWalkersAndChangingTimersStaySound)
{
    os2emu_ClockSetSpeed(20.0);
    ASSERT_EQ(QEL_Init(QEL_INIT_TIMER), 0);
    struct Churn {
        std::atomic<int> calls{0};
        std::atomic<bool> stop{false};
    } churn;
    // Each timer lives a few calls, adds short-lived ones now and then and
    // hands over to a successor when it ends, so the churn goes on.
    static QEL_NewTimerCallback cb = [](uint32_t, void *p) -> uint32_t {
        auto *c = static_cast<Churn *>(p);
        const int n = ++c->calls;
        if (n % 3 == 0)
            QEL_AddTimer(10 + (n % 5) * 10, [](uint32_t, void *) -> uint32_t { return 0; }, nullptr);
        if (n % 4 == 0) {
            QEL_AddTimer(10, cb, c);
            return 0;
        }
        return 10;
    };
    for (int i = 0; i < 8; ++i)
        QEL_AddTimer(10, cb, &churn);
    std::thread event_thread([&] {
        while (!churn.stop) {
            QEL_RunDueTimers();
            DosSleep(1);
        }
    });
    EXPECT_TRUE(qeltest::Eventually([&] { return churn.calls.load() >= 3000; }));
    churn.stop = true;
    event_thread.join();
    QEL_Quit();
    EXPECT_FALSE(QEL_TimersActive());
    os2emu_ClockSetSpeed(1.0);
}

} // namespace

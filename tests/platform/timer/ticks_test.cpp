/*
 * Checks the tick count and QEL_Delay against an emulated clock. The clock stands still in most
 * tests and moves only when a test advances it, so limits can be checked to the millisecond.
 * Delays run on a library thread, which records its state afterwards for the main thread to
 * inspect.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "os2/os2.h"
#include "os2emu/control.h"
#include "qel.h"
#include "support/eventually.h"

namespace {

// The clock's speed outlasts a test, so it is put back to normal for whatever runs next.
class Ticks : public ::testing::Test {
protected:
    void SetUp() override { os2emu_ClockSetSpeed(0.0); }
    void TearDown() override
    {
        os2emu_ClockSetSpeed(1.0);
        QEL_Quit();
    }
};

TEST_F(Ticks, CountMillisecondsFromTheFirstStart)
{
    // Needs a process in which the library has not been started before, since the base survives
    // QEL_Quit, as the end of this test shows.
    EXPECT_EQ(QEL_GetTicks(), 0u); // no tick base yet
    os2emu_ClockAdvanceMs(500);
    ASSERT_EQ(QEL_Init(0), 0);
    // The 500 ms before the start do not count.
    EXPECT_EQ(QEL_GetTicks(), 0u);
    os2emu_ClockAdvanceMs(1234);
    // Within the millisecond that the 1.19 MHz count allows.
    const uint32_t ticks = QEL_GetTicks();
    EXPECT_NEAR(static_cast<double>(ticks), 1234.0, 1.0);
    // A new start keeps the base.
    QEL_Quit();
    ASSERT_EQ(QEL_Init(0), 0);
    EXPECT_EQ(QEL_GetTicks(), ticks);
}

TEST_F(Ticks, KeepCountingPastTwoToThe32TimerCounts)
{
    ASSERT_EQ(QEL_Init(0), 0);
    // 2^32 counts of the 1.19 MHz timer are exactly an hour and a minute.
    os2emu_ClockAdvance(3601ull * 1000000000ull);
    // At about 1.193182 MHz, 3601 s make some 4.297 billion counts, just past 2^32. A 32-bit count
    // would have wrapped and shown little more than a second.
    EXPECT_NEAR(static_cast<double>(QEL_GetTicks()), 3601000.0, 1.0);
    // Another 7200 s take the low 32 bits round twice more between two calls, so the upper half of
    // the count has to be used.
    os2emu_ClockAdvance(7200ull * 1000000000ull);
    EXPECT_NEAR(static_cast<double>(QEL_GetTicks()), 10801000.0, 1.0);
}

// The atomics are read while the thread runs, the plain fields only after it has been waited for.
// The 99 shows whether the must-complete count was really fetched.
struct Sleeper {
    explicit Sleeper(uint32_t m) : ms(m) {}
    uint32_t ms;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> tid{0};
    uint32_t priority_after = 0;
    uint32_t must_complete_after = 99;
    std::string error;
};

int SleepOnce(void *p)
{
    auto *s = static_cast<Sleeper *>(p);
    // Stored before the delay, so that a test can interrupt the thread during it.
    s->tid = QEL_ThreadID();
    QEL_Delay(s->ms);
    PTIB tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    s->priority_after = tib->tib_ptib2->tib2_ulpri;
    s->must_complete_after = tib->tib_ptib2->tib2_usMCCount;
    s->error = QEL_GetError();
    s->done = true;
    return 0;
}

QEL_Thread *Start(int (*fn)(void *), void *data) { return QEL_CreateThread(fn, data, _beginthread, _endthread); }

TEST_F(Ticks, DelayLastsAtLeastItsTime)
{
    ASSERT_EQ(QEL_Init(0), 0);
    Sleeper s(30);
    const uint64_t before = os2emu_ClockNow();
    QEL_Thread *t = Start(SleepOnce, &s);
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    os2emu_ClockAdvanceMs(29);
    EXPECT_FALSE(s.done.load());
    os2emu_ClockAdvanceMs(1);
    QEL_WaitThread(t, nullptr);
    EXPECT_TRUE(s.done.load());
    // The clock counts nanoseconds: 30 ms are 30000000.
    EXPECT_GE(os2emu_ClockNow() - before, 30000000u);
    EXPECT_EQ(s.error, "");
}

TEST_F(Ticks, DelayOfZeroStillWaitsForItsTimer)
{
    // The clock stands still: only the zero-length timer can end it.
    QEL_Delay(0);
    // Getting here is the whole check; a delay that needed time to pass would hang.
    SUCCEED();
}

TEST_F(Ticks, ShortDelayPutsThePriorityBackAndLeavesTheMustCompleteSection)
{
    // The expected value holds the class in its high byte and the level in the low one: 0x11F is
    // class 1, level 31.
    const struct {
        ULONG pclass;
        LONG level;
        ULONG after;
    } cases[] = {
        {PRTYC_REGULAR, 5, 0x205},      // raised for the timer's start, then back
        {PRTYC_TIMECRITICAL, 0, 0x300}, // the timer thread's own priority stays
        {PRTYC_IDLETIME, 31, 0x11F},
    };
    // Nobody advances the clock here, so it has to run by itself for the delays to end.
    os2emu_ClockSetSpeed(1.0);
    for (const auto &c : cases) {
        struct Ctx {
            ULONG pclass;
            LONG level;
            // Sleeper holds atomics and cannot be copied; the temporary given below is built
            // directly in this member.
            Sleeper s;
        } ctx{c.pclass, c.level, Sleeper(10)};
        QEL_Thread *t = Start(
            [](void *p) {
                auto *x = static_cast<Ctx *>(p);
                DosSetPriority(PRTYS_THREAD, x->pclass, x->level, 0);
                return SleepOnce(&x->s);
            },
            &ctx);
        QEL_WaitThread(t, nullptr);
        EXPECT_EQ(ctx.s.priority_after, c.after) << c.pclass << " " << c.level;
        EXPECT_EQ(ctx.s.must_complete_after, 0u);
    }
}

TEST_F(Ticks, InterruptedDelayReturnsWithoutAnError)
{
    // The clock never moves, so only the interruption can end this delay.
    Sleeper s(1000);
    QEL_Thread *t = Start(SleepOnce, &s);
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    ASSERT_TRUE(qeltest::Eventually([&] { return s.tid.load() != 0; }));
    EXPECT_EQ(os2emu_InterruptThread(s.tid), 1);
    QEL_WaitThread(t, nullptr);
    EXPECT_TRUE(s.done.load());
    EXPECT_EQ(s.error, "");
}

} // namespace

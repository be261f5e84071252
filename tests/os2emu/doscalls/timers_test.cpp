/*
 * Checks the time calls: the high-resolution counter, the millisecond count, asynchronous timers,
 * sleeps and system values. Tests built on the ClockTime fixture run on a frozen clock that moves
 * when they advance it, so deadlines can be tested to the millisecond. The plain Clock tests use
 * the running clock where they measure time. Timer posts and sleeps happen on other threads, so
 * those tests synchronise through a semaphore wait or a poll, not by the advance alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os2/os2.h"
#include "support/frozen_clock.h"
#include "support/eventually.h"

namespace {

// Joins the two 32-bit halves. The high half is widened before the shift, as shifting a 32-bit
// value by 32 is undefined.
uint64_t Counts()
{
    QWORD q{};
    EXPECT_EQ(DosTmrQueryTime(&q), NO_ERROR);
    return (static_cast<uint64_t>(q.ulHi) << 32) | q.ulLo;
}

// First and last index are the same, so exactly one value is written and one ULONG is room enough.
ULONG MsCount()
{
    ULONG ms = 0;
    EXPECT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms), NO_ERROR);
    return ms;
}

using ClockTime = FrozenClock;

TEST_F(ClockTime, HighResolutionTimerAndMillisecondsFollowTheClock)
{
    ULONG freq = 0;
    ASSERT_EQ(DosTmrQueryFreq(&freq), NO_ERROR);
    EXPECT_EQ(freq, 1193182u);
    const uint64_t c0 = Counts();
    const ULONG ms0 = MsCount();
    EXPECT_EQ(Counts(), c0); // frozen
    os2emu_ClockAdvanceMs(1000);
    // One second should add one frequency's worth of counts. The tolerance of one count allows for
    // rounding in the conversion from clock time.
    EXPECT_NEAR(static_cast<double>(Counts() - c0), 1193182.0, 1.0);
    EXPECT_EQ(MsCount() - ms0, 1000u);
    // Past 2^32 counts (an hour) the high word carries.
    os2emu_ClockAdvance(3700ull * 1000000000ull);
    // 3700 s at 1193182 counts a second is about 4.41 billion, above the 32-bit limit of about
    // 4.29 billion.
    EXPECT_GT(Counts(), 0xFFFFFFFFull);
    // The earlier 1000 ms and these 3700000 ms add up. Unsigned subtraction keeps the difference
    // right even if the count wraps.
    EXPECT_EQ(MsCount() - ms0, 3701000u);
}

TEST_F(ClockTime, AsyncTimerPostsAtItsDeadline)
{
    HEV h = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &h, DC_SEM_SHARED, FALSE), NO_ERROR);
    HTIMER timer = 0;
    ASSERT_EQ(DosAsyncTimer(30, h, &timer), NO_ERROR);
    EXPECT_EQ(os2emu_ClockPending(), 1u);
    // One millisecond short of the deadline, so the semaphore must still be unposted.
    os2emu_ClockAdvanceMs(29);
    EXPECT_EQ(DosWaitEventSem(h, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    os2emu_ClockAdvanceMs(1);
    // The post comes from the stand-in's timer thread; the wait has no time-out
    // of its own on a frozen clock.
    EXPECT_EQ(DosWaitEventSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosStopTimer(timer), ERROR_INVALID_HANDLE); // it has run
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}

TEST_F(ClockTime, StoppedTimerNeverPosts)
{
    HEV h = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &h, DC_SEM_SHARED, FALSE), NO_ERROR);
    HTIMER timer = 0;
    ASSERT_EQ(DosAsyncTimer(10, h, &timer), NO_ERROR);
    EXPECT_EQ(DosStopTimer(timer), NO_ERROR);
    // Goes well past the 10 ms deadline, so a timer that had survived the stop would have come
    // due.
    os2emu_ClockAdvanceMs(100);
    EXPECT_EQ(os2emu_ClockPending(), 0u);
    EXPECT_EQ(DosWaitEventSem(h, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}

TEST(Clock, AsyncTimerWantsASharedEventSemaphore)
{
    HEV priv = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &priv, 0, FALSE), NO_ERROR);
    HTIMER timer = 0;
    EXPECT_EQ(DosAsyncTimer(10, priv, &timer), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosAsyncTimer(10, 0, &timer), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseEventSem(priv), NO_ERROR);
}

TEST(Clock, AsyncTimerOnTheRealClockPosts)
{
    HEV h = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &h, DC_SEM_SHARED, FALSE), NO_ERROR);
    HTIMER timer = 0;
    const ULONG before = MsCount();
    ASSERT_EQ(DosAsyncTimer(5, h, &timer), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_GE(MsCount() - before, 5u);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}

TEST(Clock, SpeedFactorShortensSleepsInRealTime)
{
    // The speed outlives the test, so it is set back to 1.0 at the end.
    os2emu_ClockSetSpeed(1000.0);
    EXPECT_EQ(os2emu_ClockSpeed(), 1000.0);
    const auto real0 = std::chrono::steady_clock::now();
    const ULONG ms0 = MsCount();
    EXPECT_EQ(DosSleep(20000), NO_ERROR);
    const auto real_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - real0).count();
    EXPECT_GE(MsCount() - ms0, 20000u);
    EXPECT_LT(real_ms, qeltest::kGenerousMs); // 20 s of clock in about 20 ms
    os2emu_ClockSetSpeed(-1.0);               // refused
    EXPECT_EQ(os2emu_ClockSpeed(), 1000.0);
    os2emu_ClockSetSpeed(1.0);
}

TEST(Clock, SystemValuesAreBoundsChecked)
{
    ULONG v[3] = {};
    // The array holds exactly the three values of this range. The range below runs on to the
    // millisecond count and no longer fits.
    EXPECT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, v, sizeof v), NO_ERROR);
    EXPECT_EQ(v[0], 20u);
    EXPECT_EQ(v[1], 45u);
    EXPECT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_MS_COUNT, v, sizeof v), ERROR_BUFFER_OVERFLOW);
    // Three bad ranges: an index below the first, a start after the end, and an index past the
    // last.
    EXPECT_EQ(DosQuerySysInfo(0, 1, v, sizeof v), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(3, 2, v, sizeof v), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(QSV_MAX + 1, QSV_MAX + 1, v, sizeof v), ERROR_INVALID_PARAMETER);
}

TEST_F(ClockTime, InterruptedSleepSaysSo)
{
    std::atomic<TID> tid{0};
    // Starts at a value that is no expected result, so a sleep that never stored its code would
    // show.
    std::atomic<APIRET> rc{~0u};
    std::thread sleeper([&] {
        tid = os2emu_CurrentThread();
        rc = DosSleep(1000);
    });
    // The clock is frozen, so the sleep can't end by itself. The interrupt must wait until the
    // sleep is pending, or there would be nothing to interrupt.
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    ASSERT_TRUE(qeltest::Eventually([&] { return tid.load() != 0; }));
    EXPECT_EQ(os2emu_InterruptThread(tid), 1);
    sleeper.join();
    EXPECT_EQ(rc.load(), ERROR_INTERRUPT);
}

} // namespace

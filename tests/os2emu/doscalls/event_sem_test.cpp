/*
 * Checks how event semaphores are posted, reset and waited on. One test walks the return codes on
 * a single thread, while the others park threads in DosWaitEventSem and end the wait by a post, by
 * the clock or by an interrupt. The timed tests run on a clock that they move by hand, so they
 * first wait until the expected number of timers is pending and only then post or advance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os2/os2.h"
#include "support/frozen_clock.h"
#include "support/eventually.h"

namespace {

HEV NewEvent(BOOL32 posted = FALSE, ULONG attr = 0)
{
    HEV h = 0;
    EXPECT_EQ(DosCreateEventSem(nullptr, &h, attr, posted), NO_ERROR);
    return h;
}

TEST(EventSem, ReturnCodesOfPostResetAndWait)
{
    HEV h = NewEvent();
    ULONG count = 99;
    EXPECT_EQ(DosResetEventSem(h, &count), ERROR_ALREADY_RESET);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosWaitEventSem(h, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosPostEventSem(h), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(h), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosQueryEventSem(h, &count), NO_ERROR);
    // The second post counts although it was answered with ERROR_ALREADY_POSTED. The query leaves
    // the count alone, so the reset below still hands out 2.
    EXPECT_EQ(count, 2u);
    // A posted semaphore lets every wait through until it is reset.
    EXPECT_EQ(DosWaitEventSem(h, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosResetEventSem(h, &count), NO_ERROR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(h), ERROR_INVALID_HANDLE);

    HEV posted = NewEvent(TRUE);
    EXPECT_EQ(DosWaitEventSem(posted, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(posted), NO_ERROR);
}

using EventSemTime = FrozenClock;

TEST_F(EventSemTime, PostWakesEveryCurrentWaiterEvenWhenResetAtOnce)
{
    HEV h = NewEvent();
    constexpr int kWaiters = 3;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            // The clock stands still, so this wait ends only by the post.
            if (DosWaitEventSem(h, 1000) == NO_ERROR)
                ++woken;
        });
    }
    // Each waiter's time-out is a pending timer: all of them are asleep.
    ASSERT_TRUE(os2emu_ClockWaitPending(kWaiters, qeltest::kGenerousMs));
    EXPECT_EQ(DosPostEventSem(h), NO_ERROR);
    ULONG count = 0;
    // The reset may come before a woken thread has run again. A waiter that looked at the state
    // afresh would go back to sleep, and with the clock standing still the joins below would hang.
    EXPECT_EQ(DosResetEventSem(h, &count), NO_ERROR);
    EXPECT_EQ(count, 1u);
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), kWaiters);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}


TEST_F(EventSemTime, WaitTimesOutAtItsDeadlineAndNotBefore)
{
    HEV h = NewEvent();
    std::atomic<APIRET> rc{~0u};
    std::thread waiter([&] { rc = DosWaitEventSem(h, 100); });
    // The timer must exist before the clock moves: a wait begun after the advances would count its
    // 100 ms from there, and the join would never return. Until the wait ends, rc keeps the marker
    // ~0u.
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    os2emu_ClockAdvanceMs(99);
    EXPECT_EQ(rc.load(), ~0u);
    os2emu_ClockAdvanceMs(1);
    waiter.join();
    EXPECT_EQ(rc.load(), ERROR_TIMEOUT);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}

TEST_F(EventSemTime, PostBeforeTheDeadlineEndsTheWaitAndItsTimer)
{
    HEV h = NewEvent();
    std::atomic<APIRET> rc{~0u};
    std::thread waiter([&] { rc = DosWaitEventSem(h, 100); });
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    EXPECT_EQ(DosPostEventSem(h), NO_ERROR);
    waiter.join();
    EXPECT_EQ(rc.load(), NO_ERROR);
    // The post must also take the 100 ms timer away, not leave it to run out later.
    EXPECT_EQ(os2emu_ClockPending(), 0u);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
}

// The wait has no time-out, so this test needs no frozen clock; the interrupt alone ends it.
TEST(EventSem, InterruptedWaitReportsIt)
{
    HEV h = NewEvent();
    std::atomic<TID> tid{0};
    std::atomic<APIRET> rc{~0u};
    std::thread waiter([&] {
        tid = os2emu_CurrentThread();
        rc = DosWaitEventSem(h, SEM_INDEFINITE_WAIT);
    });
    ASSERT_TRUE(qeltest::Eventually([&] { return tid.load() != 0; }));
    ASSERT_TRUE(qeltest::Eventually([&] { return DosCloseEventSem(h) == ERROR_SEM_BUSY; }));
    EXPECT_EQ(os2emu_InterruptThread(tid), 1);
    waiter.join();
    EXPECT_EQ(rc.load(), ERROR_INTERRUPT);
    EXPECT_EQ(DosCloseEventSem(h), NO_ERROR);
    EXPECT_EQ(os2emu_InterruptThread(tid), 0); // it has ended
}

} // namespace

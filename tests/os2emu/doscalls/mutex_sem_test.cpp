/*
 * Checks mutex semaphores: nested requests, ownership, time-outs, owners that end while holding,
 * and stale handles. Ownership belongs to a thread, so most tests start a second thread to contend
 * for the semaphore or to end while holding it. Results come back through atomics, where ~0u in a
 * return code means that the call has not returned yet. One test uses the hand-driven clock to hit
 * a time-out exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os2/os2.h"
#include "support/frozen_clock.h"
#include "support/eventually.h"

namespace {

struct Owner {
    PID pid;
    TID tid;
    ULONG count;
    APIRET rc;
};

// Returns the code along with the owner data, so a caller can check either; the fields start at
// zero in case the query does not fill them.
Owner Query(HMTX h)
{
    Owner o{};
    o.rc = DosQueryMutexSem(h, &o.pid, &o.tid, &o.count);
    return o;
}

TEST(MutexSem, OwnerCountsItsRequestsAndMustReleaseAsOften)
{
    HMTX h = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &h, 0, FALSE), NO_ERROR);
    const TID me = os2emu_CurrentThread();
    ASSERT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    ASSERT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(Query(h).tid, me);
    EXPECT_EQ(Query(h).count, 2u);

    std::atomic<APIRET> other_rc{~0u};
    std::atomic<bool> other_has{false};
    std::thread other([&] {
        other_rc = DosRequestMutexSem(h, SEM_IMMEDIATE_RETURN);
        // A gtest ASSERT inside a thread's lambda leaves only that lambda, so the main thread goes
        // on and still has to join it.
        ASSERT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
        other_has = true;
        EXPECT_EQ(DosReleaseMutexSem(h), NO_ERROR);
    });
    // Waits for the first, immediate request to be answered while this thread still holds the
    // semaphore; releasing earlier could let that request succeed.
    EXPECT_TRUE(qeltest::Eventually([&] { return other_rc.load() != ~0u; }));
    EXPECT_EQ(other_rc.load(), ERROR_TIMEOUT);

    ASSERT_EQ(DosReleaseMutexSem(h), NO_ERROR);
    EXPECT_EQ(Query(h).count, 1u);
    EXPECT_FALSE(other_has.load()); // still ours after one release of two
    ASSERT_EQ(DosReleaseMutexSem(h), NO_ERROR);
    other.join();
    EXPECT_TRUE(other_has.load());
    // Once the other thread has released it too, the semaphore has no owner and the thread id
    // reads 0. A further release from here is then refused.
    EXPECT_EQ(Query(h).tid, 0u);
    EXPECT_EQ(DosReleaseMutexSem(h), ERROR_NOT_OWNER);
    EXPECT_EQ(DosCloseMutexSem(h), NO_ERROR);
}

TEST(MutexSem, CreatedOwnedBelongsToTheCreator)
{
    HMTX h = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &h, DC_SEM_SHARED, TRUE), NO_ERROR);
    EXPECT_EQ(Query(h).tid, os2emu_CurrentThread());
    EXPECT_EQ(Query(h).count, 1u);
    // An owned semaphore cannot be closed, even by its owner; the release has to come first.
    EXPECT_EQ(DosCloseMutexSem(h), ERROR_SEM_BUSY);
    EXPECT_EQ(DosReleaseMutexSem(h), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(h), NO_ERROR);
}

TEST(MutexSem, NextRequestAfterTheOwnerEndedReportsOwnerDied)
{
    HMTX h = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &h, 0, FALSE), NO_ERROR);
    // The thread ends with two requests outstanding and no release. The join makes sure that it is
    // gone before the query.
    std::thread([&] {
        EXPECT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
        EXPECT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    }).join();
    EXPECT_EQ(Query(h).rc, ERROR_SEM_OWNER_DIED);
    // The report comes once, with ownership, and counts afresh.
    EXPECT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), ERROR_SEM_OWNER_DIED);
    // The two requests of the dead owner are not carried over: the new owner holds one, and a
    // single release frees the semaphore.
    EXPECT_EQ(Query(h).count, 1u);
    EXPECT_EQ(DosReleaseMutexSem(h), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(h), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(h), NO_ERROR);
}

TEST(MutexSem, WaiterIsWokenWhenTheOwnerEnds)
{
    HMTX h = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &h, 0, FALSE), NO_ERROR);
    std::atomic<bool> release{false};
    std::atomic<bool> taken{false};
    std::thread owner([&] {
        ASSERT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
        taken = true;
        // Keeps the owner alive and holding until the main thread has started the waiter.
        while (!release)
            std::this_thread::yield();
    });
    ASSERT_TRUE(qeltest::Eventually([&] { return taken.load(); }));
    std::atomic<APIRET> rc{~0u};
    std::thread waiter([&] { rc = DosRequestMutexSem(h, SEM_INDEFINITE_WAIT); });
    release = true;
    owner.join();
    waiter.join();
    // The code is the same whether the waiter was already blocked when the owner ended or asked
    // only afterwards.
    EXPECT_EQ(rc.load(), ERROR_SEM_OWNER_DIED);
}

TEST(MutexSem, ClosedOrMadeUpHandlesAreRefused)
{
    HMTX h = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &h, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCloseMutexSem(h), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(h, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosReleaseMutexSem(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseMutexSem(h), ERROR_INVALID_HANDLE);
    // The slot is reused, but the old handle still does not reach it.
    HMTX again = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &again, 0, FALSE), NO_ERROR);
    // The new semaphore gets a different handle value, which is how the old one can still be told
    // apart and refused.
    EXPECT_NE(again, h);
    EXPECT_EQ(DosRequestMutexSem(h, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosRequestMutexSem(0, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosRequestMutexSem(0xDEAD00000001u, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCreateMutexSem("\\SEM32\\NAMED", &again, 0, FALSE), ERROR_INVALID_NAME);
    EXPECT_EQ(DosCreateMutexSem(nullptr, nullptr, 0, FALSE), ERROR_INVALID_PARAMETER);
}

using MutexSemTime = FrozenClock;

TEST_F(MutexSemTime, RequestTimesOutOnTheStandInsClock)
{
    HMTX h = 0;
    // Created owned by the main thread, so the other thread's request has to wait for its full 50
    // ms.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &h, 0, TRUE), NO_ERROR);
    std::atomic<APIRET> rc{~0u};
    std::thread waiter([&] { rc = DosRequestMutexSem(h, 50); });
    // The clock may move only once the request has set its timer; otherwise the deadline would lie
    // 50 ms after the advances and the join would hang.
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    os2emu_ClockAdvanceMs(49);
    EXPECT_EQ(rc.load(), ~0u);
    os2emu_ClockAdvanceMs(1);
    waiter.join();
    EXPECT_EQ(rc.load(), ERROR_TIMEOUT);
    EXPECT_EQ(os2emu_ClockPending(), 0u);
    EXPECT_EQ(DosReleaseMutexSem(h), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(h), NO_ERROR);
}

// The counter is a plain int with only the semaphore to guard it. Four threads add 20000 each, so
// a total below 80000 would mean that two of them were inside at once. The nested request checks
// that counting also holds under contention.
TEST(MutexSem, ManyThreadsCountUnderIt)
{
    HMTX h = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &h, 0, FALSE), NO_ERROR);
    int counter = 0;
    std::thread threads[4];
    for (auto &t : threads) {
        t = std::thread([&] {
            for (int i = 0; i < 20000; ++i) {
                ASSERT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
                ASSERT_EQ(DosRequestMutexSem(h, SEM_INDEFINITE_WAIT), NO_ERROR);
                ++counter;
                ASSERT_EQ(DosReleaseMutexSem(h), NO_ERROR);
                ASSERT_EQ(DosReleaseMutexSem(h), NO_ERROR);
            }
        });
    }
    // Joining first makes the unsynchronized read of the counter below valid, and leaves the
    // semaphore unowned so that it can be closed.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(DosCloseMutexSem(h), NO_ERROR);
}

} // namespace

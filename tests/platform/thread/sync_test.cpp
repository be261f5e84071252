/*
 * Checks mutexes, semaphores and condition variables by letting library threads contend for them
 * while the main thread steers. Contexts live on the test's stack and go to the threads by
 * pointer, so the threads are waited for before the results are read and the objects destroyed.
 * Tests with time-outs move the clock by hand: they first wait until the expected number of timed
 * waits is pending, then advance it. Some checks also look into the condition variable's own
 * counters, to see that no waiter or signal is left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os2/runtime.h"
#include "os2emu/control.h"
#include "platform/thread/thread_record.h"
#include "qel.h"
#include "support/eventually.h"
#include "support/frozen_clock.h"

namespace {

// The function is a plain pointer, so the lambdas passed here cannot capture; what they need
// travels through data.
QEL_Thread *Start(int (*fn)(void *), void *data) { return QEL_CreateThread(fn, data, _beginthread, _endthread); }

// The mutex is recursive: the owner's second request succeeds at once and adds a level, and only
// the release matching the first request lets another thread in.
TEST(Mutex, TakenTwiceMustBeReleasedTwiceBeforeAnotherThreadGetsIt)
{
    QEL_Mutex *m = QEL_CreateMutex();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(QEL_mutexP(m), 0);
    ASSERT_EQ(QEL_mutexP(m), 0);
    struct Ctx {
        QEL_Mutex *m;
        std::atomic<bool> got{false};
    } ctx{m};
    QEL_Thread *t = Start(
        [](void *p) {
            auto *c = static_cast<Ctx *>(p);
            QEL_mutexP(c->m);
            c->got = true;
            QEL_mutexV(c->m);
            return 0;
        },
        &ctx);
    ASSERT_EQ(QEL_mutexV(m), 0);
    // Still held once: the other thread cannot have it.  Its request is on
    // its way; give it every chance to be wrongly granted.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    // With a correct mutex this holds however far the other thread has come, so slow scheduling
    // cannot make it fail.
    EXPECT_FALSE(ctx.got.load());
    ASSERT_EQ(QEL_mutexV(m), 0);
    QEL_WaitThread(t, nullptr);
    EXPECT_TRUE(ctx.got.load());
    QEL_DestroyMutex(m);
}

TEST(Mutex, FailuresSayWhy)
{
    EXPECT_EQ(QEL_mutexP(nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Passed a NULL mutex");
    EXPECT_EQ(QEL_mutexV(nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Passed a NULL mutex");
    QEL_Mutex *m = QEL_CreateMutex();
    // Nobody has taken this mutex, so the release is refused.
    EXPECT_EQ(QEL_mutexV(m), -1); // not ours
    EXPECT_STREQ(QEL_GetError(), "Couldn't release mutex");
    QEL_DestroyMutex(m);
    QEL_DestroyMutex(nullptr);
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
    struct Ctx {
        QEL_Mutex *m;
        // A plain long, not an atomic: only the mutex keeps increments from being lost, so the
        // exact total of 4 * 20000 = 80000 is the proof.
        long counter = 0;
    } ctx{QEL_CreateMutex()};
    std::vector<QEL_Thread *> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(Start(
            [](void *p) {
                auto *c = static_cast<Ctx *>(p);
                for (int n = 0; n < 20000; ++n) {
                    QEL_LockMutex(c->m);
                    ++c->counter;
                    QEL_UnlockMutex(c->m);
                }
                return 0;
            },
            &ctx));
    for (QEL_Thread *t : threads)
        QEL_WaitThread(t, nullptr);
    EXPECT_EQ(ctx.counter, 80000);
    QEL_DestroyMutex(ctx.m);
}

TEST(Semaphore, TryWaitTakesOnlyWhatIsThere)
{
    QEL_Semaphore *s = QEL_CreateSemaphore(0);
    ASSERT_NE(s, nullptr);
    // An empty semaphore gives the time-out result, not -1, which is kept for errors such as a
    // null semaphore.
    EXPECT_EQ(QEL_SemTryWait(s), QEL_MUTEX_TIMEDOUT);
    EXPECT_EQ(QEL_SemPost(s), 0);
    EXPECT_EQ(QEL_SemValue(s), 1u);
    EXPECT_EQ(QEL_SemTryWait(s), 0);
    EXPECT_EQ(QEL_SemValue(s), 0u);
    QEL_DestroySemaphore(s);

    QEL_Semaphore *three = QEL_CreateSemaphore(3);
    EXPECT_EQ(QEL_SemValue(three), 3u);
    EXPECT_EQ(QEL_SemWait(three), 0);
    // A unit is there, so the wait takes it without using its 10 ms; 3 - 1 - 1 leaves the 1
    // checked next.
    EXPECT_EQ(QEL_SemWaitTimeout(three, 10), 0);
    EXPECT_EQ(QEL_SemValue(three), 1u);
    QEL_DestroySemaphore(three);
}

TEST(Semaphore, NullSemaphoreSaysSo)
{
    EXPECT_EQ(QEL_SemPost(nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Passed a NULL sem");
    // QEL_SemPost has just left the same text, so without clearing, the next check would pass even
    // if QEL_SemValue set no error.
    QEL_ClearError();
    EXPECT_EQ(QEL_SemValue(nullptr), 0u);
    EXPECT_STREQ(QEL_GetError(), "Passed a NULL sem");
    EXPECT_EQ(QEL_SemWaitTimeout(nullptr, 5), -1);
    QEL_DestroySemaphore(nullptr);
}

// One timed wait and its outcome. The 99 stands for a wait that has not returned yet, and the
// tests read it while the thread is still blocked.
struct Waiter {
    QEL_Semaphore *sem;
    uint32_t ms;
    std::atomic<int> result{99};
};

int WaitOnce(void *p)
{
    auto *w = static_cast<Waiter *>(p);
    w->result = QEL_SemWaitTimeout(w->sem, w->ms);
    return 0;
}

using SemaphoreTime = FrozenClock;

TEST_F(SemaphoreTime, PostBeforeTheTimeOutIsTaken)
{
    Waiter w{QEL_CreateSemaphore(0), 50};
    QEL_Thread *t = Start(WaitOnce, &w);
    // The wait must be pending before the clock moves. If it began after the advance, its 50 ms
    // would be counted from the later time and the steps below would not add up.
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    os2emu_ClockAdvanceMs(10);
    EXPECT_EQ(w.result.load(), 99);
    QEL_SemPost(w.sem);
    QEL_WaitThread(t, nullptr);
    EXPECT_EQ(w.result.load(), 0);
    EXPECT_EQ(QEL_SemValue(w.sem), 0u);
    QEL_DestroySemaphore(w.sem);
}

TEST_F(SemaphoreTime, NoPostTimesOutAfterTheWholeWait)
{
    Waiter w{QEL_CreateSemaphore(0), 50};
    QEL_Thread *t = Start(WaitOnce, &w);
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    // One millisecond short of the time-out, then exactly on it: this catches a wait that ends
    // early as well as one that ends late.
    os2emu_ClockAdvanceMs(49);
    EXPECT_EQ(w.result.load(), 99);
    os2emu_ClockAdvanceMs(1);
    QEL_WaitThread(t, nullptr);
    EXPECT_EQ(w.result.load(), QEL_MUTEX_TIMEDOUT);
    QEL_DestroySemaphore(w.sem);
}

TEST_F(SemaphoreTime, OnePostForTwoWaitersSatisfiesOneAndTheOtherTimesOut)
{
    QEL_Semaphore *s = QEL_CreateSemaphore(0);
    Waiter a{s, 50}, b{s, 50};
    QEL_Thread *ta = Start(WaitOnce, &a);
    QEL_Thread *tb = Start(WaitOnce, &b);
    ASSERT_TRUE(os2emu_ClockWaitPending(2, qeltest::kGenerousMs));
    QEL_SemPost(s);
    // The post wakes both; the loser goes back to sleep for what is left.
    ASSERT_TRUE(qeltest::Eventually([&] { return a.result.load() == 0 || b.result.load() == 0; }));
    // The loser has to be asleep again before the clock moves. Time has stood still since both
    // began, so the full 50 ms is left to it.
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    os2emu_ClockAdvanceMs(50);
    QEL_WaitThread(ta, nullptr);
    QEL_WaitThread(tb, nullptr);
    // Either thread may win. The winner adds 0, so the sum is the time-out value whichever it was.
    EXPECT_EQ(a.result.load() + b.result.load(), QEL_MUTEX_TIMEDOUT);
    EXPECT_EQ(QEL_SemValue(s), 0u);
    QEL_DestroySemaphore(s);
}

TEST(Semaphore, PingPongBetweenTwoThreads)
{
    struct Ctx {
        QEL_Semaphore *ping, *pong;
    } ctx{QEL_CreateSemaphore(0), QEL_CreateSemaphore(0)};
    // Being constexpr, it can be used inside the lambda without a capture.
    constexpr int kRounds = 2000;
    QEL_Thread *t = Start(
        [](void *p) {
            auto *c = static_cast<Ctx *>(p);
            for (int i = 0; i < kRounds; ++i) {
                // A failed wait ends the thread with status 1, which the final status check
                // reports.
                if (QEL_SemWait(c->ping) != 0)
                    return 1;
                QEL_SemPost(c->pong);
            }
            return 0;
        },
        &ctx);
    for (int i = 0; i < kRounds; ++i) {
        QEL_SemPost(ctx.ping);
        ASSERT_EQ(QEL_SemWait(ctx.pong), 0);
    }
    int status = -1;
    QEL_WaitThread(t, &status);
    EXPECT_EQ(status, 0);
    QEL_DestroySemaphore(ctx.ping);
    QEL_DestroySemaphore(ctx.pong);
}

using CondTime = FrozenClock;

TEST_F(CondTime, TimedWaitWithoutSignalReturnsOneWithTheMutexHeldAgain)
{
    QEL_Cond *c = QEL_CreateCond();
    QEL_Mutex *m = QEL_CreateMutex();
    struct Ctx {
        QEL_Cond *c;
        QEL_Mutex *m;
        std::atomic<int> r{99};
        std::atomic<bool> holds{false};
    } ctx{c, m};
    QEL_Thread *t = Start(
        [](void *p) {
            auto *x = static_cast<Ctx *>(p);
            QEL_mutexP(x->m);
            // Nobody signals, so only the 20 ms can end this wait. It must take the mutex again
            // before returning, even on a time-out.
            x->r = QEL_CondWaitTimeout(x->c, x->m, 20);
            // Held again: releasing it succeeds exactly once.
            x->holds = QEL_mutexV(x->m) == 0 && QEL_mutexV(x->m) == -1;
            return 0;
        },
        &ctx);
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    os2emu_ClockAdvanceMs(20);
    QEL_WaitThread(t, nullptr);
    EXPECT_EQ(ctx.r.load(), QEL_MUTEX_TIMEDOUT);
    EXPECT_TRUE(ctx.holds.load());
    // A waiter that timed out has to take itself off the count; otherwise a later signal would be
    // meant for a thread that is gone.
    EXPECT_EQ(c->waiting, 0);
    EXPECT_EQ(c->signals, 0);
    QEL_DestroyCond(c);
    QEL_DestroyMutex(m);
}

TEST(Cond, SignalWithoutWaiterIsLost)
{
    QEL_Cond *c = QEL_CreateCond();
    EXPECT_EQ(QEL_CondSignal(c), 0);
    EXPECT_EQ(QEL_CondBroadcast(c), 0);
    // Signals are not stored. One left over here would wake a later waiter for an event that came
    // before it.
    EXPECT_EQ(c->signals, 0);
    QEL_DestroyCond(c);
    EXPECT_EQ(QEL_CondSignal(nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Passed a NULL condition variable");
    EXPECT_EQ(QEL_CondWait(nullptr, nullptr), -1);
}

// The flag open is guarded by m. The count through is atomic because the threads raise it after
// they have released m.
struct Gate {
    QEL_Cond *c = QEL_CreateCond();
    QEL_Mutex *m = QEL_CreateMutex();
    bool open = false;
    std::atomic<int> through{0};
};

TEST(Cond, BroadcastWakesEveryWaiter)
{
    Gate g;
    std::vector<QEL_Thread *> threads;
    for (int i = 0; i < 3; ++i)
        threads.push_back(Start(
            [](void *p) {
                auto *gate = static_cast<Gate *>(p);
                QEL_mutexP(gate->m);
                // The flag is tested again after each wake-up, since a wait may return without the
                // gate being open.
                while (!gate->open)
                    QEL_CondWait(gate->c, gate->m);
                QEL_mutexV(gate->m);
                ++gate->through;
                return 0;
            },
            &g));
    // A broadcast reaches only threads already waiting, so all three must be counted first. The
    // count is read under the condition variable's own lock, which is separate from the gate's
    // mutex.
    ASSERT_TRUE(qeltest::Eventually([&] {
        QEL_mutexP(g.c->lock);
        const int waiting = g.c->waiting;
        QEL_mutexV(g.c->lock);
        return waiting == 3;
    }));
    QEL_mutexP(g.m);
    g.open = true;
    QEL_mutexV(g.m);
    EXPECT_EQ(QEL_CondBroadcast(g.c), 0);
    for (QEL_Thread *t : threads)
        QEL_WaitThread(t, nullptr);
    EXPECT_EQ(g.through.load(), 3);
    // Three wake-ups were sent and three were used: a remaining signal would let some later wait
    // through at once.
    EXPECT_EQ(g.c->signals, 0);
    EXPECT_EQ(g.c->waiting, 0);
    QEL_DestroyCond(g.c);
    QEL_DestroyMutex(g.m);
}

TEST(Cond, ProducerAndConsumersHandOverEveryItem)
{
    // The fields items and done are guarded by m and together decide whether a consumer takes an
    // item, waits or leaves.
    struct Queue {
        QEL_Cond *c = QEL_CreateCond();
        QEL_Mutex *m = QEL_CreateMutex();
        int items = 0;
        int produced = 0;
        bool done = false;
        std::atomic<int> consumed{0};
    } q;
    constexpr int kItems = 3000;
    std::vector<QEL_Thread *> consumers;
    for (int i = 0; i < 3; ++i)
        consumers.push_back(Start(
            [](void *p) {
                auto *x = static_cast<Queue *>(p);
                QEL_mutexP(x->m);
                for (;;) {
                    while (x->items == 0 && !x->done)
                        QEL_CondWait(x->c, x->m);
                    // The loop above ended with nothing to take, so done must be set. Checking
                    // items first means that those still queued when done is set are consumed
                    // before anyone leaves.
                    if (x->items == 0)
                        break;
                    --x->items;
                    ++x->consumed;
                }
                QEL_mutexV(x->m);
                return 0;
            },
            &q));
    for (int i = 0; i < kItems; ++i) {
        QEL_mutexP(q.m);
        ++q.items;
        ++q.produced;
        QEL_mutexV(q.m);
        // If no consumer is waiting the signal is lost, but the item is not: consumers look at
        // items before they wait.
        QEL_CondSignal(q.c);
    }
    QEL_mutexP(q.m);
    // Changed under the mutex, so no consumer can test the old value and then start waiting after
    // the broadcast has gone by.
    q.done = true;
    QEL_mutexV(q.m);
    // Every consumer has to see the end; a single signal would wake one and could leave the others
    // waiting.
    QEL_CondBroadcast(q.c);
    for (QEL_Thread *t : consumers)
        QEL_WaitThread(t, nullptr);
    EXPECT_EQ(q.consumed.load(), kItems);
    QEL_DestroyCond(q.c);
    QEL_DestroyMutex(q.m);
}

} // namespace

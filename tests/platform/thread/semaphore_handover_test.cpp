// Units handed from posters to waiters in quick succession, many threads at
// once, with the waiters spinning before they sleep and with them always
// sleeping: no unit may be lost or taken twice, and no waiter may miss a post
// that it was meant to see (it would sit out its generous time-out).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "os2/runtime.h"
#include "platform/thread/thread_record.h"
#include "qel.h"
#include "support/eventually.h"

namespace {

QEL_Thread *Start(int (*fn)(void *), void *data) { return QEL_CreateThread(fn, data, _beginthread, _endthread); }

constexpr int kThreads = 4;
constexpr int kUnitsEach = 20000;

struct Handover {
    QEL_Semaphore *sem;
    std::atomic<int> taken{0};
    std::atomic<int> missed{0};
};

int Poster(void *p)
{
    auto *h = static_cast<Handover *>(p);
    for (int i = 0; i < kUnitsEach; ++i)
        QEL_SemPost(h->sem);
    return 0;
}

int Taker(void *p)
{
    auto *h = static_cast<Handover *>(p);
    for (int i = 0; i < kUnitsEach; ++i) {
        if (QEL_SemWaitTimeout(h->sem, qeltest::kGenerousMs) == 0)
            h->taken.fetch_add(1);
        else
            h->missed.fetch_add(1);
    }
    return 0;
}

TEST(SemaphoreHandover, EveryUnitReachesExactlyOneWaiterWhetherWaitersSpinOrSleep)
{
    for (bool spin : {true, false}) {
        SCOPED_TRACE(spin ? "spinning first" : "always sleeping");
        Handover h{QEL_CreateSemaphore(0)};
        if (!spin)
            h.sem->spin_ns.store(-1);
        std::vector<QEL_Thread *> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.push_back(Start(Taker, &h));
            threads.push_back(Start(Poster, &h));
        }
        for (QEL_Thread *t : threads)
            QEL_WaitThread(t, nullptr);
        EXPECT_EQ(h.missed.load(), 0);
        EXPECT_EQ(h.taken.load(), kThreads * kUnitsEach);
        EXPECT_EQ(QEL_SemValue(h.sem), 0u);
        EXPECT_EQ(h.sem->sleepers.load(), 0);
        QEL_DestroySemaphore(h.sem);
    }
}

// A burst of posts, one for each sleeping waiter, and then no more: a post
// must never be hidden by a waiter that reset the event and took a unit while
// others were still owed one, or the last waiters sleep for good.
TEST(SemaphoreHandover, ABurstOfPostsWakesEverySleeper)
{
    constexpr int kWaiters = 8, kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        Handover h{QEL_CreateSemaphore(0)};
        h.sem->spin_ns.store(-1);
        std::vector<QEL_Thread *> threads;
        for (int i = 0; i < kWaiters; ++i)
            threads.push_back(Start(
                [](void *p) {
                    auto *hh = static_cast<Handover *>(p);
                    (QEL_SemWaitTimeout(hh->sem, qeltest::kGenerousMs) == 0 ? hh->taken : hh->missed).fetch_add(1);
                    return 0;
                },
                &h));
        // Most of them asleep before the burst, some still on their way.
        qeltest::Eventually([&] { return h.sem->sleepers.load() >= kWaiters / 2; });
        for (int i = 0; i < kWaiters; ++i)
            QEL_SemPost(h.sem);
        for (QEL_Thread *t : threads)
            QEL_WaitThread(t, nullptr);
        ASSERT_EQ(h.missed.load(), 0) << "round " << round;
        ASSERT_EQ(h.taken.load(), kWaiters);
        QEL_DestroySemaphore(h.sem);
    }
}

// One unit at a time between two threads, each always asleep when the other
// posts: every post must wake the one waiter.
TEST(SemaphoreHandover, PingPongWithSleepingWaitersNeverStalls)
{
    struct Ctx {
        QEL_Semaphore *ping, *pong;
        std::atomic<int> missed{0};
    } ctx{QEL_CreateSemaphore(0), QEL_CreateSemaphore(0)};
    ctx.ping->spin_ns.store(-1);
    ctx.pong->spin_ns.store(-1);
    constexpr int kRounds = 5000;
    QEL_Thread *t = Start(
        [](void *p) {
            auto *c = static_cast<Ctx *>(p);
            for (int i = 0; i < kRounds; ++i) {
                if (QEL_SemWaitTimeout(c->ping, qeltest::kGenerousMs) != 0)
                    c->missed.fetch_add(1);
                QEL_SemPost(c->pong);
            }
            return 0;
        },
        &ctx);
    for (int i = 0; i < kRounds; ++i) {
        QEL_SemPost(ctx.ping);
        if (QEL_SemWaitTimeout(ctx.pong, qeltest::kGenerousMs) != 0)
            ctx.missed.fetch_add(1);
    }
    QEL_WaitThread(t, nullptr);
    EXPECT_EQ(ctx.missed.load(), 0);
    QEL_DestroySemaphore(ctx.ping);
    QEL_DestroySemaphore(ctx.pong);
}

} // namespace

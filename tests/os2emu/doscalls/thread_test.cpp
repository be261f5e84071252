/*
 * Checks thread ordinals, waiting, ending, priorities and the two kinds of protected section by
 * running real threads against the Dos calls. Most tests that need a live thread start Record,
 * which publishes its ordinal in a Seen and then spins until the test sets go. This handshake lets
 * a test look at a thread that is certainly running and later let it end. A Seen lives on the
 * test's stack, so the test must wait for the thread before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os2/os2.h"
#include "os2emu/control.h"
#include "support/eventually.h"

namespace {

// Reads the calling thread's ordinal from its own information block, so the result depends on
// which thread makes the call.
TID OwnTid()
{
    PTIB tib = nullptr;
    EXPECT_EQ(DosGetInfoBlocks(&tib, nullptr), NO_ERROR);
    return tib->tib_ptib2->tib2_ultid;
}

// Both fields are atomic because the test and the started thread use them at the same time. A tid
// of 0 means the thread has not reported yet.
struct Seen {
    std::atomic<TID> tid{0};
    std::atomic<bool> go{false};
};

// The ordinal is stored before the loop, so a test that sees a nonzero tid knows the thread is
// running and will stay alive until go is set.
void Record(void *arg)
{
    auto *seen = static_cast<Seen *>(arg);
    seen->tid = OwnTid();
    while (!seen->go)
        std::this_thread::yield();
}

TEST(Threads, BeginThreadGivesTheOrdinalTheThreadSees)
{
    Seen seen;
    const int tid = _beginthread(Record, nullptr, 0x8000, &seen);
    ASSERT_GT(tid, 0);
    ASSERT_TRUE(qeltest::Eventually([&] { return seen.tid.load() != 0; }));
    EXPECT_EQ(seen.tid.load(), static_cast<TID>(tid));
    EXPECT_EQ(os2emu_ThreadAlive(tid), 1);

    TID wait_for = tid;
    EXPECT_EQ(DosWaitThread(&wait_for, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    seen.go = true;
    EXPECT_EQ(DosWaitThread(&wait_for, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(os2emu_ThreadAlive(tid), 0);
    // An ended thread is waited for at once; its ordinal never comes back.
    EXPECT_EQ(DosWaitThread(&wait_for, DCWW_WAIT), NO_ERROR);
    // With go set beforehand, Record passes its loop at once and the thread ends without a
    // handshake.
    Seen next;
    next.go = true;
    const int tid2 = _beginthread(Record, nullptr, 0x8000, &next);
    ASSERT_GT(tid2, tid);
    TID w2 = tid2;
    EXPECT_EQ(DosWaitThread(&w2, DCWW_WAIT), NO_ERROR);
}

TEST(Threads, WaitingForOneselfOrAStrangerFails)
{
    TID me = OwnTid();
    EXPECT_EQ(DosWaitThread(&me, DCWW_WAIT), ERROR_INVALID_THREADID);
    TID stranger = 0x7FFFFFF0;
    EXPECT_EQ(DosWaitThread(&stranger, DCWW_WAIT), ERROR_INVALID_THREADID);
    EXPECT_EQ(DosWaitThread(nullptr, DCWW_WAIT), ERROR_INVALID_PARAMETER);
    // The caller's own ordinal would give ERROR_INVALID_THREADID with a valid option, so this
    // result shows that the option is checked first.
    EXPECT_EQ(DosWaitThread(&me, 7), ERROR_INVALID_PARAMETER);
}

TEST(Threads, WaitForAnyThreadNamesTheOneThatEnded)
{
    Seen seen;
    const int tid = _beginthread(Record, nullptr, 0x8000, &seen);
    ASSERT_GT(tid, 0);
    ASSERT_TRUE(qeltest::Eventually([&] { return seen.tid.load() != 0; }));
    // An ordinal of 0 asks for any thread. On success the call writes the ordinal of the ended
    // thread back into the variable, so it must be zeroed again before another such wait.
    TID any = 0;
    EXPECT_EQ(DosWaitThread(&any, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    // Released only once the main thread waits for any thread to end.
    std::thread releaser([&] {
        // Setting go earlier could let the thread end before the main thread blocks, and the wait
        // would then not be tested as a blocking one.
        ASSERT_TRUE(qeltest::Eventually([] { return os2emu_ThreadsWaiting() == 1; }));
        seen.go = true;
    });
    any = 0;
    EXPECT_EQ(DosWaitThread(&any, DCWW_WAIT), NO_ERROR);
    releaser.join();
    EXPECT_EQ(any, static_cast<TID>(tid));
    // Nobody else is left to wait for.
    any = 0;
    EXPECT_EQ(DosWaitThread(&any, DCWW_WAIT), ERROR_INVALID_THREADID);
}

// Sets the flag when its scope is left. It holds a pointer because the flag must outlive the stack
// of the thread being ended.
struct Unwound {
    std::atomic<bool> *flag;
    ~Unwound() { *flag = true; }
};

// The guard has to exist before _endthread is called, since its destructor is the evidence that
// the stack was unwound. The line after the call is reached only if the call returns.
void EndEarly(void *arg)
{
    Unwound guard{static_cast<std::atomic<bool> *>(arg)};
    _endthread();
    ADD_FAILURE() << "_endthread returned";
}

TEST(Threads, EndThreadUnwindsTheThread)
{
    std::atomic<bool> destroyed{false};
    const int tid = _beginthread(EndEarly, nullptr, 0x10000, &destroyed);
    ASSERT_GT(tid, 0);
    TID w = tid;
    EXPECT_EQ(DosWaitThread(&w, DCWW_WAIT), NO_ERROR);
    // Read after the wait has returned, so the thread's destructors must have run before it counts
    // as ended.
    EXPECT_TRUE(destroyed.load());
}

TEST(Threads, KillIsRefusedForALiveThreadAndUnknownForADeadOne)
{
    Seen seen;
    const int tid = _beginthread(Record, nullptr, 0x8000, &seen);
    ASSERT_GT(tid, 0);
    // go is still false, so the thread can't have finished by itself.
    EXPECT_EQ(DosKillThread(tid), ERROR_BUSY);
    seen.go = true;
    TID w = tid;
    ASSERT_EQ(DosWaitThread(&w, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(DosKillThread(tid), ERROR_INVALID_THREADID);
}

TEST(Threads, ThreadsNotStartedHereGetOrdinalsToo)
{
    const TID mine = OwnTid();
    TID theirs = 0;
    // join orders the thread's write before the reads below, so theirs need not be atomic. By then
    // the thread has ended, hence the 0 from os2emu_ThreadAlive.
    std::thread([&] { theirs = OwnTid(); }).join();
    EXPECT_NE(theirs, 0u);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(os2emu_ThreadAlive(theirs), 0);
    EXPECT_EQ(os2emu_CurrentThread(), mine);
}

// The value holds the class in its second byte and the level in its low byte: 0x305 is class 3,
// level 5.
ULONG Priority()
{
    PTIB tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    return tib->tib_ptib2->tib2_ulpri;
}

TEST(Threads, PriorityClassesAndLevels)
{
    // Runs in a thread of its own, which starts at the default priority and leaves the test
    // thread's priority alone.
    std::thread([] {
        EXPECT_EQ(Priority(), 0x200u); // regular, level 0
        // The rows build on one another: each starts from the priority the row before left. From
        // 0x305 a delta of 30 would reach level 35 and is held at 31, giving 0x31F. A refused call
        // leaves the priority as it was.
        const struct {
            ULONG pclass;
            LONG delta;
            APIRET rc;
            ULONG after;
        } steps[] = {
            {PRTYC_TIMECRITICAL, 0, NO_ERROR, 0x300},
            {PRTYC_NOCHANGE, 5, NO_ERROR, 0x305},
            {PRTYC_NOCHANGE, 30, NO_ERROR, 0x31F},  // the level stops at 31
            {PRTYC_REGULAR, 0, NO_ERROR, 0x200},    // a new class starts from level 0
            {PRTYC_IDLETIME, -4, NO_ERROR, 0x100},  // ... and stays at or above it
            {PRTYC_TIMECRITICAL, 31, NO_ERROR, 0x31F},
            {PRTYC_NOCHANGE, -31, NO_ERROR, 0x300},
            {5, 0, ERROR_INVALID_PCLASS, 0x300},
            {PRTYC_NOCHANGE, 32, ERROR_INVALID_PDELTA, 0x300},
        };
        for (const auto &s : steps) {
            EXPECT_EQ(DosSetPriority(PRTYS_THREAD, s.pclass, s.delta, 0), s.rc) << s.pclass << " " << s.delta;
            EXPECT_EQ(Priority(), s.after) << s.pclass << " " << s.delta;
        }
        EXPECT_EQ(DosSetPriority(7, PRTYC_REGULAR, 0, 0), ERROR_INVALID_SCOPE);
        EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0x7FFFFFF0), ERROR_INVALID_THREADID);
    }).join();
}

TEST(Threads, PriorityOfAnotherThreadByOrdinal)
{
    Seen seen;
    // The thread reads its priority only after go, when the test's change has been made. It hands
    // the value back in the tid field, which holds no ordinal here.
    const int tid = _beginthread(
        [](void *arg) {
            auto *s = static_cast<Seen *>(arg);
            while (!s->go)
                std::this_thread::yield();
            s->tid = Priority();
        },
        nullptr, 0x8000, &seen);
    ASSERT_GT(tid, 0);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_FOREGROUNDSERVER, 7, tid), NO_ERROR);
    seen.go = true;
    TID w = tid;
    ASSERT_EQ(DosWaitThread(&w, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(seen.tid.load(), 0x407u);
}

TEST(Threads, MustCompleteSectionsNest)
{
    PTIB tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    ULONG nesting = 0;
    // With nothing entered yet the count is already 0, so leaving is an error and the count does
    // not go below zero.
    EXPECT_EQ(DosExitMustComplete(&nesting), ERROR_ALREADY_RESET);
    EXPECT_EQ(DosEnterMustComplete(&nesting), NO_ERROR);
    EXPECT_EQ(nesting, 1u);
    EXPECT_EQ(DosEnterMustComplete(&nesting), NO_ERROR);
    EXPECT_EQ(nesting, 2u);
    // The block was fetched before the sections were entered, so the count is updated in place and
    // the pointer stays current.
    EXPECT_EQ(tib->tib_ptib2->tib2_usMCCount, 2u);
    EXPECT_EQ(DosExitMustComplete(&nesting), NO_ERROR);
    EXPECT_EQ(DosExitMustComplete(&nesting), NO_ERROR);
    EXPECT_EQ(nesting, 0u);
}

TEST(Threads, CriticalSectionKeepsOtherEnteringThreadsOut)
{
    // Entered twice, so it takes two exits to let another thread in.
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
    std::atomic<bool> inside{false};
    std::thread other([&] {
        EXPECT_EQ(DosExitCritSec(), ERROR_NOT_OWNER);
        DosEnterCritSec();
        inside = true;
        DosExitCritSec();
    });
    EXPECT_EQ(DosExitCritSec(), NO_ERROR);
    // One of the two entries is still held, so this is false however the threads are scheduled.
    EXPECT_FALSE(inside.load());
    EXPECT_EQ(DosExitCritSec(), NO_ERROR);
    other.join();
    EXPECT_TRUE(inside.load());
}

} // namespace

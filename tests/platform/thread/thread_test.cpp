/*
 * Checks the life of library threads: creation, identity, exit status, private error text and the
 * list that holds their records. Small contexts on the test's stack carry values out of a thread,
 * and plain fields in them are read only after QEL_WaitThread. Semaphores or an atomic flag hold
 * threads at a chosen point while the main thread looks at shared state. The checks of the list
 * expect it to be empty at the start, so a test has to wait for the threads it makes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "os2/runtime.h"
#include "platform/core/error_record.h"
#include "platform/thread/thread_list.h"
#include "qel.h"
#include "support/eventually.h"

namespace {

QEL_Thread *Start(int (*fn)(void *), void *data) { return QEL_CreateThread(fn, data, _beginthread, _endthread); }

struct IdSeen {
    uint32_t inside = 0;
    std::string error_inside;
};

TEST(Thread, CreateReturnsOnceTheThreadKnowsItsOwnId)
{
    IdSeen seen;
    QEL_Thread *t = Start(
        [](void *p) {
            auto *s = static_cast<IdSeen *>(p);
            s->inside = QEL_ThreadID();
            QEL_SetError("inside %d", 7);
            // Copied at once, because the pointer leads to a buffer that other threads' calls
            // overwrite.
            s->error_inside = QEL_GetError();
            return 42;
        },
        &seen);
    ASSERT_NE(t, nullptr);
    // Read without any synchronisation: the handle must already carry the id when QEL_CreateThread
    // returns.
    const uint32_t id = QEL_GetThreadID(t);
    EXPECT_NE(id, QEL_ThreadID());
    int status = 0;
    QEL_WaitThread(t, &status);
    EXPECT_EQ(status, 42);
    EXPECT_EQ(seen.inside, id);
    // A null thread stands for the calling one.
    EXPECT_EQ(QEL_GetThreadID(nullptr), QEL_ThreadID());
    EXPECT_EQ(seen.error_inside, "inside 7");
}

// The two semaphores force the order: the thread sets its text, main checks and replaces its own,
// then the thread reads again. Each side thus looks after the other has written, and their calls
// to QEL_GetError do not overlap.
TEST(Thread, ErrorOfAThreadStaysItsOwn)
{
    QEL_SetError("main's text");
    QEL_Semaphore *set = QEL_CreateSemaphore(0);
    QEL_Semaphore *checked = QEL_CreateSemaphore(0);
    struct Ctx {
        QEL_Semaphore *set, *checked;
        std::string after;
    } ctx{set, checked, {}};
    QEL_Thread *t = Start(
        [](void *p) {
            auto *c = static_cast<Ctx *>(p);
            QEL_SetError("thread's text");
            QEL_SemPost(c->set);
            QEL_SemWait(c->checked);
            c->after = QEL_GetError();
            return 0;
        },
        &ctx);
    ASSERT_NE(t, nullptr);
    QEL_SemWait(set);
    EXPECT_STREQ(QEL_GetError(), "main's text");
    QEL_SetError("main again");
    QEL_SemPost(checked);
    QEL_WaitThread(t, nullptr);
    EXPECT_EQ(ctx.after, "thread's text");
    EXPECT_STREQ(QEL_GetError(), "main again");
    QEL_DestroySemaphore(set);
    QEL_DestroySemaphore(checked);
}

// A std::thread has no record in the library's list, so it reads the text main set and overwrites
// it for main too.
TEST(Thread, ThreadsNotMadeByTheLibraryShareOneRecord)
{
    QEL_SetError("from main");
    std::string seen;
    std::thread([&] {
        seen = QEL_GetError();
        QEL_SetError("from a foreign thread");
    }).join();
    EXPECT_EQ(seen, "from main");
    EXPECT_STREQ(QEL_GetError(), "from a foreign thread");
}

TEST(Thread, ListGrowsBy32AndIsFreedWithItsLastThread)
{
    // Holds the threads until the list has been measured and posted to, so that each reads its
    // record back while the list is at full size.
    QEL_Semaphore *go = QEL_CreateSemaphore(0);
    // Eight more than the first 32 entries, so the list must grow once, to 64.
    constexpr int kThreads = 40;
    std::vector<QEL_Thread *> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(Start(
            [](void *p) {
                // Each thread's own record is found even past the first 32
                // entries.  (QEL_GetError's buffer is shared by all threads,
                // so each expands its record into a buffer of its own.)
                QEL_SetError("mine %d", static_cast<int>(QEL_ThreadID()));
                QEL_SemWait(static_cast<QEL_Semaphore *>(p));
                char own[64];
                const std::string expected = "mine " + std::to_string(QEL_ThreadID());
                return expected == QEL_BuildErrorText(own, sizeof own) ? 0 : 1;
            },
            go));
        ASSERT_NE(threads.back(), nullptr);
    }
    EXPECT_EQ(qel::ListedThreads(), static_cast<size_t>(kThreads));
    EXPECT_EQ(qel::ThreadListCapacity(), 64u);
    for (int i = 0; i < kThreads; ++i)
        QEL_SemPost(go);
    for (QEL_Thread *t : threads) {
        // Neither 0 nor 1, the values a thread can return, so a status that was never stored shows
        // up.
        int status = -2;
        QEL_WaitThread(t, &status);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(qel::ListedThreads(), 0u);
    EXPECT_EQ(qel::ThreadListCapacity(), 0u);
    QEL_Thread *again = Start([](void *) { return 0; }, nullptr);
    // Checked before the wait, because waiting for the last thread frees the list and brings the
    // capacity back to 0.
    EXPECT_EQ(qel::ThreadListCapacity(), 32u);
    QEL_WaitThread(again, nullptr);
    QEL_DestroySemaphore(go);
}

// Stands in for _beginthread when the system has no thread to give: it returns 0 and never runs
// the function handed to it.
int FailingBegin(void (*)(void *), void *, unsigned, void *) { return 0; }

TEST(Thread, FailingBeginThreadLeavesNothingBehind)
{
    EXPECT_EQ(QEL_CreateThread([](void *) { return 0; }, nullptr, FailingBegin, _endthread), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Not enough resources to create thread");
    EXPECT_EQ(qel::ListedThreads(), 0u);
}

std::atomic<int> end_calls{0};

// Counts first, because _endthread does not return.
void CountingEnd()
{
    ++end_calls;
    _endthread();
}

TEST(Thread, EndThreadFunctionEndsTheThreadAfterItsStatusIsKept)
{
    QEL_Thread *with_end = QEL_CreateThread([](void *) { return 5; }, nullptr, _beginthread, CountingEnd);
    // The thread leaves through CountingEnd and not by returning, so its 5 must have been stored
    // before the end function was called.
    int status = 0;
    QEL_WaitThread(with_end, &status);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(end_calls.load(), 1);
    // Without one, the thread simply returns.
    QEL_Thread *without = QEL_CreateThread([](void *) { return 6; }, nullptr, _beginthread, nullptr);
    QEL_WaitThread(without, &status);
    EXPECT_EQ(status, 6);
}

TEST(Thread, KillWaitsForAThreadThatCannotBeKilled)
{
    std::atomic<bool> release{false};
    QEL_Thread *t = Start(
        [](void *p) {
            while (!static_cast<std::atomic<bool> *>(p)->load())
                std::this_thread::yield();
            return 0;
        },
        &release);
    ASSERT_NE(t, nullptr);
    // Main is about to block in QEL_KillThread, so the flag has to be set from another thread.
    std::thread releaser([&] { release = true; });
    QEL_KillThread(t); // returns once the thread has ended by itself
    releaser.join();
    QEL_KillThread(nullptr);
    QEL_WaitThread(nullptr, nullptr);
}

} // namespace

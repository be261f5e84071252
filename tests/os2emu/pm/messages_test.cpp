// Anchor blocks, queues and the two ways messages travel: posts, which never
// wait, and sends, which run on the window's own thread and wait for it, so
// that a thread that cannot take messages holds its senders up.
#include <atomic>
#include <future>

#include "pm_fixture.h"
#include "support/eventually.h"

namespace {

using namespace pmtest;
using Pm = PmTest;

// Messages from WM_USER up belong to the application, so the window system sends none of these by
// itself and the counts in the tests hold only what the tests sent.
constexpr ULONG kPing = WM_USER + 1;
constexpr ULONG kPong = WM_USER + 2;
constexpr ULONG kBlock = WM_USER + 3;

TEST_F(Pm, OneAnchorBlockAndOneQueuePerThread)
{
    HAB hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    // A repeated call on the same thread hands back the anchor block it already has.
    EXPECT_EQ(WinInitialize(0), hab);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), 0u) << "a second queue on one thread";

    std::thread other([hab] {
        HAB mine = WinInitialize(0);
        EXPECT_NE(mine, hab);
        // The next call succeeds with the thread's own anchor block, which shows that the refusal
        // is about whose block it is and not about the thread.
        EXPECT_EQ(WinCreateMsgQueue(hab, 0), 0u) << "another thread's anchor block";
        HMQ q = WinCreateMsgQueue(mine, 0);
        EXPECT_NE(q, 0u);
        EXPECT_TRUE(WinDestroyMsgQueue(q));
        EXPECT_TRUE(WinTerminate(mine));
    });
    other.join();

    EXPECT_EQ(WinQueryAnchorBlock(HWND_DESKTOP), hab);
    EXPECT_TRUE(WinDestroyMsgQueue(hmq));
    // The handle is dead after the first destroy, and using it again is refused.
    EXPECT_FALSE(WinDestroyMsgQueue(hmq));
    EXPECT_NE(WinCreateMsgQueue(hab, 0), 0u) << "a queue again once the first is gone";
    // The queue made on the line before is still there; terminating succeeds all the same.
    EXPECT_TRUE(WinTerminate(hab));
}

TEST_F(Pm, PostsReturnAtOnceAndSendsWaitUntilTheTargetTakesMessages)
{
    HEV gate;
    ASSERT_EQ(DosCreateEventSem(nullptr, &gate, 0, FALSE), NO_ERROR);
    // These are read while the other threads still run, so they are atomic. The answer below needs
    // no such care: it is read only after the sender is joined.
    std::atomic<bool> sent_done{false}, blocked{false};
    MRESULT answer = nullptr;
    std::vector<ULONG> order;
    // The hook runs after LoggingProc has let go of the log's mutex, so the order list needs a
    // lock of its own.
    std::mutex order_m;
    {
        std::lock_guard g(TheLog().m);
        TheLog().hook = [&](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &r) {
            if (msg == kPing || msg == kPong) {
                std::lock_guard o(order_m);
                order.push_back(msg);
                // The 42 lets the test tell a real answer from the null that a failed send
                // returns.
                r = MRFROMLONG(msg == kPing ? 42 : 0);
                return true;
            }
            if (msg == kBlock) {
                blocked = true;
                DosWaitEventSem(gate, SEM_INDEFINITE_WAIT);
                return true;
            }
            return false;
        };
    }
    WindowThread wt;
    // The window thread sits in its procedure, deaf to its queue.
    ASSERT_TRUE(WinPostMsg(wt.client, kBlock, nullptr, nullptr));
    // Until the thread is known to be in the hook, the posts and sends below could be served as
    // they arrive and would prove nothing.
    ASSERT_TRUE(qeltest::Eventually([&] { return blocked.load(); }));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(WinPostMsg(wt.client, kPong, nullptr, nullptr)) << i;

    std::thread sender([&] {
        answer = WinSendMsg(wt.client, kPing, nullptr, nullptr);
        sent_done = true;
    });
    MRESULT timed = nullptr;
    // It sends kPong, the same id as the posts, so a timed-out send that was delivered late after
    // all would show up in the count.
    EXPECT_EQ(os2emu_PmSendMsgTimeout(wt.client, kPong, nullptr, nullptr, 100, &timed), 0)
        << "no send completes while the target is busy";
    EXPECT_FALSE(sent_done);
    // A count of 1 means that the plain send has arrived and the timed one has left. Opening the
    // gate before that could let a kPong run first and break the order checked below.
    ASSERT_TRUE(qeltest::Eventually([&] { return os2emu_PmSendsWaiting(wt.client) == 1; }));

    ASSERT_EQ(DosPostEventSem(gate), NO_ERROR);
    sender.join();
    EXPECT_EQ(LONGFROMMR(answer), 42u);
    // Joining the sender proves only that kPing was answered; the hundred posts may still be
    // queued behind it.
    ASSERT_EQ(os2emu_PmSync(wt.client, kTimeoutMs), 1);
    std::lock_guard o(order_m);
    // 100 posted kPong and one sent kPing make 101; a timed send still in the queue would make it
    // 102.
    ASSERT_EQ(order.size(), 101u) << "the timed-out send was withdrawn";
    EXPECT_EQ(order.front(), kPing) << "sent messages go before posted ones";
    DosCloseEventSem(gate);
}

TEST_F(Pm, ASendToOnesOwnWindowIsADirectCall)
{
    OwnWindow w;
    ASSERT_NE(w.frame, 0u);
    // Making the window logged messages as well, and the test expects exactly one entry.
    TheLog().Clear();
    WinSendMsg(w.client, kPing, MPFROMLONG(7), nullptr);
    auto seen = TheLog().Take();
    ASSERT_EQ(seen.size(), 1u) << "ran before the send returned, with no message loop";
    EXPECT_EQ(seen[0].msg, kPing);
    EXPECT_EQ(seen[0].mp1, 7u);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
}

TEST_F(Pm, AThreadWaitingInASendStillRunsWhatIsSentToIt)
{
    // Window A's procedure sends to B; B's procedure sends back to A while
    // A's thread waits for B.  That must not deadlock.
    std::atomic<HWND> a_client{0};
    std::atomic<int> a_served{0};
    {
        std::lock_guard g(TheLog().m);
        TheLog().hook = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT &r) {
            // The first parameter of each message names the window to ask next. The test sends
            // kPing to A naming B, A sends kPong to B naming itself, and B sends kPong back to A,
            // which answers 5. That 5 then returns through B and A to the test.
            if (msg == kPing) {
                // On A's thread: ask B, whose procedure calls back.
                r = WinSendMsg(HWNDFROMMP(mp1), kPong, MPFROMHWND(hwnd), nullptr);
                return true;
            }
            if (msg == kPong && hwnd != a_client) {
                r = WinSendMsg(HWNDFROMMP(mp1), kPong, MPFROMHWND(hwnd), nullptr);
                return true;
            }
            // Only A gets here, and its thread is still inside the WinSendMsg of the kPing branch
            // at that moment.
            if (msg == kPong) {
                ++a_served;
                r = MRFROMLONG(5);
                return true;
            }
            return false;
        };
    }
    WindowThread a, b;
    a_client = a.client;
    MRESULT r = nullptr;
    // The timeout turns a deadlock into a failed assertion instead of a test that hangs.
    ASSERT_EQ(os2emu_PmSendMsgTimeout(a.client, kPing, MPFROMHWND(b.client), nullptr, kTimeoutMs, &r), 1);
    EXPECT_EQ(LONGFROMMR(r), 5u);
    EXPECT_EQ(a_served, 1);
    auto seen = TheLog().Take();
    for (const Logged &e : seen) {
        if (e.msg == kPong) {
            EXPECT_EQ(e.thread, e.hwnd == a.client ? a.id : b.id) << "each procedure on its own thread";
        }
    }
}

TEST_F(Pm, ASendCannotCompleteWhileItsTargetWaitsForALockTheSenderHolds)
{
    HMTX lock;
    // Created unowned, so that the test thread can take it below before the window thread asks for
    // it.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &lock, 0, FALSE), NO_ERROR);
    std::atomic<bool> entered{false};
    {
        std::lock_guard g(TheLog().m);
        TheLog().hook = [&](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &) {
            if (msg != kBlock)
                return false;
            // Set before the request, because the request doesn't return until the test lets go of
            // the lock.
            entered = true;
            DosRequestMutexSem(lock, SEM_INDEFINITE_WAIT);
            DosReleaseMutexSem(lock);
            return true;
        };
    }
    WindowThread wt;
    // The lock must be held before kBlock is posted; otherwise the hook would take and release it
    // without waiting. A mutex semaphore belongs to a thread, so this same thread has to release
    // it.
    ASSERT_EQ(DosRequestMutexSem(lock, SEM_INDEFINITE_WAIT), NO_ERROR);
    ASSERT_TRUE(WinPostMsg(wt.client, kBlock, nullptr, nullptr));
    ASSERT_TRUE(qeltest::Eventually([&] { return entered.load(); }));
    // This is the deadlock the lock orders guard against: with a plain
    // WinSendMsg this thread would wait for ever.
    MRESULT r = nullptr;
    EXPECT_EQ(os2emu_PmSendMsgTimeout(wt.client, kPing, nullptr, nullptr, 200, &r), 0);
    ASSERT_EQ(DosReleaseMutexSem(lock), NO_ERROR);
    // The same send works once the lock is free. As it can be served only after the hook has
    // returned, the window thread is also done with the mutex before it is closed.
    EXPECT_EQ(os2emu_PmSendMsgTimeout(wt.client, kPing, nullptr, nullptr, kTimeoutMs, &r), 1);
    DosCloseMutexSem(lock);
}

TEST_F(Pm, GetMsgPaintsWhenTheQueueIsEmptyAndEndsAtQuit)
{
    // With no creation flags there is no title bar or border.
    OwnWindow w(0, 0);
    const HAB hab = w.hab;
    const HWND frame = w.frame, client = w.client;
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 100, 80, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);

    QMSG m;
    // Showing invalidated both windows: paints come frame first, then client.
    ASSERT_TRUE(WinPostMsg(client, kPing, nullptr, nullptr));
    ASSERT_TRUE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, kPing) << "posted messages before paints";
    ASSERT_TRUE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, WM_PAINT);
    EXPECT_EQ(m.hwnd, frame);
    // The frame's paint has to be dispatched before the next call: while its update region is not
    // empty, WM_PAINT would come for the frame again.
    WinDispatchMsg(hab, &m);
    ASSERT_TRUE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, WM_PAINT);
    EXPECT_EQ(m.hwnd, client);
    WinDispatchMsg(hab, &m); // the default procedure validates
    // A peek, since WinGetMsg would block on an empty queue.
    EXPECT_FALSE(WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE)) << "nothing left";

    // A filter leaves what it does not take queued, in order.
    WinPostMsg(client, kPing, nullptr, nullptr);
    WinPostMsg(client, kPong, nullptr, nullptr);
    // The first and last id of the filter are both kPong, so it is taken from behind the kPing
    // that was posted earlier.
    ASSERT_TRUE(WinPeekMsg(hab, &m, 0, kPong, kPong, PM_REMOVE));
    EXPECT_EQ(m.msg, kPong);
    // PM_NOREMOVE leaves kPing in place for the filtered get that follows.
    ASSERT_TRUE(WinPeekMsg(hab, &m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.msg, kPing);
    ASSERT_TRUE(WinGetMsg(hab, &m, frame, 0, 0)) << "the frame filter takes its client's messages";
    EXPECT_EQ(m.msg, kPing);

    WinPostMsg(frame, WM_QUIT, nullptr, nullptr);
    // WM_QUIT makes the return value FALSE, which is what ends a message loop, but the message is
    // still filled in.
    EXPECT_FALSE(WinGetMsg(hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, WM_QUIT);
}

TEST_F(Pm, AFullQueueRefusesPostsAndAnEndedThreadTakesItsWindows)
{
    // Written on the other thread before made is set and read here after waiting on it; the
    // promise is what makes that order hold.
    HWND client = 0;
    std::promise<void> made;
    std::promise<void> finish;
    std::thread t([&] {
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 3);
        WinRegisterClass(hab, "END", LoggingProc, 0, 0);
        ULONG flags = 0;
        WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "END", "", 0, 0, 1, &client);
        made.set_value();
        // The thread never takes a message, so each post keeps its place in the queue and the
        // fourth finds all 3 taken.
        finish.get_future().wait();
        // Ends with its queue and window still there.
    });
    made.get_future().wait();
    EXPECT_TRUE(WinPostMsg(client, kPing, nullptr, nullptr));
    EXPECT_TRUE(WinPostMsg(client, kPing, nullptr, nullptr));
    EXPECT_TRUE(WinPostMsg(client, kPing, nullptr, nullptr));
    EXPECT_FALSE(WinPostMsg(client, kPing, nullptr, nullptr)) << "a queue of 3";
    EXPECT_EQ(os2emu_PmFrameCount(), 1);
    finish.set_value();
    t.join();
    // The thread called neither WinDestroyWindow nor WinDestroyMsgQueue; its end alone removes
    // both.
    EXPECT_EQ(os2emu_PmFrameCount(), 0);
    EXPECT_FALSE(WinPostMsg(client, kPing, nullptr, nullptr));
    // A send to a window that is gone returns null at once instead of waiting for a thread that
    // can't answer.
    EXPECT_EQ(WinSendMsg(client, kPing, nullptr, nullptr), nullptr);
}

TEST_F(Pm, ResetWakesAThreadBlockedInGetMsg)
{
    std::promise<BOOL> result;
    std::promise<void> ready;
    std::thread t([&] {
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        // Signalled just before the call to WinGetMsg, so the reset may come shortly before the
        // wait or during it. The call has to return FALSE in both cases.
        ready.set_value();
        QMSG m;
        result.set_value(WinGetMsg(hab, &m, 0, 0, 0));
    });
    ready.get_future().wait();
    os2emu_PmReset();
    auto f = result.get_future();
    // If the reset left the thread asleep, this would wait for ever.
    EXPECT_FALSE(f.get());
    t.join();
}

} // namespace

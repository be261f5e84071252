/*
 * pm_fixture.h - what the window-system tests share: a reset around each
 * test, a window procedure that logs what reaches it (and lets a test hook
 * in), and a window thread that makes a frame and pumps its queue.
 */
#ifndef QEL_TESTS_OS2EMU_PM_FIXTURE_H
#define QEL_TESTS_OS2EMU_PM_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "os2/os2.h"
#include "os2emu/control.h"

namespace pmtest {

inline constexpr uint32_t kTimeoutMs = 20000;

struct Logged {
    HWND hwnd;
    ULONG msg;
    ULONG mp1, mp2;
    std::thread::id thread;
    PVOID word0; // window word 0 when the message arrived
};

// Everything a logging procedure saw, and an optional hook that may answer
// a message itself (it returns true and sets the result).
struct Log {
    std::mutex m;
    std::vector<Logged> entries;
    std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT &)> hook;

    std::vector<Logged> Take()
    {
        std::lock_guard g(m);
        std::vector<Logged> out;
        out.swap(entries);
        return out;
    }
    std::vector<ULONG> Messages(const std::vector<ULONG> &interesting)
    {
        std::lock_guard g(m);
        std::vector<ULONG> out;
        for (const Logged &e : entries)
            for (ULONG i : interesting)
                if (e.msg == i)
                    out.push_back(e.msg);
        return out;
    }
    void Clear()
    {
        std::lock_guard g(m);
        entries.clear();
    }
};

inline Log &TheLog()
{
    static Log log;
    return log;
}

inline MRESULT EXPENTRY LoggingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Log &log = TheLog();
    std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT &)> hook;
    {
        std::lock_guard g(log.m);
        log.entries.push_back({hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2), std::this_thread::get_id(),
                               nullptr});
        hook = log.hook;
    }
    // Read after the entry is in, without the log's lock: a word query is a
    // call into the window system like any other.
    PVOID word0 = WinQueryWindowPtr(hwnd, 0);
    {
        std::lock_guard g(log.m);
        for (auto it = log.entries.rbegin(); it != log.entries.rend(); ++it) {
            if (it->hwnd == hwnd && it->msg == msg && it->thread == std::this_thread::get_id()) {
                it->word0 = word0;
                break;
            }
        }
    }
    MRESULT r = nullptr;
    if (hook && hook(hwnd, msg, mp1, mp2, r))
        return r;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class PmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        os2emu_PmReset();
        TheLog().Clear();
        std::lock_guard g(TheLog().m);
        TheLog().hook = nullptr;
    }
    void TearDown() override
    {
        {
            std::lock_guard g(TheLog().m);
            TheLog().hook = nullptr;
        }
        os2emu_PmReset();
    }
};

// A window made and driven on the test's own thread.
class OwnWindow {
public:
    explicit OwnWindow(ULONG frame_style = 0, ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER)
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "OWN", LoggingProc, 0, 8);
        frame = WinCreateStdWindow(HWND_DESKTOP, frame_style, &flags, "OWN", "title", 0, 0, 1, &client);
    }
    ~OwnWindow()
    {
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
    }
    HAB hab;
    HMQ hmq;
    HWND frame = 0, client = 0;
};

struct FrameSpec {
    ULONG frame_style = 0;
    ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
    ULONG class_style = 0;
    ULONG words = 8;
    const char *title = "test window";
    PFNWP proc = LoggingProc;
};

// A thread with an anchor block, a queue and one frame window whose client
// runs the spec's procedure; it pumps until WM_QUIT or until its queue goes.
class WindowThread {
public:
    explicit WindowThread(FrameSpec spec = {}) : spec_(spec)
    {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock lk(m_);
        cv_.wait(lk, [this] { return ready_; });
    }
    ~WindowThread() { Stop(); }

    void Stop()
    {
        if (!thread_.joinable())
            return;
        WinPostMsg(frame, WM_QUIT, nullptr, nullptr);
        thread_.join();
    }

    HWND frame = 0, client = 0;
    std::thread::id id;

private:
    void Run()
    {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "PMTEST", spec_.proc, spec_.class_style, spec_.words);
        ULONG flags = spec_.flags;
        HWND c = 0;
        HWND f = WinCreateStdWindow(HWND_DESKTOP, spec_.frame_style, &flags, "PMTEST", spec_.title, 0, 0, 1, &c);
        {
            std::lock_guard g(m_);
            frame = f;
            client = c;
            id = std::this_thread::get_id();
            ready_ = true;
        }
        cv_.notify_all();
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, 0, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        WinDestroyWindow(f);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    FrameSpec spec_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool ready_ = false;
};

} // namespace pmtest

#endif

/*
 * waitable.h - what every blocking object of the stand-in is made of (a lock
 * and a condition), and the one wait that all of them use: on the stand-in's
 * clock, with an optional deadline, and interruptible (ERROR_INTERRUPT).
 */
#ifndef OS2EMU_DOSCALLS_WAITABLE_H
#define OS2EMU_DOSCALLS_WAITABLE_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace os2emu {

struct Waitable {
    std::mutex m;
    std::condition_variable cv;
};

enum class WaitResult { ready, timeout, interrupted };

struct ThreadRec;

namespace detail {
// Bookkeeping around one wait of the calling thread on w; defined in wait.cpp.
class WaitScope {
public:
    WaitScope(Waitable &w, std::unique_lock<std::mutex> &lk, uint64_t deadline);
    ~WaitScope();
    bool TimedOut() const { return fired_; }
    bool TakeInterrupt();
    void Block() { w_.cv.wait(lk_); }

    // Used by the timer callback.
    Waitable &w_;
    bool fired_ = false;

private:
    std::unique_lock<std::mutex> &lk_;
    ThreadRec &self_;
    uint64_t timer_ = 0;
};
} // namespace detail

// Waits with lk (a lock on w.m) held until ready() says so, the clock reaches
// deadline (clock::kForever: never) or the thread is interrupted.  ready() runs
// under the lock and may take what it waits for.  A deadline that has passed
// still tries ready() once.
template <typename Ready>
WaitResult WaitUntil(Waitable &w, std::unique_lock<std::mutex> &lk, uint64_t deadline, Ready ready)
{
    if (ready())
        return WaitResult::ready;
    detail::WaitScope scope(w, lk, deadline);
    for (;;) {
        if (ready())
            return WaitResult::ready;
        if (scope.TimedOut())
            return WaitResult::timeout;
        if (scope.TakeInterrupt())
            return WaitResult::interrupted;
        scope.Block();
    }
}

} // namespace os2emu

#endif

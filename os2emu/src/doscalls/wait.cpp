// The one blocking wait of the stand-in: a deadline on the stand-in's clock
// becomes a timer that flags the wait and wakes it, and the waiting thread
// notes what it waits on so that os2emu_InterruptThread can reach it.
#include "doscalls/clock.h"
#include "doscalls/threads.h"
#include "doscalls/waitable.h"

namespace os2emu::detail {
namespace {

void Fire(void *arg)
{
    auto *scope = static_cast<WaitScope *>(arg);
    std::lock_guard g(scope->w_.m);
    scope->fired_ = true;
    scope->w_.cv.notify_all();
}

} // namespace

WaitScope::WaitScope(Waitable &w, std::unique_lock<std::mutex> &lk, uint64_t deadline)
    : w_(w), lk_(lk), self_(Self())
{
    self_.waiting_on.store(&w);
    if (deadline == clock::kForever)
        return;
    if (deadline <= clock::Now())
        fired_ = true;
    else
        timer_ = clock::Schedule(deadline, Fire, this);
}

WaitScope::~WaitScope()
{
    self_.waiting_on.store(nullptr);
    if (timer_) {
        // The callback takes w.m, so it is cancelled without holding it.
        lk_.unlock();
        clock::Cancel(timer_);
        lk_.lock();
    }
}

bool WaitScope::TakeInterrupt()
{
    return self_.interrupt.exchange(false);
}

} // namespace os2emu::detail

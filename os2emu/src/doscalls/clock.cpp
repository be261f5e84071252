// The stand-in's clock: real time scaled by a speed factor plus whatever tests
// advanced it by, and the one service thread that runs the timers on it.
//
// The service thread sleeps in real time until the earliest deadline would be
// reached at the current speed; every change of speed, every advance and every
// new earliest timer wakes it to look again.  State is built on first use and
// never destroyed, so calls from static constructors and destructors of other
// libraries are safe.
#include "doscalls/clock.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace os2emu::clock {
namespace {

int64_t RealNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Entry {
    TimerFn fn;
    void *arg;
};

struct Service {
    std::mutex m;
    std::condition_variable wake;      // the service thread waits here
    std::condition_variable fired;     // Cancel waits here for a running callback
    std::condition_variable pending;   // WaitPending waits here

    // Clock: virtual = base_virtual + (real - base_real) * speed.
    int64_t base_real = RealNs();
    uint64_t base_virtual = 0;
    double speed = 1.0;

    std::map<std::pair<uint64_t, uint64_t>, Entry> queue; // (deadline, id)
    std::unordered_map<uint64_t, uint64_t> deadline_of;   // id -> deadline
    uint64_t next_id = 1;
    uint64_t firing = 0;
    std::thread::id service_thread;
    bool started = false;

    uint64_t NowLocked() const
    {
        const int64_t real = RealNs() - base_real;
        if (real <= 0)
            return base_virtual;
        if (speed == 1.0)
            return base_virtual + static_cast<uint64_t>(real);
        return base_virtual + static_cast<uint64_t>(static_cast<double>(real) * speed);
    }

    void Rebase()
    {
        base_virtual = NowLocked();
        base_real = RealNs();
    }

    void Run();
    void StartLocked();
};

Service &S();

void AfterForkInChild()
{
    // Only the forking thread lives on in the child: the service thread is
    // gone, and nobody is left to wait for the timers that were pending.
    Service &s = S();
    new (&s.m) std::mutex;
    new (&s.wake) std::condition_variable;
    new (&s.fired) std::condition_variable;
    new (&s.pending) std::condition_variable;
    s.queue.clear();
    s.deadline_of.clear();
    s.firing = 0;
    s.started = false;
}

Service &S()
{
    static Service *s = [] {
        auto *svc = new Service;
        pthread_atfork(nullptr, nullptr, AfterForkInChild);
        return svc;
    }();
    return *s;
}

void Service::StartLocked()
{
    if (started)
        return;
    started = true;
    std::thread([this] { Run(); }).detach();
}

void Service::Run()
{
    std::unique_lock lk(m);
    service_thread = std::this_thread::get_id();
    for (;;) {
        if (queue.empty()) {
            wake.wait(lk);
            continue;
        }
        auto it = queue.begin();
        const uint64_t now = NowLocked();
        const uint64_t deadline = it->first.first;
        if (deadline <= now) {
            const uint64_t id = it->first.second;
            const Entry e = it->second;
            queue.erase(it);
            deadline_of.erase(id);
            firing = id;
            lk.unlock();
            e.fn(e.arg);
            lk.lock();
            firing = 0;
            fired.notify_all();
            continue;
        }
        if (speed <= 0.0) {
            wake.wait(lk);
            continue;
        }
        // Capped so that a huge deadline never overflows the real wait.
        double real_ns = static_cast<double>(deadline - now) / speed;
        if (real_ns > 3.6e12)
            real_ns = 3.6e12;
        wake.wait_for(lk, std::chrono::nanoseconds(static_cast<int64_t>(real_ns) + 1));
    }
}

} // namespace

uint64_t Now()
{
    Service &s = S();
    std::lock_guard g(s.m);
    return s.NowLocked();
}

uint64_t After(uint64_t ms)
{
    const uint64_t now = Now();
    if (ms > (kForever - now) / kNsPerMs)
        return kForever - 1;
    return now + ms * kNsPerMs;
}

double Speed()
{
    Service &s = S();
    std::lock_guard g(s.m);
    return s.speed;
}

void SetSpeed(double factor)
{
    if (!(factor >= 0.0) || !std::isfinite(factor))
        return;
    Service &s = S();
    std::lock_guard g(s.m);
    s.Rebase();
    s.speed = factor;
    s.wake.notify_all();
}

void Advance(uint64_t ns)
{
    Service &s = S();
    std::lock_guard g(s.m);
    s.Rebase();
    s.base_virtual += ns;
    s.wake.notify_all();
}

uint64_t Schedule(uint64_t deadline, TimerFn fn, void *arg)
{
    Service &s = S();
    std::lock_guard g(s.m);
    s.StartLocked();
    const uint64_t id = s.next_id++;
    auto it = s.queue.emplace(std::make_pair(deadline, id), Entry{fn, arg}).first;
    s.deadline_of.emplace(id, deadline);
    if (it == s.queue.begin())
        s.wake.notify_all();
    s.pending.notify_all();
    return id;
}

bool Cancel(uint64_t id)
{
    Service &s = S();
    std::unique_lock lk(s.m);
    auto d = s.deadline_of.find(id);
    if (d != s.deadline_of.end()) {
        s.queue.erase(std::make_pair(d->second, id));
        s.deadline_of.erase(d);
        s.pending.notify_all();
        return true;
    }
    if (s.firing == id && std::this_thread::get_id() != s.service_thread)
        s.fired.wait(lk, [&] { return s.firing != id; });
    return false;
}

uint32_t Pending()
{
    Service &s = S();
    std::lock_guard g(s.m);
    return static_cast<uint32_t>(s.queue.size());
}

bool WaitPending(uint32_t count, uint32_t real_timeout_ms)
{
    Service &s = S();
    std::unique_lock lk(s.m);
    return s.pending.wait_for(lk, std::chrono::milliseconds(real_timeout_ms),
                              [&] { return s.queue.size() >= count; });
}

} // namespace os2emu::clock

/*
 * eventually.h - waiting in tests for something that another thread makes
 * true, with a generous real-time limit that only a broken build reaches.
 */
#ifndef QEL_TESTS_SUPPORT_EVENTUALLY_H
#define QEL_TESTS_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace qeltest {

inline constexpr int kGenerousMs = 20000;

// Polls pred until it holds; false when limit_ms of real time passed first.
template <typename Pred>
bool Eventually(Pred pred, int limit_ms = kGenerousMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace qeltest

#endif

/*
 * clock.h - the stand-in's one clock and its timer service, for every part of
 * the stand-in that knows time (the Control Program's timers and time-outs,
 * and devices of other areas that play at a rate).
 *
 * The clock counts nanoseconds.  It follows real time times a speed factor
 * (0 freezes it) and can be advanced by tests.  Timers are one-shot callbacks
 * at a clock time, run on the service thread; Cancel never returns while the
 * callback it cancels is running.  What a callback must not do: cancel
 * itself or sleep on the clock.
 */
#ifndef OS2EMU_DOSCALLS_CLOCK_H
#define OS2EMU_DOSCALLS_CLOCK_H

#include <cstdint>

namespace os2emu::clock {

inline constexpr uint64_t kForever = UINT64_MAX;
inline constexpr uint64_t kNsPerMs = 1000000;

uint64_t Now();
// Now + ms, saturating.
uint64_t After(uint64_t ms);

double Speed();
void SetSpeed(double factor);
void Advance(uint64_t ns);

using TimerFn = void (*)(void *arg);
// Runs fn(arg) on the service thread once the clock reaches deadline; returns
// the timer's id (never 0).
uint64_t Schedule(uint64_t deadline, TimerFn fn, void *arg);
// True when the timer was still pending and will not run; false when it ran
// already (or is unknown).  Waits while the callback is running.
bool Cancel(uint64_t id);

uint32_t Pending();
bool WaitPending(uint32_t count, uint32_t real_timeout_ms);

} // namespace os2emu::clock

#endif

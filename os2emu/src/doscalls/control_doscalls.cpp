// The test-control entries of the Control Program part: the clock and the
// threads (the exception entry lives with the handler chains).
#include "doscalls/clock.h"
#include "doscalls/threads.h"
#include "os2emu/control_doscalls.h"

using namespace os2emu;

// Gives C callers plain entry points to the emulated clock and the thread queries. Each entry
// forwards to the matching clock or thread function and keeps no state of its own; boolean answers
// leave as 1 or 0.
extern "C" OS2EMU_EXPORT uint64_t os2emu_ClockNow(void) { return clock::Now(); }
extern "C" OS2EMU_EXPORT void os2emu_ClockSetSpeed(double factor) { clock::SetSpeed(factor); }
extern "C" OS2EMU_EXPORT double os2emu_ClockSpeed(void) { return clock::Speed(); }
extern "C" OS2EMU_EXPORT void os2emu_ClockAdvance(uint64_t nanoseconds) { clock::Advance(nanoseconds); }

extern "C" OS2EMU_EXPORT void os2emu_ClockAdvanceMs(uint32_t milliseconds)
{
    // The product is 64 bits wide: 5000 ms becomes 5,000,000,000 ns, already more than 32 bits can
    // hold.
    clock::Advance(static_cast<uint64_t>(milliseconds) * clock::kNsPerMs);
}

extern "C" OS2EMU_EXPORT int os2emu_ClockWaitPending(uint32_t count, uint32_t real_timeout_ms)
{
    // The timeout runs in real time, so the wait ends even while the clock is frozen at speed 0.
    return clock::WaitPending(count, real_timeout_ms) ? 1 : 0;
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_ClockPending(void) { return clock::Pending(); }
extern "C" OS2EMU_EXPORT uint32_t os2emu_CurrentThread(void) { return SelfTid(); }
extern "C" OS2EMU_EXPORT int os2emu_ThreadAlive(uint32_t tid) { return ThreadAlive(tid) ? 1 : 0; }
extern "C" OS2EMU_EXPORT uint32_t os2emu_ThreadsWaiting(void) { return ThreadsWaiting(); }
extern "C" OS2EMU_EXPORT int os2emu_InterruptThread(uint32_t tid) { return InterruptThread(tid) ? 1 : 0; }

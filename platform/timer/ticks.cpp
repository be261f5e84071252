// The millisecond tick and the delay, over the system's high-resolution
// timer and its one-shot asynchronous timer.  Neither takes a lock.
#include <atomic>

#include "os2/os2.h"
#include "platform/core/subsystems.h"
#include "qel_error.h"
#include "qel_timer.h"

namespace {

std::atomic<uint64_t> start_count{0};
std::atomic<uint32_t> frequency{0};

uint64_t QueryCount()
{
    QWORD q{};
    DosTmrQueryTime(&q);
    return (static_cast<uint64_t>(q.ulHi) << 32) | q.ulLo;
}

constexpr uint32_t kPreciseBelowMs = 50;

} // namespace

extern "C" void QEL_InitTickBase(void)
{
    ULONG freq = 0;
    DosTmrQueryFreq(&freq);
    start_count.store(QueryCount(), std::memory_order_relaxed);
    frequency.store(freq, std::memory_order_release);
}

extern "C" QEL_EXPORT uint32_t QEL_GetTicks(void)
{
    const uint32_t freq = frequency.load(std::memory_order_acquire);
    if (freq == 0)
        return 0; // before the first QEL_InitSubSystem there is no tick base
    const uint64_t counts = QueryCount() - start_count.load(std::memory_order_relaxed);
    return static_cast<uint32_t>(counts * 1000 / freq);
}

extern "C" QEL_EXPORT void QEL_Delay(uint32_t ms)
{
    HEV event = 0;
    DosCreateEventSem(nullptr, &event, DC_SEM_SHARED, FALSE);

    const char *failed = nullptr;
    APIRET failed_rc = NO_ERROR;

    // A short wait starts its timer at the time-critical class inside a
    // must-complete section, so that no other thread delays the start; the
    // wait itself runs at the thread's own priority again.
    bool raised = false;
    bool in_must_complete = false;
    ULONG saved_class = 0;
    ULONG saved_level = 0;
    PTIB tib = nullptr;
    if (ms < kPreciseBelowMs && DosGetInfoBlocks(&tib, nullptr) == NO_ERROR && tib) {
        const ULONG priority = tib->tib_ptib2->tib2_ulpri;
        saved_class = (priority >> 8) & 0xFF;
        saved_level = priority & 0xFF;
        ULONG nesting = 0;
        if (DosEnterMustComplete(&nesting) == NO_ERROR) {
            in_must_complete = true;
            raised = saved_class != PRTYC_TIMECRITICAL;
            DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, 0);
        }
    }

    HTIMER timer = 0;
    APIRET rc = DosAsyncTimer(ms, event, &timer);
    if (rc != NO_ERROR) {
        failed = "DosAsyncTimer";
        failed_rc = rc;
    }

    if (raised && tib->tib_ptib2->tib2_ulpri == (PRTYC_TIMECRITICAL << 8)) {
        if (DosSetPriority(PRTYS_THREAD, saved_class, 0, 0) == NO_ERROR)
            DosSetPriority(PRTYS_THREAD, PRTYC_NOCHANGE, static_cast<LONG>(saved_level), 0);
    }
    if (in_must_complete) {
        ULONG nesting = 0;
        DosExitMustComplete(&nesting);
    }

    if (!failed) {
        rc = DosWaitEventSem(event, SEM_INDEFINITE_WAIT);
        if (rc != NO_ERROR && rc != ERROR_INTERRUPT) {
            failed = "DosWaitEventSem";
            failed_rc = rc;
        }
    }
    rc = DosCloseEventSem(event);
    if (rc != NO_ERROR && !failed) {
        failed = "DosCloseEventSem";
        failed_rc = rc;
    }
    if (failed)
        QEL_SetError("[QEL_Delay] : Had error in %s(), rc is 0x%x\n", failed, failed_rc);
}

// Time on the Control Program, all read from the stand-in's clock: the
// high-resolution timer (at the 1.19 MHz of the PC's timer chip), one-shot
// asynchronous timers that post an event semaphore, sleeping, and the system
// values, among them the millisecond count.
#include <cstring>
#include <thread>

#include "doscalls/clock.h"
#include "doscalls/kernel_objects.h"
#include "doscalls/waitable.h"
#include "os2/dos_timers.h"
#include "os2/os2_errors.h"

using namespace os2emu;

namespace {

constexpr ULONG kTimerFrequency = 1193182;

void PostTimerSemaphore(void *arg)
{
    // A semaphore closed before its timer ran is simply not posted.
    DosPostEventSem(reinterpret_cast<HEV>(arg));
}

} // namespace

extern "C" OS2EMU_EXPORT APIRET DosTmrQueryFreq(PULONG pfreq)
{
    if (!pfreq)
        return ERROR_INVALID_PARAMETER;
    *pfreq = kTimerFrequency;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosTmrQueryTime(PQWORD ptime)
{
    if (!ptime)
        return ERROR_INVALID_PARAMETER;
    const unsigned __int128 counts =
        static_cast<unsigned __int128>(clock::Now()) * kTimerFrequency / 1000000000u;
    const uint64_t c = static_cast<uint64_t>(counts);
    ptime->ulLo = static_cast<ULONG>(c);
    ptime->ulHi = static_cast<ULONG>(c >> 32);
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosAsyncTimer(ULONG msec, HSEM hsem, PHTIMER phtimer)
{
    KObject *obj = LookupObject(hsem, KType::event);
    // The system posts the semaphore from outside the process's own threads,
    // so only a shared semaphore will do.
    if (!obj || !(obj->attr & DC_SEM_SHARED))
        return ERROR_INVALID_HANDLE;
    if (!phtimer)
        return ERROR_INVALID_PARAMETER;
    *phtimer = static_cast<HTIMER>(
        clock::Schedule(clock::After(msec), PostTimerSemaphore, reinterpret_cast<void *>(hsem)));
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosStopTimer(HTIMER htimer)
{
    return clock::Cancel(static_cast<uint64_t>(htimer)) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

extern "C" OS2EMU_EXPORT APIRET DosSleep(ULONG msec)
{
    if (msec == 0) {
        std::this_thread::yield();
        return NO_ERROR;
    }
    Waitable w;
    std::unique_lock lk(w.m);
    const WaitResult r = WaitUntil(w, lk, clock::After(msec), [] { return false; });
    return r == WaitResult::interrupted ? ERROR_INTERRUPT : NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosQuerySysInfo(ULONG first, ULONG last, PVOID buf, ULONG buflen)
{
    if (first == 0 || first > last || last > QSV_MAX || !buf)
        return ERROR_INVALID_PARAMETER;
    const uint64_t need = (static_cast<uint64_t>(last) - first + 1) * sizeof(ULONG);
    if (buflen < need)
        return ERROR_BUFFER_OVERFLOW;
    auto *out = static_cast<ULONG *>(buf);
    for (ULONG i = first; i <= last; ++i) {
        ULONG v = 0;
        switch (i) {
        case QSV_MAX_PATH_LENGTH:
            v = 260;
            break;
        case QSV_VERSION_MAJOR:
            v = 20;
            break;
        case QSV_VERSION_MINOR:
            v = 45;
            break;
        case QSV_MS_COUNT:
            v = static_cast<ULONG>(clock::Now() / clock::kNsPerMs);
            break;
        default:
            break;
        }
        std::memcpy(out + (i - first), &v, sizeof v);
    }
    return NO_ERROR;
}

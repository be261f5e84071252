// Event semaphores: a post count, and a post generation that every post moves
// on, so that a post releases each thread waiting at that moment even when
// the semaphore is reset before the thread runs again.
#include "doscalls/clock.h"
#include "doscalls/kernel_objects.h"
#include "doscalls/threads.h"
#include "os2/dos_semaphores.h"
#include "os2/os2_errors.h"

using namespace os2emu;

namespace {
// Implements event semaphores on the shared slot table: each call turns its handle into an object,
// then works on the counts under that object's mutex. The post count tells whether a new wait
// returns at once, while the generation releases threads already asleep. The waiter count links
// waiting with posting and closing.
constexpr uint32_t kMaxPosts = 0xFFFF;
}

extern "C" OS2EMU_EXPORT APIRET DosCreateEventSem(PCSZ name, PHEV phev, ULONG attr, BOOL32 posted)
{
    if (name)
        return ERROR_INVALID_NAME;
    if (!phev || (attr & ~DC_SEM_SHARED))
        return ERROR_INVALID_PARAMETER;
    KObject *obj;
    const LHANDLE h = AllocateObject(KType::event, &obj);
    if (!h)
        return ERROR_TOO_MANY_SEMAPHORES;
    {
        std::lock_guard g(obj->m);
        obj->attr = attr;
        obj->post_count = posted ? 1 : 0;
    }
    *phev = h;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosCloseEventSem(HEV hev)
{
    KObject *obj = LookupObject(hev, KType::event);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    {
        std::lock_guard g(obj->m);
        // A semaphore with sleeping waiters stays open, so its slot is not recycled under them.
        if (obj->event_waiters)
            return ERROR_SEM_BUSY;
    }
    FreeObject(obj);
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosPostEventSem(HEV hev)
{
    KObject *obj = LookupObject(hev, KType::event);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    bool already;
    bool wake;
    {
        std::lock_guard g(obj->m);
        // At 65535 posts the call returns before the count or the generation moves.
        if (obj->post_count >= kMaxPosts)
            return ERROR_TOO_MANY_POSTS;
        already = obj->post_count > 0;
        ++obj->post_count;
        ++obj->post_generation;
        wake = obj->event_waiters > 0;
    }
    // The slot outlives any close, so waking after the unlock is safe and
    // spares the woken threads a round on the lock.
    if (wake)
        obj->cv.notify_all();
    // ERROR_ALREADY_POSTED still means the post counted: two posts from reset return NO_ERROR,
    // then this code, and a reset now reports 2.
    return already ? ERROR_ALREADY_POSTED : NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosResetEventSem(HEV hev, PULONG ppostcount)
{
    KObject *obj = LookupObject(hev, KType::event);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    std::lock_guard g(obj->m);
    const uint32_t n = obj->post_count;
    obj->post_count = 0;
    if (ppostcount)
        *ppostcount = n;
    return n == 0 ? ERROR_ALREADY_RESET : NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosWaitEventSem(HEV hev, ULONG timeout)
{
    KObject *obj = LookupObject(hev, KType::event);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    std::unique_lock lk(obj->m);
    // A wait does not consume the post, so later waits also pass until a reset.
    if (obj->post_count > 0)
        return NO_ERROR;
    if (timeout == SEM_IMMEDIATE_RETURN)
        return ERROR_TIMEOUT;
    const uint64_t seen = obj->post_generation;
    // Finite timeouts follow the emulated clock and saturate just below kForever, so a huge one
    // never turns into an indefinite wait.
    const uint64_t deadline = timeout == SEM_INDEFINITE_WAIT ? clock::kForever : clock::After(timeout);
    // Raised under the lock before sleeping, so a post knows to notify and a close is refused.
    ++obj->event_waiters;
    // Testing the count here would lose a quick post and reset: with seen at 4, the post makes the
    // generation 5 and the reset leaves it there, so the wait still succeeds.
    const WaitResult r = WaitUntil(*obj, lk, deadline, [&] { return obj->post_generation != seen; });
    --obj->event_waiters;
    switch (r) {
    case WaitResult::ready:
        return NO_ERROR;
    case WaitResult::timeout:
        return ERROR_TIMEOUT;
    case WaitResult::interrupted:
        break;
    }
    return ERROR_INTERRUPT;
}

extern "C" OS2EMU_EXPORT APIRET DosQueryEventSem(HEV hev, PULONG ppostcount)
{
    KObject *obj = LookupObject(hev, KType::event);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    if (!ppostcount)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard g(obj->m);
    *ppostcount = obj->post_count;
    return NO_ERROR;
}

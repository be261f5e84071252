// Mutex semaphores: recursive, with an owner ordinal, owner-died after the
// owner's end, and time-outs on the stand-in's clock.
//
// An uncontended request or release is one atomic operation on the object's
// word; only a thread that has to wait takes the object's lock, and it marks
// the word contended so that the release knows to wake it.
#include <unistd.h>

#include "doscalls/clock.h"
#include "doscalls/kernel_objects.h"
#include "doscalls/threads.h"
#include "os2/dos_semaphores.h"
#include "os2/os2_errors.h"

using namespace os2emu;

namespace {

constexpr uint32_t kMaxRequests = 0xFFFF;
constexpr int kSpins = 100;

// Takes the free (or owner-died) semaphore for me; sets died when the last
// owner ended holding it.  keep_contended: other threads still wait.
bool TryTake(KObject *obj, uint32_t me, bool keep_contended, bool &died)
{
    uint64_t w = obj->word.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t owner = static_cast<uint32_t>(w & kOwnerMask);
        if (owner != 0 && owner != kOwnerDied)
            return false;
        const uint64_t mine = me | (keep_contended ? kContended : 0);
        if (obj->word.compare_exchange_weak(w, mine, std::memory_order_acquire)) {
            died = owner == kOwnerDied;
            return true;
        }
    }
}

} // namespace

extern "C" OS2EMU_EXPORT APIRET DosCreateMutexSem(PCSZ name, PHMTX phmtx, ULONG attr, BOOL32 owned)
{
    if (name)
        return ERROR_INVALID_NAME;
    if (!phmtx || (attr & ~DC_SEM_SHARED))
        return ERROR_INVALID_PARAMETER;
    const uint32_t me = SelfTid();
    KObject *obj;
    const LHANDLE h = AllocateObject(KType::mutex, &obj);
    if (!h)
        return ERROR_TOO_MANY_SEMAPHORES;
    obj->attr = attr;
    if (owned) {
        obj->word.store(me);
        obj->count.store(1);
    }
    *phmtx = h;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosCloseMutexSem(HMTX hmtx)
{
    KObject *obj = LookupObject(hmtx, KType::mutex);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    {
        std::lock_guard g(obj->m);
        const uint32_t owner = static_cast<uint32_t>(obj->word.load() & kOwnerMask);
        if ((owner != 0 && owner != kOwnerDied) || obj->waiters)
            return ERROR_SEM_BUSY;
    }
    FreeObject(obj);
    return NO_ERROR;
}

namespace {

// Everything but the two common cases: the owner asking again, the owner
// that ended, a time-out of 0, and waiting: a short spin, then sleeping on
// the object until the owner's release.
__attribute__((noinline)) APIRET RequestSlow(KObject *obj, ULONG timeout)
{
    const uint32_t me = SelfTid();
    if (static_cast<uint32_t>(obj->word.load(std::memory_order_relaxed) & kOwnerMask) == me) {
        const uint32_t n = obj->count.load(std::memory_order_relaxed);
        if (n >= kMaxRequests)
            return ERROR_TOO_MANY_SEM_REQUESTS;
        obj->count.store(n + 1, std::memory_order_relaxed);
        return NO_ERROR;
    }
    bool died = false;
    for (int spin = 0; spin <= kSpins; ++spin) {
        if (TryTake(obj, me, false, died)) {
            obj->count.store(1, std::memory_order_relaxed);
            return died ? ERROR_SEM_OWNER_DIED : NO_ERROR;
        }
        if (timeout == SEM_IMMEDIATE_RETURN)
            return ERROR_TIMEOUT;
        __builtin_ia32_pause();
    }
    const uint64_t deadline = timeout == SEM_INDEFINITE_WAIT ? clock::kForever : clock::After(timeout);
    std::unique_lock lk(obj->m);
    ++obj->waiters;
    const WaitResult r = WaitUntil(*obj, lk, deadline, [&] {
        // Either take it, or leave it marked contended before sleeping, so
        // that its owner's release wakes us.
        for (;;) {
            if (TryTake(obj, me, obj->waiters > 1, died))
                return true;
            uint64_t cur = obj->word.load();
            const uint32_t owner = static_cast<uint32_t>(cur & kOwnerMask);
            if (owner == 0 || owner == kOwnerDied)
                continue;
            if ((cur & kContended) || obj->word.compare_exchange_strong(cur, cur | kContended))
                return false;
        }
    });
    --obj->waiters;
    if (r == WaitResult::ready) {
        obj->count.store(1, std::memory_order_relaxed);
        return died ? ERROR_SEM_OWNER_DIED : NO_ERROR;
    }
    return r == WaitResult::timeout ? ERROR_TIMEOUT : ERROR_INTERRUPT;
}

__attribute__((noinline)) APIRET ReleaseLast(KObject *obj)
{
    obj->count.store(0, std::memory_order_relaxed);
    if (obj->word.exchange(0, std::memory_order_release) & kContended) {
        // Taking the lock once orders this wake after a waiter that is
        // between its look at the word and its sleep.
        { std::lock_guard g(obj->m); }
        obj->cv.notify_all();
    }
    return NO_ERROR;
}

} // namespace

// The free semaphore taken by a thread the stand-in knows is one compare and
// swap; everything else goes to RequestSlow.
extern "C" OS2EMU_EXPORT APIRET DosRequestMutexSem(HMTX hmtx, ULONG timeout)
{
    KObject *obj = LookupObject(hmtx, KType::mutex);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    if (ThreadRec *self = tls_self) {
        uint64_t free_word = 0;
        if (obj->word.compare_exchange_strong(free_word, self->tib2.tib2_ultid, std::memory_order_acquire)) {
            obj->count.store(1, std::memory_order_relaxed);
            return NO_ERROR;
        }
    }
    return RequestSlow(obj, timeout);
}

extern "C" OS2EMU_EXPORT APIRET DosReleaseMutexSem(HMTX hmtx)
{
    KObject *obj = LookupObject(hmtx, KType::mutex);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    // A thread the stand-in has not met yet owns nothing.
    const ThreadRec *self = tls_self;
    if (!self || static_cast<uint32_t>(obj->word.load(std::memory_order_relaxed) & kOwnerMask) !=
                     self->tib2.tib2_ultid)
        return ERROR_NOT_OWNER;
    const uint32_t n = obj->count.load(std::memory_order_relaxed);
    if (n > 1) {
        obj->count.store(n - 1, std::memory_order_relaxed);
        return NO_ERROR;
    }
    return ReleaseLast(obj);
}

extern "C" OS2EMU_EXPORT APIRET DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pcount)
{
    KObject *obj = LookupObject(hmtx, KType::mutex);
    if (!obj)
        return ERROR_INVALID_HANDLE;
    if (!ppid || !ptid || !pcount)
        return ERROR_INVALID_PARAMETER;
    const uint32_t owner = static_cast<uint32_t>(obj->word.load() & kOwnerMask);
    if (owner == kOwnerDied) {
        *ppid = *ptid = 0;
        *pcount = 0;
        return ERROR_SEM_OWNER_DIED;
    }
    *ppid = owner ? static_cast<PID>(getpid()) : 0;
    *ptid = owner;
    *pcount = owner ? obj->count.load(std::memory_order_relaxed) : 0;
    return NO_ERROR;
}

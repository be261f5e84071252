/*
 * kernel_objects.h - the stand-in's semaphores as handle-addressed objects.
 *
 * Objects live in slots that are never freed, only reused: a handle carries
 * the slot's generation, so a closed handle is refused (ERROR_INVALID_HANDLE)
 * instead of reaching a reused slot, and a thread that is woken or
 * interrupted never touches freed memory.
 */
#ifndef OS2EMU_DOSCALLS_KERNEL_OBJECTS_H
#define OS2EMU_DOSCALLS_KERNEL_OBJECTS_H

#include <atomic>
#include <cstdint>

#include "doscalls/waitable.h"
#include "os2/os2_types.h"

namespace os2emu {

enum class KType : uint8_t { free, mutex, event };

struct KObject : Waitable {
    std::atomic<uint32_t> generation{1};
    std::atomic<KType> type{KType::free};
    uint32_t slot = 0;
    ULONG attr = 0;

    // Mutex semaphore.  word: owner ordinal in the low half (kOwnerDied after
    // the owner ended), kContended while a thread may sleep in m/cv.
    std::atomic<uint64_t> word{0};
    std::atomic<uint32_t> count{0}; // requests of the owner; written by the owner only
    uint32_t waiters = 0;    // under m

    // Event semaphore, all under m.
    uint32_t post_count = 0;
    uint64_t post_generation = 0;
    uint32_t event_waiters = 0;
};

inline constexpr uint64_t kOwnerMask = 0xFFFFFFFFull;
inline constexpr uint32_t kOwnerDied = 0xFFFFFFFFu;
inline constexpr uint64_t kContended = 1ull << 32;

// A new object of the type, already typed (its other fields reset); 0 when
// the table is full.
LHANDLE AllocateObject(KType type, KObject **out);
KObject *LookupObject(LHANDLE handle, KType type);
void FreeObject(KObject *obj);

// Marks every mutex semaphore owned by tid as owner-died and wakes its waiters.
void ReleaseMutexesOfEndedThread(uint32_t tid);

} // namespace os2emu

#endif

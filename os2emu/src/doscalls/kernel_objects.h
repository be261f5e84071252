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

inline constexpr uint32_t kChunkBits = 10;
inline constexpr uint32_t kChunkSize = 1u << kChunkBits;
inline constexpr uint32_t kMaxChunks = 1024;

// The slots, kChunkSize to a chunk; a chunk, once made, stays.
extern std::atomic<KObject *> g_object_chunks[kMaxChunks];

// A new object of the type, already typed (its other fields reset); 0 when
// the table is full.
LHANDLE AllocateObject(KType type, KObject **out);
void FreeObject(KObject *obj);

// The live object of that type behind a handle made by AllocateObject, else
// nullptr.  Takes no lock: every semaphore call starts here.
inline KObject *LookupObject(LHANDLE handle, KType type)
{
    const uint32_t index = static_cast<uint32_t>(handle & 0xFFFFFFFFu) - 1;
    if (index >= kChunkSize * kMaxChunks)
        return nullptr;
    KObject *chunk = g_object_chunks[index >> kChunkBits].load(std::memory_order_acquire);
    if (!chunk)
        return nullptr;
    KObject *obj = &chunk[index & (kChunkSize - 1)];
    if (obj->type.load(std::memory_order_acquire) != type ||
        obj->generation.load(std::memory_order_relaxed) != static_cast<uint32_t>(handle >> 32))
        return nullptr;
    return obj;
}

// Marks every mutex semaphore owned by tid as owner-died and wakes its waiters.
void ReleaseMutexesOfEndedThread(uint32_t tid);

} // namespace os2emu

#endif

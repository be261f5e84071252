// The slot table behind semaphore handles: chunks of slots made on demand and
// kept for the life of the process, a free list of slot numbers, and handles
// made of (generation << 32) | (slot number + 1).  Look-ups take no lock.
#include "doscalls/kernel_objects.h"

#include <mutex>
#include <vector>

namespace os2emu {
namespace {

struct Slots {
    std::mutex m;
    uint32_t used = 0;               // slots handed out at least once
    std::vector<uint32_t> free_list;
};

Slots &Table()
{
    static Slots *s = new Slots;
    return *s;
}

KObject *SlotAt(uint32_t index)
{
    KObject *chunk = g_object_chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
}

} // namespace

// Constant-initialised, so it is there before any constructor runs.
std::atomic<KObject *> g_object_chunks[kMaxChunks] = {};

LHANDLE AllocateObject(KType type, KObject **out)
{
    Slots &s = Table();
    std::lock_guard g(s.m);
    uint32_t index;
    if (!s.free_list.empty()) {
        index = s.free_list.back();
        s.free_list.pop_back();
    } else {
        if (s.used == kChunkSize * kMaxChunks)
            return 0;
        index = s.used++;
        auto &chunk = g_object_chunks[index >> kChunkBits];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new KObject[kChunkSize], std::memory_order_release);
    }
    KObject *obj = SlotAt(index);
    obj->slot = index;
    obj->attr = 0;
    obj->word.store(0);
    obj->count.store(0);
    obj->waiters = 0;
    obj->post_count = 0;
    obj->post_generation = 0;
    obj->event_waiters = 0;
    obj->type.store(type, std::memory_order_release);
    *out = obj;
    return (static_cast<LHANDLE>(obj->generation.load()) << 32) | (index + 1);
}

void FreeObject(KObject *obj)
{
    Slots &s = Table();
    std::lock_guard g(s.m);
    obj->type.store(KType::free, std::memory_order_release);
    uint32_t gen = obj->generation.load() + 1;
    obj->generation.store(gen == 0 ? 1 : gen);
    s.free_list.push_back(obj->slot);
}

void ReleaseMutexesOfEndedThread(uint32_t tid)
{
    Slots &s = Table();
    uint32_t used;
    {
        std::lock_guard g(s.m);
        used = s.used;
    }
    for (uint32_t i = 0; i < used; ++i) {
        KObject *obj = SlotAt(i);
        if (!obj || obj->type.load(std::memory_order_acquire) != KType::mutex)
            continue;
        uint64_t w = obj->word.load();
        while ((w & kOwnerMask) == tid) {
            if (obj->word.compare_exchange_weak(w, kOwnerDied | (w & kContended))) {
                obj->count.store(0);
                {
                    std::lock_guard g(obj->m);
                }
                obj->cv.notify_all();
                break;
            }
        }
    }
}

} // namespace os2emu

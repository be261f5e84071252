// Memory objects: page-granular blocks from the system, with the access the
// caller asked for.  The size of each block is kept so that DosFreeMem, which
// gets only the address, can give it back.
#include <sys/mman.h>

#include <mutex>
#include <unordered_map>

#include "os2/dos_memory.h"
#include "os2/os2_errors.h"

namespace {

struct Blocks {
    std::mutex m;
    std::unordered_map<void *, size_t> size_of;
};

Blocks &B()
{
    static auto *b = new Blocks;
    return *b;
}

} // namespace

extern "C" OS2EMU_EXPORT APIRET DosAllocMem(PPVOID ppb, ULONG size, ULONG flags)
{
    const ULONG access = flags & (PAG_READ | PAG_WRITE | PAG_EXECUTE);
    if (!ppb || size == 0 || access == 0 || (flags & ~(access | PAG_COMMIT | OBJ_TILE)))
        return ERROR_INVALID_PARAMETER;
    const size_t bytes = (static_cast<size_t>(size) + 4095) & ~static_cast<size_t>(4095);
    int prot = 0;
    if (flags & PAG_READ)
        prot |= PROT_READ;
    if (flags & PAG_WRITE)
        prot |= PROT_READ | PROT_WRITE;
    if (flags & PAG_EXECUTE)
        prot |= PROT_READ | PROT_EXEC;
    void *p = mmap(nullptr, bytes, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED && (prot & PROT_EXEC))
        p = mmap(nullptr, bytes, prot & ~PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return ERROR_NOT_ENOUGH_MEMORY;
    Blocks &b = B();
    std::lock_guard g(b.m);
    b.size_of.emplace(p, bytes);
    *ppb = p;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosFreeMem(PVOID pb)
{
    Blocks &b = B();
    std::lock_guard g(b.m);
    auto it = b.size_of.find(pb);
    if (it == b.size_of.end())
        return ERROR_INVALID_PARAMETER;
    munmap(it->first, it->second);
    b.size_of.erase(it);
    return NO_ERROR;
}

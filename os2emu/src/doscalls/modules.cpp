// Loadable modules over the dynamic loader.  Handles are our own numbers, so
// a freed or made-up handle is refused instead of reaching the loader; loading
// the same object twice gives the same handle with one more use.
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "os2/dos_modules.h"
#include "os2/os2_errors.h"

namespace {

struct Module {
    void *dl;
    uint32_t uses;
};

struct Modules {
    std::mutex m;
    std::unordered_map<HMODULE, Module> by_handle;
    std::unordered_map<void *, HMODULE> by_dl;
    HMODULE next = 1;
};

Modules &M()
{
    static auto *m = new Modules;
    return *m;
}

void CopyBounded(PSZ buf, ULONG size, const char *text)
{
    if (!buf || size == 0)
        return;
    std::strncpy(buf, text ? text : "", size - 1);
    buf[size - 1] = '\0';
}

} // namespace

extern "C" OS2EMU_EXPORT APIRET DosLoadModule(PSZ failbuf, ULONG failbuf_size, PCSZ name, PHMODULE phmod)
{
    if (!name || !*name || !phmod) {
        CopyBounded(failbuf, failbuf_size, name);
        return ERROR_INVALID_PARAMETER;
    }
    Modules &mods = M();
    std::lock_guard g(mods.m);
    void *dl = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char *why = dlerror();
        CopyBounded(failbuf, failbuf_size, why ? why : name);
        *phmod = 0;
        return why && std::strstr(why, "No such file") ? ERROR_FILE_NOT_FOUND : ERROR_BAD_EXE_FORMAT;
    }
    auto known = mods.by_dl.find(dl);
    if (known != mods.by_dl.end()) {
        ++mods.by_handle[known->second].uses;
        *phmod = known->second;
        return NO_ERROR;
    }
    const HMODULE h = mods.next++;
    mods.by_handle.emplace(h, Module{dl, 1});
    mods.by_dl.emplace(dl, h);
    *phmod = h;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ name, PPFN ppfn)
{
    if (!ppfn)
        return ERROR_INVALID_PARAMETER;
    *ppfn = nullptr;
    Modules &mods = M();
    std::lock_guard g(mods.m);
    auto it = mods.by_handle.find(hmod);
    if (it == mods.by_handle.end())
        return ERROR_INVALID_HANDLE;
    if (ordinal != 0)
        return ERROR_INVALID_ORDINAL;
    if (!name)
        return ERROR_INVALID_PARAMETER;
    dlerror();
    void *sym = dlsym(it->second.dl, name);
    if (dlerror() || !sym)
        return ERROR_INVALID_NAME;
    *ppfn = reinterpret_cast<PFN>(sym);
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosFreeModule(HMODULE hmod)
{
    Modules &mods = M();
    std::lock_guard g(mods.m);
    auto it = mods.by_handle.find(hmod);
    if (it == mods.by_handle.end())
        return ERROR_INVALID_HANDLE;
    void *dl = it->second.dl;
    if (--it->second.uses == 0) {
        mods.by_dl.erase(dl);
        mods.by_handle.erase(it);
    }
    dlclose(dl);
    return NO_ERROR;
}

// Loadable modules over the dynamic loader.  Handles are our own numbers, so
// a freed or made-up handle is refused instead of reaching the loader; loading
// the same object twice gives the same handle with one more use.  The
// system's own modules that the stand-in provides (the video manager) are
// looked up in a table of their own before the loader is asked.
#include <dlfcn.h>
#include <link.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "doscalls/program.h"
#include "os2/dos_modules.h"
#include "os2/os2_errors.h"
#include "vman/vman_state.h"

namespace {

// Maps numeric handles to objects opened with dlopen and to a small table of built-in modules.
// Calls that take a handle test the built-in range first and then by_handle, with the shared state
// guarded by one mutex. A load enters an object in by_handle and by_dl together and the last free
// erases both, so the two maps describe the same objects. A handle works for symbol and name
// queries only between its first load and its last free.
struct Module {
    void *dl;
    uint32_t uses;
};

struct Builtin {
    const char *name;
    bool (*present)();
    PFN (*entry)(const char *name);
};

const Builtin kBuiltins[] = {
    {"VMAN", os2emu::vman::Present, os2emu::vman::EntryNamed},
};
constexpr size_t kBuiltinCount = sizeof kBuiltins / sizeof kBuiltins[0];
// A built-in's handle is this base plus its index in kBuiltins, so the table's order decides the
// numbers; handles of dlopen objects count up from 1.
constexpr HMODULE kFirstBuiltin = 0x7F000001;

struct Modules {
    std::mutex m;
    std::unordered_map<HMODULE, Module> by_handle;
    std::unordered_map<void *, HMODULE> by_dl;
    HMODULE next = 1;
    uint32_t builtin_uses[kBuiltinCount] = {};
};

// The built-in module of that name (any case, ".DLL" or not), or -1.
int BuiltinNamed(const char *name)
{
    std::string upper;
    for (const char *c = name; *c; ++c)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
    // "vman.dll" becomes "VMAN.DLL" and then "VMAN", index 0. A bare ".dll" keeps its four
    // characters, and a name with a directory in front matches no entry.
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DLL") == 0)
        upper.resize(upper.size() - 4);
    for (size_t i = 0; i < kBuiltinCount; ++i)
        if (upper == kBuiltins[i].name)
            return static_cast<int>(i);
    return -1;
}

// The built-in module behind a handle while it is loaded, or -1.
int BuiltinOf(const Modules &mods, HMODULE h)
{
    // With one table entry only 0x7F000001 passes. A use count of 0 then gives -1, so a freed
    // built-in is refused like an unknown handle.
    if (h < kFirstBuiltin || h >= kFirstBuiltin + kBuiltinCount)
        return -1;
    const size_t i = h - kFirstBuiltin;
    return mods.builtin_uses[i] ? static_cast<int>(i) : -1;
}

Modules &M()
{
    // Never deleted, so calls made during static destruction still find the mutex and maps alive.
    static auto *m = new Modules;
    return *m;
}

void CopyBounded(PSZ buf, ULONG size, const char *text)
{
    if (!buf || size == 0)
        return;
    // Null text becomes an empty string; with size 4, "VMAN" is cut to "VMA" and its terminator.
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
    // Held from dlopen through the map update, so that no other load or free sees the loader's
    // count and ours out of step.
    std::lock_guard g(mods.m);
    if (const int b = BuiltinNamed(name); b >= 0) {
        if (!kBuiltins[b].present()) {
            CopyBounded(failbuf, failbuf_size, kBuiltins[b].name);
            *phmod = 0;
            return ERROR_FILE_NOT_FOUND;
        }
        ++mods.builtin_uses[b];
        *phmod = kFirstBuiltin + static_cast<HMODULE>(b);
        return NO_ERROR;
    }
    void *dl = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *why = dlerror();
        CopyBounded(failbuf, failbuf_size, why ? why : name);
        *phmod = 0;
        return why && std::strstr(why, "No such file") ? ERROR_FILE_NOT_FOUND : ERROR_BAD_EXE_FORMAT;
    }
    // dlopen returns the same pointer for an object already open and raises its own count, which
    // DosFreeModule later pays back.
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
    if (const int b = BuiltinOf(mods, hmod); b >= 0) {
        if (ordinal != 0)
            return ERROR_INVALID_ORDINAL;
        if (!name)
            return ERROR_INVALID_PARAMETER;
        *ppfn = kBuiltins[b].entry(name);
        return *ppfn ? NO_ERROR : ERROR_INVALID_NAME;
    }
    auto it = mods.by_handle.find(hmod);
    if (it == mods.by_handle.end())
        return ERROR_INVALID_HANDLE;
    if (ordinal != 0)
        return ERROR_INVALID_ORDINAL;
    if (!name)
        return ERROR_INVALID_PARAMETER;
    // Clears any older error, so the check after dlsym sees only that call's result.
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
    if (const int b = BuiltinOf(mods, hmod); b >= 0) {
        --mods.builtin_uses[b];
        return NO_ERROR;
    }
    auto it = mods.by_handle.find(hmod);
    if (it == mods.by_handle.end())
        return ERROR_INVALID_HANDLE;
    // Copied out first, because erasing the entry invalidates the iterator.
    void *dl = it->second.dl;
    if (--it->second.uses == 0) {
        mods.by_dl.erase(dl);
        mods.by_handle.erase(it);
    }
    // Runs on every free, not just the last: two loads made two dlopen calls and need two dlclose
    // calls.
    dlclose(dl);
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch)
{
    if (!pch)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (hmod == os2emu::program::kModule) {
        path = os2emu::program::Path();
    } else {
        Modules &mods = M();
        std::lock_guard g(mods.m);
        if (const int b = BuiltinOf(mods, hmod); b >= 0) {
            path = kBuiltins[b].name;
        } else {
            auto it = mods.by_handle.find(hmod);
            if (it == mods.by_handle.end())
                return ERROR_INVALID_HANDLE;
            // The name belongs to the loader, so it is copied while the lock keeps a free from
            // unloading the object.
            link_map *map = nullptr;
            if (dlinfo(it->second.dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
                return ERROR_INVALID_HANDLE;
            path = map->l_name;
        }
    }
    // The terminator counts: "VMAN" needs cbName of at least 5, and a shorter buffer is left
    // untouched.
    if (path.size() + 1 > cbName)
        return ERROR_BAD_LENGTH;
    std::memcpy(pch, path.c_str(), path.size() + 1);
    return NO_ERROR;
}

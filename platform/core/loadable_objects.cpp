// Loadable objects and their entry points by name, over the system's module
// calls.
#include "os2/os2.h"
#include "qel_error.h"
#include "qel_stdlib.h"

namespace {
constexpr ULONG kFailNameSize = 512;
}

extern "C" QEL_EXPORT uintptr_t QEL_LoadObject(const char *name)
{
    // Starts empty so that the error text below has a valid string even if the call writes nothing
    // into it.
    char failed[kFailNameSize] = "";
    HMODULE module = 0;
    const APIRET rc = DosLoadModule(failed, sizeof failed, name, &module);
    // On failure the buffer holds the name of the module that could not be loaded, which may be
    // one that the requested module depends on, so the text reports both names.
    if (rc != NO_ERROR || module == 0) {
        QEL_SetError("Failed loading %s: %s", name, failed);
        return 0;
    }
    return module;
}

extern "C" QEL_EXPORT void *QEL_LoadFunction(uintptr_t handle, const char *name)
{
    PFN entry = nullptr;
    // Ordinal 0 asks for the lookup by name.
    const APIRET rc = DosQueryProcAddr(handle, 0, name, &entry);
    if (!entry) {
        const char *reason = rc == ERROR_INVALID_HANDLE ? "Invalid module handle"
                             : rc == ERROR_INVALID_NAME ? "Symbol not found"
                                                        : "Unknown error";
        QEL_SetError("Failed loading %s: %s", name, reason);
        return nullptr;
    }
    return reinterpret_cast<void *>(entry);
}

extern "C" QEL_EXPORT void QEL_UnloadObject(uintptr_t handle)
{
    // 0 is what QEL_LoadObject returns on failure, so such a result can be passed here and nothing
    // happens.
    if (handle)
        DosFreeModule(handle);
}

/*
 * runtime.h - what the stand-in's C runtime adds for OS/2 programs: starting
 * and ending threads, and the module entry that runs a library's own
 * initialisation when it is loaded and its termination when it is unloaded.
 */
#ifndef OS2_RUNTIME_H
#define OS2_RUNTIME_H

#include "os2/os2_types.h"

OS2EMU_BEGIN_DECLS

/* Starts start(arg) on a new thread with at least stack_size bytes of stack
 * (stack, the caller's memory, is not used); returns the new thread's
 * ordinal, which the thread itself sees from its first instruction, or -1. */
OS2EMU_EXPORT int _beginthread(void (*start)(void *), void *stack, unsigned stack_size, void *arg);
/* Ends the calling thread (its C++ objects are destroyed on the way out). */
OS2EMU_EXPORT void _endthread(void);

OS2EMU_END_DECLS

#ifdef __cplusplus
/*
 * The module entry of a library: OS2EMU_MODULE_INITTERM(fn) in one source
 * file of the library calls fn(module, 0) when the library is loaded (after
 * the runtime's own start-up) and fn(module, 1) when it is unloaded.  The
 * module value identifies the library (its load address).  The object that
 * makes the calls is named os2emu_module_entry_<fn>, so that a static link can
 * be told to keep it (-Wl,--undefined=os2emu_module_entry_<fn>).
 */
#include <dlfcn.h>

namespace os2emu_runtime {

template <ULONG (*Fn)(uintptr_t, ULONG)>
struct ModuleEntry {
    static uintptr_t Module()
    {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&ModuleEntry::Module), &info) && info.dli_fbase)
            return reinterpret_cast<uintptr_t>(info.dli_fbase);
        return 0;
    }
    ModuleEntry() { Fn(Module(), 0); }
    ~ModuleEntry() { Fn(Module(), 1); }
};

} // namespace os2emu_runtime

#define OS2EMU_MODULE_INITTERM(fn) \
    extern "C" { __attribute__((used)) os2emu_runtime::ModuleEntry<fn> os2emu_module_entry_##fn; }
#endif

#endif

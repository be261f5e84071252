/*
 * startup.h - the library's own start-up pieces outside the subsystem
 * flags: the fatal-signal hooks that QEL_Init installs, and the module entry
 * with the exception handler that it registers for the loading thread.
 */
#ifndef QEL_CORE_STARTUP_H
#define QEL_CORE_STARTUP_H

#include <cstdint>

#include "os2/dos_exceptions.h"

extern "C" {

void QEL_HookFatalSignals(void);
void QEL_UnhookFatalSignals(void);
void QEL_OnFatalSignal(int sig);

// flag 0 when the library is loaded, 1 when it is unloaded; always 1.
ULONG QEL_DllInitTerm(uintptr_t module, ULONG flag);
ULONG QEL_FatalExceptionHandler(PEXCEPTIONREPORTRECORD report, EXCEPTIONREGISTRATIONRECORD *registration,
                                PCONTEXTRECORD context, PVOID dispatcher_context);

}

#endif

/*
 * dos_threads.h - threads of the Control Program: information blocks, waiting,
 * killing, priorities, must-complete and critical sections.
 *
 * Threads are started with the runtime's _beginthread (os2/runtime.h); every
 * thread of the process, however it was started, gets an OS/2-style ordinal
 * the first time it meets the stand-in (the first thread is 1), and ordinals
 * are never reused.  DosKillThread cannot be done safely here and always
 * fails with ERROR_BUSY; callers take their fallback path.
 */
#ifndef OS2_DOS_THREADS_H
#define OS2_DOS_THREADS_H

#include "os2/dos_exceptions.h"
#include "os2/os2_types.h"

/* Thread information block, second part: ordinal, priority (class in bits 8
 * to 15, level in bits 0 to 7), must-complete nesting. */
typedef struct TIB2 {
    ULONG tib2_ultid;
    ULONG tib2_ulpri;
    ULONG tib2_version;
    USHORT tib2_usMCCount;
    USHORT tib2_fMCForceFlag;
} TIB2, *PTIB2;

typedef struct TIB {
    PEXCEPTIONREGISTRATIONRECORD tib_pexchain; /* head of the handler chain */
    PVOID tib_pstack;
    PVOID tib_pstacklimit;
    PTIB2 tib_ptib2;
    ULONG tib_version;
    ULONG tib_ordinal;
} TIB, *PTIB;

/* Process information block.  pib_hmte is the program's module, whose path
 * DosQueryModuleName gives; pib_pchcmd holds the same path, a zero, the
 * arguments separated by blanks and two zeros. */
typedef struct PIB {
    ULONG pib_ulpid;
    ULONG pib_ulppid;
    LHANDLE pib_hmte;
    PCHAR pib_pchcmd;
    PCHAR pib_pchenv;
    ULONG pib_flstatus;
    ULONG pib_ultype;
} PIB, *PPIB;

#define DCWW_WAIT 0u
#define DCWW_NOWAIT 1u

#define PRTYS_PROCESS 0u
#define PRTYS_PROCESSTREE 1u
#define PRTYS_THREAD 2u

#define PRTYC_NOCHANGE 0u
#define PRTYC_IDLETIME 1u
#define PRTYC_REGULAR 2u
#define PRTYC_TIMECRITICAL 3u
#define PRTYC_FOREGROUNDSERVER 4u

#define PRTYD_MINIMUM (-31)
#define PRTYD_MAXIMUM 31

OS2EMU_BEGIN_DECLS

/* The calling thread's and the process's information blocks (either may be NULL). */
OS2EMU_EXPORT APIRET APIENTRY DosGetInfoBlocks(PTIB *pptib, PPIB *pppib);
/* Waits for thread *ptid (0: any other thread, whose ordinal is stored back).
 * A thread that has already ended gives 0 at once; one that never existed, or
 * the caller itself, ERROR_INVALID_THREADID. */
OS2EMU_EXPORT APIRET APIENTRY DosWaitThread(PTID ptid, ULONG option);
OS2EMU_EXPORT APIRET APIENTRY DosKillThread(TID tid);
/* A class other than PRTYC_NOCHANGE sets the level to delta (clamped to 0..31);
 * PRTYC_NOCHANGE adds delta to the level.  id 0 is the caller (or its process). */
OS2EMU_EXPORT APIRET APIENTRY DosSetPriority(ULONG scope, ULONG pclass, LONG delta, ULONG id);
OS2EMU_EXPORT APIRET APIENTRY DosEnterMustComplete(PULONG pnesting);
OS2EMU_EXPORT APIRET APIENTRY DosExitMustComplete(PULONG pnesting);
/* A process-wide recursive lock: other threads that enter wait until it is left. */
OS2EMU_EXPORT APIRET APIENTRY DosEnterCritSec(void);
OS2EMU_EXPORT APIRET APIENTRY DosExitCritSec(void);

OS2EMU_END_DECLS

#endif

/*
 * dos_timers.h - time on the Control Program: the high-resolution timer, the
 * asynchronous one-shot timer that posts an event semaphore, sleeping, and
 * the system values (among them the millisecond count).
 *
 * All of them read one clock, which tests may freeze, speed up or advance
 * (os2emu/control_doscalls.h).
 */
#ifndef OS2_DOS_TIMERS_H
#define OS2_DOS_TIMERS_H

#include "os2/dos_semaphores.h"
#include "os2/os2_types.h"

typedef struct QWORD {
    ULONG ulLo;
    ULONG ulHi;
} QWORD, *PQWORD;

typedef LHANDLE HTIMER;
typedef HTIMER *PHTIMER;

/* Indexes of DosQuerySysInfo. */
#define QSV_MAX_PATH_LENGTH 1u
#define QSV_VERSION_MAJOR 11u
#define QSV_VERSION_MINOR 12u
#define QSV_VERSION_REVISION 13u
#define QSV_MS_COUNT 14u
#define QSV_MAX 26u

OS2EMU_BEGIN_DECLS

/* Counts per second of the high-resolution timer (1193182). */
OS2EMU_EXPORT APIRET APIENTRY DosTmrQueryFreq(PULONG pfreq);
OS2EMU_EXPORT APIRET APIENTRY DosTmrQueryTime(PQWORD ptime);
/* Posts hsem (a shared event semaphore) once, msec milliseconds from now. */
OS2EMU_EXPORT APIRET APIENTRY DosAsyncTimer(ULONG msec, HSEM hsem, PHTIMER phtimer);
OS2EMU_EXPORT APIRET APIENTRY DosStopTimer(HTIMER htimer);
OS2EMU_EXPORT APIRET APIENTRY DosSleep(ULONG msec);
/* Values first..last into buf, 4 bytes each. */
OS2EMU_EXPORT APIRET APIENTRY DosQuerySysInfo(ULONG first, ULONG last, PVOID buf, ULONG buflen);

OS2EMU_END_DECLS

#endif

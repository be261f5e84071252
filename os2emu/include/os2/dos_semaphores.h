/*
 * dos_semaphores.h - mutex and event semaphores of the Control Program.
 *
 * Mutex semaphores are recursive: the owner may request one again and must
 * release it as often.  When the owner ends while holding one, the next
 * request gets ownership with ERROR_SEM_OWNER_DIED.  A post of an event
 * semaphore releases every thread waiting at that moment, even when the
 * semaphore is reset again before they run.  Only unnamed semaphores exist
 * here (a name gives ERROR_INVALID_NAME).  Time-outs are in milliseconds of the
 * stand-in's clock (see os2emu/control_doscalls.h).
 */
#ifndef OS2_DOS_SEMAPHORES_H
#define OS2_DOS_SEMAPHORES_H

#include "os2/os2_types.h"

typedef LHANDLE HMTX;
typedef HMTX *PHMTX;
typedef LHANDLE HEV;
typedef HEV *PHEV;
typedef LHANDLE HSEM;

#define DC_SEM_SHARED 0x01u
#define SEM_INDEFINITE_WAIT 0xFFFFFFFFu
#define SEM_IMMEDIATE_RETURN 0u

OS2EMU_BEGIN_DECLS

OS2EMU_EXPORT APIRET APIENTRY DosCreateMutexSem(PCSZ name, PHMTX phmtx, ULONG attr, BOOL32 owned);
OS2EMU_EXPORT APIRET APIENTRY DosCloseMutexSem(HMTX hmtx);
OS2EMU_EXPORT APIRET APIENTRY DosRequestMutexSem(HMTX hmtx, ULONG timeout);
OS2EMU_EXPORT APIRET APIENTRY DosReleaseMutexSem(HMTX hmtx);
/* Owner's process and thread (0 when unowned) and the request count. */
OS2EMU_EXPORT APIRET APIENTRY DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pcount);

OS2EMU_EXPORT APIRET APIENTRY DosCreateEventSem(PCSZ name, PHEV phev, ULONG attr, BOOL32 posted);
OS2EMU_EXPORT APIRET APIENTRY DosCloseEventSem(HEV hev);
/* ERROR_ALREADY_POSTED when it was posted already (the post count still grows). */
OS2EMU_EXPORT APIRET APIENTRY DosPostEventSem(HEV hev);
/* Gives the post count and resets it; ERROR_ALREADY_RESET when it was 0. */
OS2EMU_EXPORT APIRET APIENTRY DosResetEventSem(HEV hev, PULONG ppostcount);
/* 0 when posted, ERROR_TIMEOUT, or ERROR_INTERRUPT when the wait was interrupted. */
OS2EMU_EXPORT APIRET APIENTRY DosWaitEventSem(HEV hev, ULONG timeout);
OS2EMU_EXPORT APIRET APIENTRY DosQueryEventSem(HEV hev, PULONG ppostcount);

OS2EMU_END_DECLS

#endif

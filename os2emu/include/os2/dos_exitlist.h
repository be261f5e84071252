/*
 * dos_exitlist.h - the process's exit list: routines that run when the
 * process ends, lowest order first (routines of one order in the order they
 * were added), each called with the reason the process ends.  Plain C.
 *
 * The stand-in runs the list when the process exits normally (from exit()
 * or the end of main); a test can run it before that through
 * os2emu_RunExitList (os2emu/control_doscalls.h).  A routine ends its turn
 * by returning; DosExitList(EXLST_EXIT, ...) inside it is accepted and does
 * nothing more.  A routine is never called twice.
 */
#ifndef OS2_DOS_EXITLIST_H
#define OS2_DOS_EXITLIST_H

#include "os2/os2_types.h"

/* The low byte of the order code says what to do; for EXLST_ADD the next byte
 * is the routine's order (0x9901: add, order 0x99). */
#define EXLST_ADD 1u
#define EXLST_REMOVE 2u
#define EXLST_EXIT 3u

/* Reasons given to a routine. */
#define TC_EXIT 0u
#define TC_HARDERROR 1u
#define TC_TRAP 2u
#define TC_KILLPROCESS 3u

typedef VOID(APIENTRY *PFNEXITLIST)(ULONG ulReason);

OS2EMU_BEGIN_DECLS

/* EXLST_ADD of a routine already listed moves it to the new order;
 * EXLST_REMOVE of one not listed gives ERROR_INVALID_PARAMETER; EXLST_EXIT
 * outside the running of the list gives ERROR_INVALID_FUNCTION. */
OS2EMU_EXPORT APIRET APIENTRY DosExitList(ULONG ulOrderCode, PFNEXITLIST pfn);

OS2EMU_END_DECLS

#endif

/*
 * dos_modules.h - loadable modules of the Control Program, over the dynamic
 * loader.  A module name is a file name as the dynamic loader takes it,
 * except for the system's own modules that the stand-in provides itself:
 * "VMAN" (os2/vman.h; entry "VMIEntry"), there only while the machine has a
 * video manager.  Their names are matched without regard to case.
 */
#ifndef OS2_DOS_MODULES_H
#define OS2_DOS_MODULES_H

#include "os2/os2_types.h"

typedef LHANDLE HMODULE;
typedef HMODULE *PHMODULE;

OS2EMU_BEGIN_DECLS

/* On failure the buffer receives what the loader said about the object that
 * failed (cut to the buffer, zero-ended); ERROR_FILE_NOT_FOUND when no such
 * file was found, ERROR_BAD_EXE_FORMAT for any other refusal. */
OS2EMU_EXPORT APIRET APIENTRY DosLoadModule(PSZ failbuf, ULONG failbuf_size, PCSZ name, PHMODULE phmod);
/* By name only (ordinal 0): ERROR_INVALID_HANDLE for an unknown module,
 * ERROR_INVALID_NAME for an entry that is not there, ERROR_INVALID_ORDINAL for
 * a lookup by ordinal. */
OS2EMU_EXPORT APIRET APIENTRY DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ name, PPFN ppfn);
OS2EMU_EXPORT APIRET APIENTRY DosFreeModule(HMODULE hmod);
/* The full path of a module: one loaded with DosLoadModule, or the program
 * itself (the pib_hmte of DosGetInfoBlocks), whose path is the real
 * executable's unless the test control set another (os2emu_SetProgramPath).
 * ERROR_BAD_LENGTH when the path and its zero do not fit in cbName bytes;
 * ERROR_INVALID_HANDLE for an unknown module. */
OS2EMU_EXPORT APIRET APIENTRY DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch);

OS2EMU_END_DECLS

#endif

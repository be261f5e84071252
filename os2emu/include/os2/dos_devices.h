/*
 * dos_devices.h - opening, controlling and closing devices through the
 * Control Program's file calls.  Plain C.
 *
 * Only devices are opened here: the name is a device name, padded with
 * blanks to 8 characters or not, in any case ("GAME$   ").  The stand-in
 * has one such device, the game port (os2/gamedd.h), and only while the
 * machine has it (os2emu/control_gamedd.h); any other name gives
 * ERROR_FILE_NOT_FOUND.  Open flags must ask to open an existing object
 * (OPEN_ACTION_OPEN_IF_EXISTS) and not to create one; the access and sharing
 * mode is kept but every open is granted.  The size, attributes and extended
 * attributes are not used.
 *
 * DosDevIOCtl passes a parameter block and a data block in both directions:
 * on entry *pcbParmLen and *pcbDataLen say how many bytes go in, on return
 * how many came back.  A data block smaller than the function's gives
 * ERROR_BUFFER_OVERFLOW; an unknown category or function
 * ERROR_INVALID_FUNCTION.
 */
#ifndef OS2_DOS_DEVICES_H
#define OS2_DOS_DEVICES_H

#include "os2/os2_types.h"

typedef LHANDLE HFILE;
typedef HFILE *PHFILE;

/* fsOpenFlags. */
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000u
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001u
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002u
#define OPEN_ACTION_FAIL_IF_NEW 0x0000u
#define OPEN_ACTION_CREATE_IF_NEW 0x0010u

/* fsOpenMode. */
#define OPEN_ACCESS_READONLY 0x0000u
#define OPEN_ACCESS_WRITEONLY 0x0001u
#define OPEN_ACCESS_READWRITE 0x0002u
#define OPEN_SHARE_DENYREADWRITE 0x0010u
#define OPEN_SHARE_DENYWRITE 0x0020u
#define OPEN_SHARE_DENYREAD 0x0030u
#define OPEN_SHARE_DENYNONE 0x0040u

/* *pulAction. */
#define FILE_EXISTED 0x0001u

#define FILE_NORMAL 0x0000u

OS2EMU_BEGIN_DECLS

/* peaop2 must be NULL. */
OS2EMU_EXPORT APIRET APIENTRY DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
                                      ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
OS2EMU_EXPORT APIRET APIENTRY DosClose(HFILE hFile);
OS2EMU_EXPORT APIRET APIENTRY DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams,
                                          ULONG cbParmLenMax, PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax,
                                          PULONG pcbDataLen);

OS2EMU_END_DECLS

#endif

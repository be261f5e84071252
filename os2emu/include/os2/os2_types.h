/*
 * os2_types.h - the basic types of the OS/2 interfaces as the stand-in declares
 * them: ULONG and APIRET are 32 bits wide, handles are opaque pointer-sized
 * values.  Plain C.
 */
#ifndef OS2_OS2_TYPES_H
#define OS2_OS2_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "os2emu/export.h"

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
typedef uint32_t BOOL32;
typedef ULONG BOOL;
typedef void VOID;

typedef ULONG *PULONG;
typedef LONG *PLONG;
typedef USHORT *PUSHORT;
typedef void *PVOID;
typedef PVOID *PPVOID;
typedef char *PSZ;
typedef const char *PCSZ;
typedef char *PCHAR;

typedef ULONG APIRET;
typedef uintptr_t LHANDLE;
typedef ULONG PID;
typedef ULONG TID;
typedef TID *PTID;
typedef PID *PPID;

typedef int (*PFN)(void);
typedef PFN *PPFN;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define APIENTRY

#endif

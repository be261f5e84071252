/*
 * dos_memory.h - memory objects of the Control Program: page-aligned blocks,
 * committed at once (PAG_COMMIT is taken as given).
 */
#ifndef OS2_DOS_MEMORY_H
#define OS2_DOS_MEMORY_H

#include "os2/os2_types.h"

#define PAG_READ 0x1u
#define PAG_WRITE 0x2u
#define PAG_EXECUTE 0x4u
#define PAG_COMMIT 0x10u
#define OBJ_TILE 0x40u

OS2EMU_BEGIN_DECLS

OS2EMU_EXPORT APIRET APIENTRY DosAllocMem(PPVOID ppb, ULONG size, ULONG flags);
OS2EMU_EXPORT APIRET APIENTRY DosFreeMem(PVOID pb);

OS2EMU_END_DECLS

#endif

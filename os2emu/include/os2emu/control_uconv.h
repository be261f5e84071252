/*
 * control_uconv.h - test control of Unicode conversion (os2/uconv.h): the
 * process's code page, failures of object creation, and the objects alive.
 */
#ifndef OS2EMU_CONTROL_UCONV_H
#define OS2EMU_CONTROL_UCONV_H

#include <stdint.h>

#include "os2emu/export.h"

OS2EMU_BEGIN_DECLS

/* The code page that an empty code-set name means (850 at first); objects
 * made before keep theirs. */
OS2EMU_EXPORT void os2emu_UconvSetCodePage(uint32_t code_page);
OS2EMU_EXPORT uint32_t os2emu_UconvCodePage(void);
/* The next `times` UniCreateUconvObject calls (-1: every call, 0: none) fail
 * with rc. */
OS2EMU_EXPORT void os2emu_UconvFailCreate(int rc, int times);
/* Objects made and not yet freed. */
OS2EMU_EXPORT int os2emu_UconvObjects(void);
/* Code page 850, no failures. */
OS2EMU_EXPORT void os2emu_UconvReset(void);

OS2EMU_END_DECLS

#endif

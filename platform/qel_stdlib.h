/*
 * qel_stdlib.h - number scanning, a case-insensitive comparison, a backward
 * copy, CPU feature queries and loadable objects.
 */
#ifndef QEL_STDLIB_H
#define QEL_STDLIB_H

#include "qel_begin.h"

QEL_BEGIN_DECLS

/* Unsigned scans without sign or leading blanks; base 0 means 16 after "0x",
 * else 10.  end, when not NULL, receives the first character not used. */
QEL_EXPORT uint32_t QEL_strtoul(const char *text, char **end, int base);
QEL_EXPORT uint64_t QEL_strtoull(const char *text, char **end, int base);
/* Compares at most n characters, folding A-Z; a string and its prefix compare equal. */
QEL_EXPORT int QEL_strncasecmp(const char *a, const char *b, uint32_t n);
/* Copies len bytes from the last one backwards; safe when dst lies above src. */
QEL_EXPORT void *QEL_revcpy(void *dst, const void *src, uint32_t len);

QEL_EXPORT int QEL_HasRDTSC(void);
QEL_EXPORT int QEL_HasMMX(void);
QEL_EXPORT int QEL_HasMMXExt(void);
QEL_EXPORT int QEL_Has3DNow(void);
QEL_EXPORT int QEL_Has3DNowExt(void);
QEL_EXPORT int QEL_HasSSE(void);
QEL_EXPORT int QEL_HasSSE2(void);
QEL_EXPORT int QEL_HasAltiVec(void);

/* Module handles are the system's; 0 means none (the error text says why). */
QEL_EXPORT uintptr_t QEL_LoadObject(const char *name);
QEL_EXPORT void *QEL_LoadFunction(uintptr_t handle, const char *name);
QEL_EXPORT void QEL_UnloadObject(uintptr_t handle);

QEL_END_DECLS

#endif

/*
 * export.h - the mark that makes a function part of libos2emu.so's interface
 * (the OS/2 calls, the runtime's calls and the test-control interface).
 * Everything else in the stand-in stays hidden.
 */
#ifndef OS2EMU_EXPORT_H
#define OS2EMU_EXPORT_H

#if defined(__GNUC__)
#define OS2EMU_EXPORT __attribute__((visibility("default")))
#else
#define OS2EMU_EXPORT
#endif

#ifdef __cplusplus
#define OS2EMU_BEGIN_DECLS extern "C" {
#define OS2EMU_END_DECLS }
#else
#define OS2EMU_BEGIN_DECLS
#define OS2EMU_END_DECLS
#endif

#endif

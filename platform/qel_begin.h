/*
 * qel_begin.h - what every public header of qel12 starts with: the fixed-width
 * types and the mark that makes a function part of the library's interface.
 */
#ifndef QEL_BEGIN_H
#define QEL_BEGIN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QEL_EXPORT __attribute__((visibility("default")))
#else
#define QEL_EXPORT
#endif

#ifdef __cplusplus
#define QEL_BEGIN_DECLS extern "C" {
#define QEL_END_DECLS }
#else
#define QEL_BEGIN_DECLS
#define QEL_END_DECLS
#endif

#endif

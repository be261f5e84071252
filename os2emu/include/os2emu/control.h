/*
 * control.h - the test-control interface of the OS/2 stand-in: what tests and
 * examples use to configure the simulated machine, inject input and read back
 * what the libraries made it do.  Applications of the libraries never use it.
 */
#ifndef OS2EMU_CONTROL_H
#define OS2EMU_CONTROL_H

#include <stdint.h>

#if defined(__GNUC__)
#define OS2EMU_EXPORT __attribute__((visibility("default")))
#else
#define OS2EMU_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif

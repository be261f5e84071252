/*
 * fourcc.h - four-character codes, the names that DIVE and the video manager
 * give colour encodings: the four characters in memory order, read as one
 * little-endian 32-bit value ("R565" is 'R' | '5' << 8 | '6' << 16 | '5' << 24).
 * Plain C.
 */
#ifndef OS2_FOURCC_H
#define OS2_FOURCC_H

#include "os2/os2_types.h"

typedef ULONG FOURCC;

#define MAKEFOURCC(a, b, c, d) \
    ((FOURCC)(UCHAR)(a) | ((FOURCC)(UCHAR)(b) << 8) | ((FOURCC)(UCHAR)(c) << 16) | ((FOURCC)(UCHAR)(d) << 24))

/* The encodings the simulated display knows.  LUT8: 8-bit indices into the
 * 256-entry palette.  R555, R565: 16-bit little-endian words, red in the top
 * bits.  RGB3: bytes red, green, blue.  BGR3: bytes blue, green, red.  BGR4:
 * bytes blue, green, red and one unused byte. */
#define FOURCC_LUT8 MAKEFOURCC('L', 'U', 'T', '8')
#define FOURCC_R555 MAKEFOURCC('R', '5', '5', '5')
#define FOURCC_R565 MAKEFOURCC('R', '5', '6', '5')
#define FOURCC_RGB3 MAKEFOURCC('R', 'G', 'B', '3')
#define FOURCC_BGR3 MAKEFOURCC('B', 'G', 'R', '3')
#define FOURCC_BGR4 MAKEFOURCC('B', 'G', 'R', '4')

#endif

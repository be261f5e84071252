/*
 * pm_types.h - the types that the Presentation Manager's window calls
 * (os2/pm_win.h) and graphics calls (os2/pm_gpi.h) share: handles, message
 * parameters and their packing, points, rectangles.  Plain C.
 *
 * Handles are pointer-sized types whose values fit in 32 bits, so programs
 * may keep them in ULONGs and pass them through MPFROMLONG as on the real
 * system.  Message parameters and results are pointer-sized, as the libraries pass
 * pointers through them; the packing macros put two 16-bit values into the
 * low 32 bits (first value in the low half), as a 32-bit PM program sees them.
 */
#ifndef OS2_PM_TYPES_H
#define OS2_PM_TYPES_H

#include "os2/os2_types.h"

typedef LHANDLE HAB;      /* anchor block of a thread */
typedef LHANDLE HMQ;      /* message queue */
typedef LHANDLE HWND;     /* window */
typedef LHANDLE HPS;      /* presentation space */
typedef LHANDLE HDC;      /* device context (not used here; always 0) */
typedef LHANDLE HRGN;     /* GPI region */
typedef LHANDLE HBITMAP;  /* GPI bitmap */
typedef LHANDLE HPOINTER; /* mouse pointer or icon */
typedef HWND *PHWND;

typedef void *MPARAM;
typedef void *MRESULT;
typedef MPARAM *PMPARAM;

#define NULLHANDLE ((LHANDLE)0)
#define EXPENTRY

/* A window procedure. */
typedef MRESULT(EXPENTRY *PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

typedef struct POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

/* Left and bottom are inside the rectangle, right and top just outside;
 * y grows upward. */
typedef struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL, *PRECTL;

/* Packing message parameters and results. */
#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(p))
#define MPFROMHWND(h) ((MPARAM)(uintptr_t)(h))
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) ((MPARAM)(uintptr_t)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define MPFROMSH2CH(s, c1, c2) \
    ((MPARAM)(uintptr_t)((ULONG)(USHORT)(s) | ((ULONG)(UCHAR)(c1) << 16) | ((ULONG)(UCHAR)(c2) << 24)))

#define PVOIDFROMMP(mp) ((PVOID)(mp))
#define HWNDFROMMP(mp) ((HWND)(uintptr_t)(mp))
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((ULONG)(uintptr_t)(mp) >> 16))
#define CHAR1FROMMP(mp) ((UCHAR)(uintptr_t)(mp))
#define CHAR2FROMMP(mp) ((UCHAR)((ULONG)(uintptr_t)(mp) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)((ULONG)(uintptr_t)(mp) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)((ULONG)(uintptr_t)(mp) >> 24))

#define MRFROMP(p) ((MRESULT)(p))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define MRFROMSHORT(s) ((MRESULT)(uintptr_t)(USHORT)(s))
#define PVOIDFROMMR(mr) ((PVOID)(mr))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(uintptr_t)(mr))

#endif

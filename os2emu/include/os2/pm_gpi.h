/*
 * pm_gpi.h - the Presentation Manager's graphics calls (PMGPI) that the
 * stand-in provides: regions and bitmaps.  Presentation spaces come from the
 * window calls (os2/pm_win.h).  Plain C.
 *
 * How the stand-in behaves where a choice had to be made:
 * - Regions are sets of pixels kept as rectangles in bands from the top down,
 *   each band's rectangles from left to right, merged where they can be, so
 *   two regions with the same pixels list the same rectangles.  Every region
 *   call takes a presentation space, which must be valid.
 * - GpiQueryRegionRects counts ircStart from 0 (0 is the first rectangle),
 *   not from 1.  It returns crc rectangles at most from ircStart on, in
 *   ulDirection's order, and sets crcReturned; a call that returns fewer
 *   than asked has reached the end.  With prclBound the region is first cut
 *   to that rectangle; with prcl NULL, crcReturned is the number of
 *   rectangles there are from ircStart on.
 * - GpiCreateBitmap keeps a copy of the header and, with CBM_INIT, of the
 *   bits.  Rows hold cx * cBitCount bits, padded to a multiple of 4 bytes,
 *   from the bottom row up, and cy of them are read.  A header whose cbImage
 *   is not 0 and smaller than that is refused rather than read past.  Widths
 *   and heights go from 1 to 8192, cPlanes is 1, bit counts are 1, 4, 8, 16,
 *   24 and 32, ulCompression is 0.  The colour table is not used.
 */
#ifndef OS2_PM_GPI_H
#define OS2_PM_GPI_H

#include "os2/pm_types.h"

#define GPI_ERROR 0
#define GPI_OK 1

/* Region complexity. */
#define RGN_ERROR 0
#define RGN_NULL 1
#define RGN_RECT 2
#define RGN_COMPLEX 3

/* GpiCombineRegion modes. */
#define CRGN_OR 1
#define CRGN_COPY 2 /* src1 only */
#define CRGN_XOR 4
#define CRGN_AND 6
#define CRGN_DIFF 7 /* src1 less src2 */

/* GpiQueryRegionRects directions. */
#define RECTDIR_LFRT_TOPBOT 1
#define RECTDIR_RTLF_TOPBOT 2
#define RECTDIR_LFRT_BOTTOP 3
#define RECTDIR_RTLF_BOTTOP 4

typedef struct RGNRECT {
    ULONG ircStart;    /* first rectangle wanted, from 0 */
    ULONG crc;         /* how many at most */
    ULONG crcReturned; /* how many were given */
    ULONG ulDirection; /* RECTDIR_ */
} RGNRECT, *PRGNRECT;

/* The 64-byte bitmap header. */
typedef struct BITMAPINFOHEADER2 {
    ULONG cbFix; /* 64; at least 16 (the fields up to cBitCount) */
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression; /* 0, as nothing else is read */
    ULONG cbImage;       /* bytes of bits, or 0 */
    ULONG aulReserved[10];
} BITMAPINFOHEADER2, *PBITMAPINFOHEADER2;

typedef struct RGB2 {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
    BYTE fcOptions;
} RGB2, *PRGB2;

typedef struct BITMAPINFO2 {
    BITMAPINFOHEADER2 hdr;
    RGB2 argbColor[1];
} BITMAPINFO2, *PBITMAPINFO2;

/* GpiCreateBitmap options. */
#define CBM_INIT 0x0004u

OS2EMU_BEGIN_DECLS

/* A region of count rectangles (their union; 0 makes an empty region, and
 * at most 8192 are taken); NULLHANDLE on failure. */
OS2EMU_EXPORT HRGN APIENTRY GpiCreateRegion(HPS hps, LONG count, const RECTL *arclRectangles);
OS2EMU_EXPORT BOOL APIENTRY GpiDestroyRegion(HPS hps, HRGN hrgn);
/* hrgnDest := hrgnSrc1 combined with hrgnSrc2 (any of them may be the same
 * region); the result's complexity, or RGN_ERROR. */
OS2EMU_EXPORT LONG APIENTRY GpiCombineRegion(HPS hps, HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2, LONG lMode);
OS2EMU_EXPORT BOOL APIENTRY GpiQueryRegionRects(HPS hps, HRGN hrgn, const RECTL *prclBound, PRGNRECT prgnrcControl,
                                                PRECTL prclRect);

OS2EMU_EXPORT HBITMAP APIENTRY GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2 *pbmpNew, ULONG flOptions,
                                               const BYTE *pbInitData, const BITMAPINFO2 *pbmiInfoTable);
OS2EMU_EXPORT BOOL APIENTRY GpiDeleteBitmap(HBITMAP hbm);

OS2EMU_END_DECLS

#endif

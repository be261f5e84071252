/*
 * vman.h - the video manager (VMAN) as the stand-in provides it.  A program
 * loads the module "VMAN" (DosLoadModule; it is there only while the
 * simulated machine has a video manager) and looks up its one entry,
 * "VMIEntry" (DosQueryProcAddr), which it calls with a command number and an
 * input and an output block:
 *
 *     rc = entry(0, command, in, out);     0 is success
 *
 * Records are laid out as the video manager defines them on a 32-bit
 * system; here every pointer takes 8 bytes, with the padding that aligns it,
 * and every other field keeps its width and order.  The offsets in the
 * comments are those of the 32-bit layout.  Plain C.
 *
 * What the stand-in does where the video manager leaves the choice to it:
 * - The first argument (the connection of the call) must be 0.  Every
 *   command but VMI_CMD_INIT needs an open connection (VMI_ERR_NOT_OPEN
 *   otherwise).  Connections are counted: each VMI_CMD_INIT opens one more,
 *   VMI_CMD_TERMINATE closes one.  The handle stored by VMI_CMD_INIT is the
 *   same for every connection and never 0.
 * - Blocks with a length field must give at least the size of the record
 *   declared here (VMI_ERR_PARAMETER otherwise).
 * - VMI_CMD_QUERYCHAININFO gives a chain built from the machine's mode list
 *   (test control): chain entries, each with its devices, each device with
 *   its mode records laid one after another in memory.  Mode records do not
 *   all have the same length (the stand-in makes some longer): step from one
 *   to the next by ulLength.  The chain stays valid until the mode list is
 *   changed; asking again gives the same chain.
 * - VMI_CMD_QUERYCURRENTMODE fills a VMI_MODEINFO for the desktop as it is;
 *   when the desktop matches no listed mode the mode id is
 *   VMI_MODE_UNLISTED.
 * - VMI_CMD_SETMODE switches the desktop framebuffer to the listed mode's
 *   size and encoding, black; an unknown id gives VMI_ERR_PARAMETER.
 * - VMI_CMD_PALETTE: ulFlags must be VMI_PALETTE_BGR0 (4-byte entries blue,
 *   green, red, 0); sets the desktop palette; first + count above 256 is
 *   refused.
 * - VMI_CMD_BITBLT and VMI_CMD_LINE fail with VMI_ERR_NO_HARDWARE unless the
 *   hardware is held (VMI_CMD_REQUESTHW with 1).  A request while it is held
 *   fails with VMI_ERR_BUSY; a release is always accepted.
 * - VMI_CMD_BITBLT copies from a memory bitmap (type VMI_BMAP_MEMORY) to the
 *   screen (type VMI_BMAP_SCREEN, whose pixels field may hold anything, such
 *   as the connection handle).  Each rectangle i copies the source area at
 *   pSrcPoints[i] of the size of pDstRects[i] to pDstRects[i]'s position.
 *   Both coordinates count from the top-left corner.  The copy is clipped to
 *   the source bitmap and to the desktop.  Source and screen must have the
 *   same bytes per pixel (15 and 16 bits are both 2 bytes); the pixels are
 *   copied as they are.  The flags, raster operation, bounding rectangles and
 *   the other pointer fields are logged, not interpreted; the raster
 *   operation must be VMI_ROP_COPY.
 * - VMI_CMD_LINE draws horizontal lines only (y0 == y1); other lines are
 *   refused with VMI_ERR_PARAMETER.  The colour is a raw pixel value of the
 *   desktop's encoding.
 * - VMI_CMD_POINTERVISIBLE and the hardware state are kept and logged; the
 *   stand-in draws no pointer of its own.
 */
#ifndef OS2_VMAN_H
#define OS2_VMAN_H

#include "os2/fourcc.h"
#include "os2/os2_types.h"

/* Commands. */
#define VMI_CMD_INIT 1u                  /* out: VMI_INITINFO */
#define VMI_CMD_TERMINATE 3u
#define VMI_CMD_SETMODE 6u               /* in: PULONG, the mode id */
#define VMI_CMD_PALETTE 7u               /* in: VMI_PALETTEINFO */
#define VMI_CMD_BITBLT 8u                /* in: VMI_BLTPACKET */
#define VMI_CMD_LINE 9u                  /* in: VMI_LINEPACKET */
#define VMI_CMD_POINTERVISIBLE 12u       /* in: VMI_POINTERVIS */
#define VMI_CMD_REQUESTHW 14u            /* in: VMI_HWREQUEST */
#define VMI_CMD_QUERYCHAININFO 0x1000u   /* out: VMI_CHAINQUERY */
#define VMI_CMD_QUERYCURRENTMODE 0x1001u /* out: VMI_MODEINFO */

/* Return codes. */
#define VMI_SUCCESS 0u
#define VMI_ERR_UNKNOWN_COMMAND 0x2001u
#define VMI_ERR_PARAMETER 0x2002u
#define VMI_ERR_NOT_OPEN 0x2003u
#define VMI_ERR_NO_HARDWARE 0x2004u
#define VMI_ERR_BUSY 0x2005u
#define VMI_ERR_FORMAT 0x2006u

#define VMI_MODE_UNLISTED 0xFFFFFFFFu

/* VMI_CMD_INIT's answer. */
typedef struct VMI_INITINFO {
    ULONG ulLength;              /* 0: sizeof(VMI_INITINFO) (8) */
    ULONG hConnection;           /* 4: out, never 0 */
} VMI_INITINFO, *PVMI_INITINFO;

/* One display mode.  Records may be longer than this; ulLength says how long. */
typedef struct VMI_MODEINFO {
    ULONG ulLength;              /* 0: bytes of this record */
    ULONG ulModeId;              /* 4 */
    ULONG ulBpp;                 /* 8: bits per pixel; 16 for R555 and R565 alike */
    USHORT usWidth;              /* 12: pixels */
    USHORT usTextColumns;        /* 14: 0, a graphics mode */
    USHORT usHeight;             /* 16: pixels */
    USHORT usTextRows;           /* 18: 0 */
    ULONG ulRefreshRate;         /* 20: Hz */
    ULONG ulFlags;               /* 24: VMI_MODE_GRAPHICS */
    ULONG ulPageCount;           /* 28: 1 */
    ULONG ulScanLineBytes;       /* 32: bytes from one row to the next */
    FOURCC fccColorEncoding;     /* 36 */
    ULONG ulMemoryModel;         /* 40: VMI_MEMORY_LINEAR */
    ULONG ulColors;              /* 44: 256, 32768, 65536 or 16777216 */
} VMI_MODEINFO, *PVMI_MODEINFO;

#define VMI_MODE_GRAPHICS 0x1u
#define VMI_MEMORY_LINEAR 0x1u

/* One display device (adapter output) with its modes. */
typedef struct VMI_DEVICEINFO {
    ULONG ulLength;              /* 0: sizeof(VMI_DEVICEINFO) */
    ULONG ulDeviceId;            /* 4 */
    ULONG ulAdapterId;           /* 8 */
    ULONG ulMemoryBytes;         /* 12: display memory */
    ULONG ulModeCount;           /* 16 */
    PVMI_MODEINFO pModes;        /* 20: the first of ulModeCount records */
    ULONG ulFlags;               /* 24: 0 */
    struct VMI_DEVICEINFO *pNext; /* 28: NULL after the last */
} VMI_DEVICEINFO, *PVMI_DEVICEINFO;

/* One entry of the chain of adapters. */
typedef struct VMI_CHAININFO {
    ULONG ulLength;              /* 0: sizeof(VMI_CHAININFO) */
    ULONG ulChainId;             /* 4 */
    ULONG ulDeviceCount;         /* 8 */
    PVMI_DEVICEINFO pDevices;    /* 12 */
    struct VMI_CHAININFO *pNext; /* 16: NULL after the last */
} VMI_CHAININFO, *PVMI_CHAININFO;

/* VMI_CMD_QUERYCHAININFO's answer. */
typedef struct VMI_CHAINQUERY {
    ULONG ulLength;              /* 0: sizeof(VMI_CHAINQUERY) (8) */
    PVMI_CHAININFO pChain;       /* 4: out, the head of the chain */
} VMI_CHAINQUERY, *PVMI_CHAINQUERY;

/* VMI_CMD_PALETTE. */
typedef struct VMI_PALETTEINFO {
    ULONG ulLength;              /* 0: sizeof(VMI_PALETTEINFO) (20) */
    ULONG ulFlags;               /* 4: VMI_PALETTE_BGR0 */
    ULONG ulFirst;               /* 8 */
    ULONG ulCount;               /* 12 */
    BYTE *pEntries;              /* 16: ulCount entries of 4 bytes */
} VMI_PALETTEINFO, *PVMI_PALETTEINFO;

#define VMI_PALETTE_BGR0 2u

/* A bitmap, in memory or the screen (28 bytes with 32-bit pointers). */
typedef struct VMI_BITMAPDESC {
    ULONG ulLength;              /* 0: sizeof(VMI_BITMAPDESC) */
    ULONG ulType;                /* 4: VMI_BMAP_SCREEN or VMI_BMAP_MEMORY */
    ULONG ulWidth;               /* 8 */
    ULONG ulHeight;              /* 12 */
    ULONG ulBpp;                 /* 16 */
    ULONG ulScanLineBytes;       /* 20 */
    PVOID pBits;                 /* 24: the pixels (memory bitmaps) */
} VMI_BITMAPDESC, *PVMI_BITMAPDESC;

#define VMI_BMAP_SCREEN 0u
#define VMI_BMAP_MEMORY 1u

/* A point and a rectangle of the blit and line commands: x and y count from
 * the top-left corner. */
typedef struct VMI_POINT {
    LONG x;
    LONG y;
} VMI_POINT, *PVMI_POINT;

typedef struct VMI_RECT {
    LONG x;
    LONG y;
    LONG cx;
    LONG cy;
} VMI_RECT, *PVMI_RECT;

/* A rectangle in the window system's convention (y grows upward). */
typedef struct VMI_PMRECT {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} VMI_PMRECT, *PVMI_PMRECT;

/* VMI_CMD_BITBLT (72 bytes with 32-bit pointers). */
typedef struct VMI_BLTPACKET {
    ULONG ulLength;              /* 0: sizeof(VMI_BLTPACKET) */
    ULONG fsFlags;               /* 4: 0x104 from the display driver */
    ULONG ulRectCount;           /* 8 */
    ULONG ulRop;                 /* 12: VMI_ROP_COPY */
    ULONG ulReserved[6];         /* 16 to 39: 0 */
    PVMI_BITMAPDESC pSrcBmap;    /* 40 */
    PVMI_BITMAPDESC pDstBmap;    /* 44 */
    PVOID pPattern;              /* 48: NULL */
    PVMI_POINT pSrcPoints;       /* 52: ulRectCount points */
    PVOID pSrcSizes;             /* 56: NULL (sizes come from the destination) */
    PVMI_RECT pDstRects;         /* 60: ulRectCount rectangles */
    PVMI_PMRECT pSrcBounds;      /* 64: bounding rectangle in the source */
    PVMI_PMRECT pDstBounds;      /* 68: bounding rectangle on the screen */
} VMI_BLTPACKET, *PVMI_BLTPACKET;

#define VMI_ROP_COPY 0xCCu

/* One line of VMI_CMD_LINE, ends included. */
typedef struct VMI_LINE {
    LONG x0;
    LONG y0;
    LONG x1;
    LONG y1;
} VMI_LINE, *PVMI_LINE;

/* VMI_CMD_LINE. */
typedef struct VMI_LINEPACKET {
    ULONG ulLength;              /* sizeof(VMI_LINEPACKET) */
    ULONG fsFlags;               /* logged, not interpreted */
    ULONG ulColor;               /* a raw pixel of the desktop's encoding */
    PVMI_BITMAPDESC pDstBmap;    /* the screen */
    ULONG ulLineCount;
    PVMI_LINE pLines;
} VMI_LINEPACKET, *PVMI_LINEPACKET;

/* VMI_CMD_POINTERVISIBLE. */
typedef struct VMI_POINTERVIS {
    ULONG ulLength;              /* 0: sizeof(VMI_POINTERVIS) (8) */
    ULONG fVisible;              /* 4: 1 show, 0 hide */
} VMI_POINTERVIS, *PVMI_POINTERVIS;

/* VMI_CMD_REQUESTHW: the rectangles are where the pointer must not be drawn
 * meanwhile, in the window system's convention. */
typedef struct VMI_HWREQUEST {
    ULONG ulLength;              /* 0: sizeof(VMI_HWREQUEST) (16) */
    ULONG fRequest;              /* 4: 1 request, 0 release */
    ULONG ulRectCount;           /* 8 */
    PVMI_PMRECT pRects;          /* 12 */
} VMI_HWREQUEST, *PVMI_HWREQUEST;

/* The type of "VMIEntry".  DosQueryProcAddr hands it over as a PFN: cast
 * through void (*)(void) to this type (C++ compilers warn of a direct cast
 * between unrelated function types). */
typedef ULONG(APIENTRY *PFNVMIENTRY)(ULONG ulConnection, ULONG ulCommand, PVOID pIn, PVOID pOut);

#endif

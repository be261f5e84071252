/*
 * dive.h - the direct video interface (DIVE) as the stand-in provides it: a
 * screen instance that copies and scales image buffers in the caller's
 * memory into the desktop framebuffer.  Plain C.
 *
 * What the stand-in does where DIVE leaves the choice to it:
 * - DiveQueryCaps answers for the screen (plane DIVE_BUFFER_SCREEN) only.
 *   ulDepth is the desktop's bits per pixel: 8 (LUT8), 15 (R555), 16 (R565),
 *   24 (RGB3, BGR3) or 32 (BGR4).  The format lists are written as FOURCCs
 *   into pFormatData, the input (source) formats first, then the one output
 *   format (the desktop's); a ulFormatLength too small for both lists gives
 *   DIVE_ERR_INSUFFICIENT_LENGTH with the counts filled in.  A ulStructLen
 *   below sizeof(DIVE_CAPS) (56 bytes with 32-bit pointers) is refused.
 * - Only screen instances open (fNonScreenInstance FALSE), at most 16 at a
 *   time; the frame-buffer address is never handed out (NULL is stored), so
 *   nothing draws behind the blitter's back.  While the machine has no DIVE
 *   (test control), DiveQueryCaps and DiveOpen fail with DIVE_ERR_NO_DIVE.
 * - DiveAllocImageBuffer takes the caller's memory, or allocates (and later
 *   frees) its own when pbImageBuffer is NULL.  Source encodings are the six
 *   of os2/fourcc.h; a line size below width x bytes per pixel is refused.
 *   Buffer numbers start at 1; 0 (DIVE_BUFFER_SCREEN) is the screen.
 * - DiveSetupBlitter copies the record and its rectangles (the caller may
 *   reuse them at once); a NULL record turns the blitter off.  Coordinates
 *   are the Presentation Manager's (y grows upward): lScreenPosX/Y is the
 *   bottom-left corner of the window on the desktop, lDstPosX/Y the
 *   bottom-left corner of the destination inside that window, and each
 *   visible rectangle is in the window's own coordinates (as
 *   WinQueryVisibleRegion gives them), left and bottom inside, right and top
 *   outside.  At most DIVE_MAX_VISIBLE_RECTS rectangles.  fccDstColorFormat
 *   0 means the screen's encoding; any other value must name it.
 *   ulDitherType is accepted and ignored; fInvert turns the source upside
 *   down.
 * - DiveBlitImage scales the source rectangle (nearest pixel) into the
 *   destination rectangle, converting to the desktop's encoding, and writes
 *   only where the destination meets a visible rectangle and the desktop.
 *   DiveBlitImageLines writes only the destination rows whose source line
 *   (an absolute line of the image buffer, one mark byte per line, non-zero
 *   = marked) is marked.  The source rectangle must lie inside the image
 *   buffer, or the blit is refused.  A blit before a successful set-up gives
 *   DIVE_ERR_BLITTER_NOT_SETUP.  The blit reads the desktop's encoding when
 *   it runs: after a display mode change it converts to the new one.
 * - A LUT8 source converted to another encoding, and any colour converted to
 *   LUT8, go through the desktop palette.
 * - DiveSetDestinationPalette takes 4-byte entries (blue, green, red, 0) and
 *   sets the desktop palette, which an 8-bit desktop shows; (0, 0, NULL) asks
 *   for the palette to be taken again from the screen and changes nothing.
 *   first + count above 256 is refused.
 * Every call is logged for the test control (os2emu/control_display.h).
 */
#ifndef OS2_DIVE_H
#define OS2_DIVE_H

#include "os2/fourcc.h"
#include "os2/os2_types.h"

#include "os2/pm_types.h"

typedef LHANDLE HDIVE;
typedef HDIVE *PHDIVE;

#define DIVE_BUFFER_SCREEN 0u
#define DIVE_MAX_VISIBLE_RECTS 50u

/* Return codes. */
#define DIVE_SUCCESS 0u
#define DIVE_ERR_INVALID_INSTANCE 0x1001u
#define DIVE_ERR_SOURCE_FORMAT 0x1002u
#define DIVE_ERR_DESTINATION_FORMAT 0x1003u
#define DIVE_ERR_BLITTER_NOT_SETUP 0x1004u
#define DIVE_ERR_INSUFFICIENT_LENGTH 0x1005u
#define DIVE_ERR_TOO_MANY_INSTANCES 0x1006u
#define DIVE_ERR_INVALID_BUFFER_NUMBER 0x1007u
#define DIVE_ERR_INVALID_LINESIZE 0x1008u
#define DIVE_ERR_INVALID_PARAMETER 0x1009u
#define DIVE_ERR_ALLOCATION_ERROR 0x100Au
#define DIVE_ERR_SOURCE_RECTANGLE 0x100Bu
#define DIVE_ERR_NO_DIVE 0x100Cu

/* What the screen is (56 bytes with 32-bit pointers). */
typedef struct DIVE_CAPS {
    ULONG ulStructLen;          /* in: sizeof(DIVE_CAPS) */
    ULONG ulPlaneCount;         /* 1 */
    BOOL fScreenDirect;         /* TRUE */
    BOOL fBankSwitched;         /* FALSE */
    ULONG ulDepth;              /* bits per pixel of the desktop */
    ULONG ulWidth;              /* desktop width in pixels */
    ULONG ulHeight;             /* desktop height in pixels */
    ULONG ulScanLineBytes;      /* bytes from one row of the desktop to the next */
    FOURCC fccColorEncoding;    /* the desktop's encoding */
    ULONG ulApertureSize;       /* bytes of the whole framebuffer */
    ULONG ulInputFormats;       /* out: FOURCCs of the source list */
    ULONG ulOutputFormats;      /* out: FOURCCs of the destination list */
    ULONG ulFormatLength;       /* in: bytes at pFormatData; out: bytes used */
    PVOID pFormatData;          /* in: room for both lists */
} DIVE_CAPS, *PDIVE_CAPS;

/* How blits are laid out on the screen (68 bytes with 32-bit pointers). */
typedef struct SETUP_BLITTER {
    ULONG ulStructLen;          /* sizeof(SETUP_BLITTER) */
    BOOL fInvert;               /* TRUE: the source's last line is shown on top */
    FOURCC fccSrcColorFormat;   /* encoding of the image buffers blitted */
    ULONG ulSrcWidth;           /* source rectangle inside the image buffer */
    ULONG ulSrcHeight;
    ULONG ulSrcPosX;
    ULONG ulSrcPosY;            /* from the buffer's first (top) line */
    ULONG ulDitherType;
    FOURCC fccDstColorFormat;   /* 0: the screen's encoding */
    ULONG ulDstWidth;           /* destination rectangle inside the window */
    ULONG ulDstHeight;
    LONG lDstPosX;              /* its bottom-left corner in window coordinates */
    LONG lDstPosY;
    LONG lScreenPosX;           /* the window's bottom-left corner on the desktop */
    LONG lScreenPosY;
    ULONG ulNumDstRects;        /* visible rectangles, at most DIVE_MAX_VISIBLE_RECTS */
    PRECTL pVisDstRects;        /* in window coordinates */
} SETUP_BLITTER, *PSETUP_BLITTER;

OS2EMU_BEGIN_DECLS

OS2EMU_EXPORT ULONG APIENTRY DiveQueryCaps(PDIVE_CAPS pDiveCaps, ULONG ulPlaneBufNum);
OS2EMU_EXPORT ULONG APIENTRY DiveOpen(PHDIVE phDiveInst, BOOL fNonScreenInstance, PVOID ppFrameBuffer);
OS2EMU_EXPORT ULONG APIENTRY DiveClose(HDIVE hDiveInst);
OS2EMU_EXPORT ULONG APIENTRY DiveAllocImageBuffer(HDIVE hDiveInst, PULONG pulBufferNumber, FOURCC fccColorSpace,
                                                  ULONG ulWidth, ULONG ulHeight, ULONG ulLineSizeBytes,
                                                  BYTE *pbImageBuffer);
OS2EMU_EXPORT ULONG APIENTRY DiveFreeImageBuffer(HDIVE hDiveInst, ULONG ulBufferNumber);
OS2EMU_EXPORT ULONG APIENTRY DiveSetupBlitter(HDIVE hDiveInst, PSETUP_BLITTER pSetupBlitter);
/* ulDstBufNumber must be DIVE_BUFFER_SCREEN. */
OS2EMU_EXPORT ULONG APIENTRY DiveBlitImage(HDIVE hDiveInst, ULONG ulSrcBufNumber, ULONG ulDstBufNumber);
OS2EMU_EXPORT ULONG APIENTRY DiveBlitImageLines(HDIVE hDiveInst, ULONG ulSrcBufNumber, ULONG ulDstBufNumber,
                                                const BYTE *pbLineMask);
OS2EMU_EXPORT ULONG APIENTRY DiveSetDestinationPalette(HDIVE hDiveInst, ULONG ulStartIndex, ULONG ulNumEntries,
                                                       const BYTE *pbRGB2Entries);

OS2EMU_END_DECLS

#endif

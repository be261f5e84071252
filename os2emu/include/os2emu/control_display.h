/*
 * control_display.h - test control of the simulated display: the desktop
 * framebuffer (its size, encoding and palette, and reading it back), DIVE
 * (present or not, failures, the log of its blits) and the video manager
 * (present or not, its mode list and current mode, failures, its log), and
 * the graphics-engine calls.
 *
 * The default machine, which a program that makes no call here finds, and
 * which os2emu_DisplayReset restores: a 1024 x 768 desktop in BGR4, black,
 * with a grey-ramp palette (entry i is i, i, i); DIVE present; a video
 * manager with one adapter and device and the modes of
 * os2emu_VmanDefaultModes, the desktop being in its 1024 x 768 BGR4 mode.
 *
 * Coordinates given and read here count from the top-left corner of the
 * desktop, as the framebuffer is stored (the window system's count from the
 * bottom).  Colours are 0x00RRGGBB; raw pixels are values of the desktop's
 * encoding (os2/fourcc.h), bytes in memory order read as little-endian.
 */
#ifndef OS2EMU_CONTROL_DISPLAY_H
#define OS2EMU_CONTROL_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "os2/dive.h"
#include "os2emu/export.h"

OS2EMU_BEGIN_DECLS

/* ---- The desktop framebuffer. ---- */

typedef struct os2emu_DisplayFormat {
    int width;
    int height;
    int bits_per_pixel;     /* 8, 15, 16, 24 or 32 */
    int bytes_per_pixel;    /* 1, 2, 3 or 4 */
    int pitch;              /* bytes from one row to the next */
    uint32_t fourcc;        /* the encoding, FOURCC_LUT8 ... FOURCC_BGR4 */
    uint32_t red_mask;      /* masks of a pixel read as a little-endian value; */
    uint32_t green_mask;    /* 0 for LUT8, whose pixels index the palette */
    uint32_t blue_mask;
} os2emu_DisplayFormat;

/* Replaces the desktop by a black one of this size (1 to 8192 each way) and
 * encoding; the palette stays.  0, or -1 (nothing changed) for a size out of
 * range or an unknown encoding.  The video manager's current mode follows:
 * the listed mode of that size and encoding, if any. */
OS2EMU_EXPORT int os2emu_DisplayConfigure(int width, int height, uint32_t fourcc);
OS2EMU_EXPORT void os2emu_DisplayGetFormat(os2emu_DisplayFormat *format);
/* Fills the whole desktop with a colour (nearest palette entry for LUT8). */
OS2EMU_EXPORT void os2emu_DisplayFill(uint32_t rgb);
/* The pixel at (x, y) as a colour, and as it is stored; 0 outside. */
OS2EMU_EXPORT uint32_t os2emu_DisplayGetPixel(int x, int y);
OS2EMU_EXPORT uint32_t os2emu_DisplayGetRawPixel(int x, int y);
/* Copies the whole picture, rows top first, pitch bytes apart, into buffer
 * when it holds at least pitch x height bytes, and fills *format (when not
 * NULL) with the format of the copy.  Returns the bytes the picture takes
 * (nothing is copied when size is smaller; size 0 asks for the size). */
OS2EMU_EXPORT size_t os2emu_DisplayCopyPicture(void *buffer, size_t size, os2emu_DisplayFormat *format);
/* The 256 palette entries, 0x00RRGGBB; setting them is what the display's
 * palette calls do. */
OS2EMU_EXPORT void os2emu_DisplayGetPalette(uint32_t colours[256]);
OS2EMU_EXPORT void os2emu_DisplaySetPalette(int first, int count, const uint32_t *colours);
/* Back to the default machine: desktop, palette, DIVE and the video
 * manager, their failures and logs.  Open DIVE instances, image buffers
 * and video-manager connections are forgotten (their handles are refused
 * afterwards).  Call it only while no library uses the display. */
OS2EMU_EXPORT void os2emu_DisplayReset(void);

/* ---- DIVE. ---- */

/* With present 0, DiveQueryCaps and DiveOpen fail (DIVE_ERR_NO_DIVE). */
OS2EMU_EXPORT void os2emu_DiveSetPresent(int present);

/* The calls that os2emu_DiveFail can make fail. */
#define OS2EMU_DIVE_QUERYCAPS 0
#define OS2EMU_DIVE_OPEN 1
#define OS2EMU_DIVE_ALLOCIMAGEBUFFER 2
#define OS2EMU_DIVE_SETUPBLITTER 3
#define OS2EMU_DIVE_BLITIMAGE 4 /* both blit calls */
#define OS2EMU_DIVE_SETDESTINATIONPALETTE 5
/* The next `times` calls (-1: every call from now on, 0: none) fail with rc,
 * doing nothing. */
OS2EMU_EXPORT void os2emu_DiveFail(int call, uint32_t rc, int times);

/* Instances open and image buffers allocated now. */
OS2EMU_EXPORT int os2emu_DiveInstances(void);
OS2EMU_EXPORT int os2emu_DiveImageBuffers(void);

/* One blit as it was done. */
typedef struct os2emu_DiveBlit {
    uint32_t buffer;        /* the image buffer's number */
    int lines;              /* 0 DiveBlitImage, 1 DiveBlitImageLines */
    int first_line;         /* source lines marked (whole image: all of the */
    int last_line;          /* source rectangle); -1, -1, 0 when none was */
    int marked_lines;
    int src_x, src_y, src_w, src_h;  /* source rectangle in the image buffer */
    int dst_x, dst_y, dst_w, dst_h;  /* destination on the desktop, from its top-left */
    int visible_rects;      /* of the set-up in force */
    uint32_t pixels_written;
} os2emu_DiveBlit;

/* Successful blits since the last reset. */
OS2EMU_EXPORT uint32_t os2emu_DiveBlitCount(void);
/* The blit made n blits ago (0: the last one), of the last 256; 1 when
 * there is one, else 0. */
OS2EMU_EXPORT int os2emu_DiveGetBlit(uint32_t n, os2emu_DiveBlit *blit);
/* Successful DiveSetupBlitter calls since the last reset (a NULL set-up
 * counts too), and the last one: its record (pVisDstRects pointing at
 * nothing) and up to max of its rectangles; the number of rectangles, or -1
 * when there was none or it was NULL. */
OS2EMU_EXPORT uint32_t os2emu_DiveSetupCount(void);
OS2EMU_EXPORT int os2emu_DiveLastSetup(SETUP_BLITTER *setup, RECTL *rects, int max);
/* Successful DiveSetDestinationPalette calls since the last reset. */
OS2EMU_EXPORT uint32_t os2emu_DivePaletteCount(void);

/* ---- The video manager. ---- */

/* One mode of the machine's list.  Modes with the same chain and device
 * numbers make one device of one chain entry, in the order given. */
typedef struct os2emu_VmanMode {
    uint32_t id;            /* not 0, not VMI_MODE_UNLISTED, unique */
    int width;              /* 1 to 8192 */
    int height;
    uint32_t fourcc;        /* FOURCC_LUT8 ... FOURCC_BGR4 */
    int chain;
    int device;
} os2emu_VmanMode;

/* With present 0, DosLoadModule("VMAN") fails (ERROR_FILE_NOT_FOUND). */
OS2EMU_EXPORT void os2emu_VmanSetPresent(int present);
/* Replaces the mode list (at most 256 modes); 0, or -1 (nothing changed) for a
 * bad mode.  The desktop keeps its size and encoding; the current mode is the
 * listed one that matches it, if any. */
OS2EMU_EXPORT int os2emu_VmanSetModes(const os2emu_VmanMode *modes, int count);
/* The default list into modes (up to max); returns how many there are. */
OS2EMU_EXPORT int os2emu_VmanDefaultModes(os2emu_VmanMode *modes, int max);
/* Switches the desktop to a listed mode, as VMI_CMD_SETMODE does but without
 * logging it; 0, or -1 for an unknown id. */
OS2EMU_EXPORT int os2emu_VmanSetCurrentMode(uint32_t id);
/* The listed mode the desktop is in, or VMI_MODE_UNLISTED. */
OS2EMU_EXPORT uint32_t os2emu_VmanCurrentMode(void);

/* The next `times` calls of command (-1: every call, 0: none) fail with rc,
 * doing nothing. */
OS2EMU_EXPORT void os2emu_VmanFail(uint32_t command, uint32_t rc, int times);
/* Calls of a command since the last reset, and how many of them succeeded. */
OS2EMU_EXPORT uint32_t os2emu_VmanCommandCount(uint32_t command);
OS2EMU_EXPORT uint32_t os2emu_VmanCommandSuccesses(uint32_t command);
/* Connections open now; whether the hardware is held; the last pointer
 * visibility set (1 until a command hides it). */
OS2EMU_EXPORT int os2emu_VmanConnections(void);
OS2EMU_EXPORT int os2emu_VmanHardwareHeld(void);
OS2EMU_EXPORT int os2emu_VmanPointerVisible(void);
/* The mode ids of the successful VMI_CMD_SETMODE calls since the last reset,
 * oldest first, up to max; returns how many there were. */
OS2EMU_EXPORT int os2emu_VmanModeSwitches(uint32_t *ids, int max);

/* The last successful VMI_CMD_BITBLT, as the video manager saw it. */
typedef struct os2emu_VmanBlit {
    uint32_t flags;
    uint32_t rect_count;
    int src_bpp;
    int src_width, src_height;
    int32_t src_bounds[4];  /* the packet's bounding rectangles, as given */
    int32_t dst_bounds[4];  /* (left, bottom, right, top); 0 when absent */
    uint32_t pixels_written;
} os2emu_VmanBlit;
/* 1 and the blit with up to max of its source points (x, y pairs) and
 * destination rectangles (x, y, cx, cy), either array may be NULL; 0 when
 * there was none. */
OS2EMU_EXPORT int os2emu_VmanLastBlit(os2emu_VmanBlit *blit, int32_t *points, int32_t *rects, int max);
/* The exclusion rectangles of the last hardware request (left, bottom,
 * right, top each), up to max; returns how many there were, -1 when none. */
OS2EMU_EXPORT int os2emu_VmanLastExclusion(int32_t *rects, int max);

/* ---- The graphics-engine entries (os2/pm_gre.h). ---- */

typedef struct os2emu_GreCall {
    int entry;              /* 63 or 65 */
    uintptr_t hwnd;
    uint32_t function;      /* the last argument */
} os2emu_GreCall;
/* The calls since the last reset, oldest first, up to max; returns how many
 * there were. */
OS2EMU_EXPORT int os2emu_GreCalls(os2emu_GreCall *calls, int max);

OS2EMU_END_DECLS

#endif

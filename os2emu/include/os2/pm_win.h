/*
 * pm_win.h - the Presentation Manager's window calls (PMWIN) as the stand-in
 * provides them: anchor blocks and message queues, sent and posted messages,
 * window classes, frame and client windows with their words, positions,
 * focus and activation, painting, the mouse pointer and capture, visible
 * regions and system values.  Plain C.
 *
 * Coordinates grow upward from the bottom-left corner: a window's position is
 * relative to its parent (a frame's to the desktop, a client's to its frame),
 * window coordinates start at the window's own bottom-left corner, and
 * desktop coordinates at the screen's.  The screen is the stand-in's desktop
 * framebuffer, whose size the test control sets (os2emu/control.h).
 *
 * How the stand-in behaves where a choice had to be made:
 *
 * Threads and queues.
 * - WinInitialize gives the calling thread its anchor block, or the one it
 *   already has (anchor blocks are not counted); WinTerminate ends it and
 *   destroys the thread's queue if it still has one.
 * - WinCreateMsgQueue fails (NULLHANDLE) when the thread already has a queue
 *   or the anchor block is not the calling thread's.  A queue holds cmsg
 *   posted messages (0: 1024); WinPostMsg fails when it is full.
 * - WinPostMsg with hwnd NULLHANDLE posts to the calling thread's queue.
 *   Posting never blocks.
 * - WinSendMsg to a window of the calling thread calls its procedure at once.
 *   To another thread's window it queues the message and blocks until that
 *   thread, in WinGetMsg or WinPeekMsg or itself waiting in a send, has run
 *   the procedure; meanwhile the caller still runs messages that other
 *   threads send to its own windows.  A thread blocked on anything else (a
 *   semaphore, say) runs nothing, so the sender waits as long as it does.
 *   Sent messages go before posted ones.  The sender needs no queue.  When
 *   the target's queue is destroyed (or its thread ends) first, the send
 *   returns 0.
 * - WinGetMsg and WinPeekMsg take posted messages in order; a filter window
 *   or message range (0, 0 for all) skips the others, which stay queued.
 *   When nothing is queued, a visible window of the queue whose update area
 *   is not empty gets WM_PAINT (frames before their clients); the update area
 *   is one rectangle, the bounding box of what was invalidated.  WinGetMsg
 *   returns FALSE for WM_QUIT and when its queue was destroyed.  Messages for
 *   windows destroyed meanwhile still come out of the queue; WinDispatchMsg
 *   returns 0 for them.
 *
 * Windows.
 * - Registering a class name again replaces its procedure, styles and word
 *   count for windows made afterwards.
 * - Window words keep the 32-bit layout of the programs written for PM: a
 *   pointer takes 4 bytes of the words, like a ULONG, while the stand-in keeps
 *   its whole 64-bit value beside them, so WinSetWindowPtr(0) and
 *   WinSetWindowULong(4) in 8 bytes of words do not overlap.  A ULONG
 *   written over a pointer's 4 bytes replaces the pointer.  Indexes must be
 *   non-negative and leave 4 bytes inside the words, else the call fails.
 * - WinCreateStdWindow makes a frame on the desktop and, given a client
 *   class, a client window (FID_CLIENT) that fills the frame inside its
 *   decorations.  The client gets WM_CREATE (a non-zero result fails the
 *   creation) before the call returns.  FCF_SHELLPOSITION gives the frame a
 *   size of 640 x 480 (at most the desktop's) at (32, 32) from the desktop's
 *   top-left corner, which sends WM_SIZE to the client; WS_VISIBLE in the
 *   frame style then shows and activates it, sending WM_ACTIVATE and
 *   WM_SETFOCUS.  All of this happens before the caller can set window words.
 * - Decorations: a title bar (FCF_TITLEBAR) is 20 pixels high at the top; the
 *   border on every side is 4 pixels with FCF_SIZEBORDER, else 3 with
 *   FCF_DLGBORDER, else 1 with FCF_BORDER, else none.  WinCalcFrameRect with
 *   fClient TRUE turns a frame rectangle into its client's, with FALSE a
 *   client rectangle into the frame's.
 * - WinSetWindowPos sends, in this order: WM_VRNDISABLED to every window
 *   with visible-region notification whose visible region or screen position
 *   is about to change, WM_SIZE to windows whose size changed (the frame,
 *   then its client), WM_VRNENABLED (mp1 TRUE) to those of them that are
 *   visible afterwards, then, for SWP_ACTIVATE and SWP_DEACTIVATE or when the
 *   active frame is hidden or minimised, WM_ACTIVATE (to the frame, which
 *   passes it to its client) and WM_SETFOCUS.  Windows that were resized,
 *   moved, shown or uncovered are invalidated whole.  SWP_MINIMIZE keeps the
 *   frame's and client's sizes, takes them off the screen (empty visible
 *   regions) and reports SWP_MINIMIZE in WinQueryWindowPos for both, until
 *   SWP_RESTORE.  HWND_TOP and HWND_BOTTOM order frames; the test control's
 *   covering rectangles lie above every frame.
 * - Activation and focus: activating a frame gives the focus to its client
 *   (or the frame).  WinDefWindowProc activates the frame and focuses the
 *   window on WM_BUTTON1DOWN, WM_BUTTON2DOWN and WM_BUTTON3DOWN; it posts
 *   WM_QUIT on WM_CLOSE, validates on WM_PAINT, shows the system arrow on
 *   WM_MOUSEMOVE and keeps the text of WinSetWindowText; everything else
 *   gives 0.  The frame's own procedure keeps WM_SETICON's pointer (answered
 *   by WM_QUERYICON) and paints its decorations pale grey.
 * - WinSetWindowText sends WM_SETWINDOWPARAMS to the window's thread, so it
 *   blocks like any send; the window keeps the text.
 * - WinDestroyWindow works only on the thread that made the window; a frame
 *   takes its client with it.  The window loses focus, activation and
 *   capture first, then gets WM_DESTROY (the frame before its client).
 * - The desktop window belongs to no thread: what invalidates it repaints
 *   its uncovered part black at once.
 *
 * Painting.
 * - WinFillRect draws into the framebuffer only where the window is visible
 *   (inside the paint rectangle for a WinBeginPaint space) and draws nothing
 *   while WinLockWindowUpdate has locked the desktop or one of the window's
 *   ancestors.  Colours are the CLR_ values below.
 * - WinQueryVisibleRegion gives the region in the window's own coordinates:
 *   the window clipped to its parents and the desktop, less frames above it,
 *   the test control's covering rectangles and, for a frame, its client.
 *
 * Pointer.
 * - The show counter starts at 1; WinShowPointer(TRUE) adds one, FALSE takes
 *   one away, and the pointer is visible while the counter is above 0 and a
 *   pointer is set.  WinSetPointer with NULLHANDLE sets no pointer (hidden).
 *   Destroying the pointer in use puts the system arrow in its place.
 * - The pointer stays on the screen: WinSetPointerPos clamps the position to
 *   it, then posts WM_MOUSEMOVE to the capture window, else to the
 *   window under the pointer (a client inside its frame's decorations, the
 *   frame on them; nothing over the desktop or a covering rectangle), with
 *   the position in that window's coordinates as two signed 16-bit values
 *   (negative left of and below a capture window).
 * - WinCreatePointer keeps a copy of the bitmap's header and bits and the
 *   hot spot, so the bitmap may be deleted afterwards.
 */
#ifndef OS2_PM_WIN_H
#define OS2_PM_WIN_H

#include "os2/dos_modules.h"
#include "os2/pm_types.h"

/* Special windows. */
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

/* Frame window identifiers. */
#define FID_CLIENT 0x8008u

/* Messages. */
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_SIZE 0x0007u           /* mp1 old (cx, cy), mp2 new (cx, cy) */
#define WM_ACTIVATE 0x000Du       /* mp1 TRUE when activated, mp2 the frame */
#define WM_SETFOCUS 0x000Fu       /* mp1 the other window, mp2 TRUE when gained */
#define WM_SETWINDOWPARAMS 0x0010u /* mp1 the new text (PCSZ) */
#define WM_PAINT 0x0023u
#define WM_CLOSE 0x0029u
#define WM_QUIT 0x002Au
#define WM_TRANSLATEACCEL 0x0030u /* mp1 the QMSG */
#define WM_SETICON 0x0035u        /* mp1 the HPOINTER */
#define WM_QUERYICON 0x0036u
#define WM_MOUSEMOVE 0x0070u      /* mp1 (x, y) signed, mp2 (hit test, KC_ flags) */
#define WM_BUTTON1DOWN 0x0071u
#define WM_BUTTON1UP 0x0072u
#define WM_BUTTON2DOWN 0x0074u
#define WM_BUTTON2UP 0x0075u
#define WM_BUTTON3DOWN 0x0077u
#define WM_BUTTON3UP 0x0078u
#define WM_CHAR 0x007Au           /* below */
#define WM_VRNDISABLED 0x007Eu
#define WM_VRNENABLED 0x007Fu     /* mp1 TRUE: the region changed */
#define WM_USER 0x1000u           /* programs' own messages from here on */

/* WM_CHAR: mp1 = flags (low 16 bits), repeat count (bits 16-23), scan code
 * (bits 24-31); mp2 = character (low 16 bits), virtual key (high 16 bits). */
#define KC_CHAR 0x0001u
#define KC_VIRTUALKEY 0x0002u
#define KC_SCANCODE 0x0004u
#define KC_SHIFT 0x0008u
#define KC_CTRL 0x0010u
#define KC_ALT 0x0020u
#define KC_KEYUP 0x0040u
#define KC_PREVDOWN 0x0080u
#define KC_LONEKEY 0x0100u
#define KC_DEADKEY 0x0200u
#define KC_TOGGLE 0x1000u

/* Virtual keys. */
#define VK_BUTTON1 0x01u
#define VK_BUTTON2 0x02u
#define VK_BUTTON3 0x03u
#define VK_BREAK 0x04u
#define VK_BACKSPACE 0x05u
#define VK_TAB 0x06u
#define VK_BACKTAB 0x07u
#define VK_NEWLINE 0x08u
#define VK_SHIFT 0x09u
#define VK_CTRL 0x0Au
#define VK_ALT 0x0Bu
#define VK_ALTGRAF 0x0Cu
#define VK_PAUSE 0x0Du
#define VK_CAPSLOCK 0x0Eu
#define VK_ESC 0x0Fu
#define VK_SPACE 0x10u
#define VK_PAGEUP 0x11u
#define VK_PAGEDOWN 0x12u
#define VK_END 0x13u
#define VK_HOME 0x14u
#define VK_LEFT 0x15u
#define VK_UP 0x16u
#define VK_RIGHT 0x17u
#define VK_DOWN 0x18u
#define VK_PRINTSCRN 0x19u
#define VK_INSERT 0x1Au
#define VK_DELETE 0x1Bu
#define VK_SCRLLOCK 0x1Cu
#define VK_NUMLOCK 0x1Du
#define VK_ENTER 0x1Eu
#define VK_SYSRQ 0x1Fu
#define VK_F1 0x20u /* VK_F1 + n - 1 is function key n, up to 12 */
#define VK_F2 0x21u
#define VK_F3 0x22u
#define VK_F4 0x23u
#define VK_F5 0x24u
#define VK_F6 0x25u
#define VK_F7 0x26u
#define VK_F8 0x27u
#define VK_F9 0x28u
#define VK_F10 0x29u
#define VK_F11 0x2Au
#define VK_F12 0x2Bu

/* Window styles (frame and client). */
#define WS_VISIBLE 0x80000000u

/* Class styles. */
#define CS_MOVENOTIFY 0x00000001u
#define CS_SIZEREDRAW 0x00000004u
#define CS_SYNCPAINT 0x02000000u /* accepted; paints still come from the queue */

/* Frame creation flags. */
#define FCF_TITLEBAR 0x0001u
#define FCF_SYSMENU 0x0002u
#define FCF_MENU 0x0004u
#define FCF_SIZEBORDER 0x0008u
#define FCF_MINBUTTON 0x0010u
#define FCF_MAXBUTTON 0x0020u
#define FCF_MINMAX 0x0030u
#define FCF_DLGBORDER 0x0100u
#define FCF_BORDER 0x0200u
#define FCF_SHELLPOSITION 0x0400u
#define FCF_TASKLIST 0x0800u

/* WinSetWindowPos flags; also the state flags of SWP.fl. */
#define SWP_SIZE 0x0001u
#define SWP_MOVE 0x0002u
#define SWP_ZORDER 0x0004u
#define SWP_SHOW 0x0008u
#define SWP_HIDE 0x0010u
#define SWP_NOREDRAW 0x0020u
#define SWP_NOADJUST 0x0040u
#define SWP_ACTIVATE 0x0080u
#define SWP_DEACTIVATE 0x0100u
#define SWP_MINIMIZE 0x0400u
#define SWP_MAXIMIZE 0x0800u
#define SWP_RESTORE 0x1000u

/* A window's position: WinQueryWindowPos fills it (fl holds SWP_SHOW or
 * SWP_HIDE, and SWP_MINIMIZE while minimised); x and y are relative to the
 * parent. */
typedef struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
} SWP, *PSWP;

/* A queued message. */
typedef struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time; /* the millisecond count when it was posted */
    POINTL ptl; /* the pointer's desktop position then */
    ULONG reserved;
} QMSG, *PQMSG;

/* WinPeekMsg. */
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

/* System values. */
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_CXPOINTER 40
#define SV_CYPOINTER 41

/* System pointers. */
#define SPTR_ARROW 1
#define SPTR_TEXT 2
#define SPTR_WAIT 3
#define SPTR_SIZE 4
#define SPTR_MOVE 5

/* Colours of WinFillRect. */
#define CLR_WHITE (-2)
#define CLR_BLACK (-1)
#define CLR_BACKGROUND 0 /* the desktop's black */
#define CLR_BLUE 1
#define CLR_RED 2
#define CLR_GREEN 4
#define CLR_YELLOW 6
#define CLR_DARKGRAY 8
#define CLR_PALEGRAY 15

OS2EMU_BEGIN_DECLS

/* Anchor blocks and message queues. */
OS2EMU_EXPORT HAB APIENTRY WinInitialize(ULONG options);
OS2EMU_EXPORT BOOL APIENTRY WinTerminate(HAB hab);
OS2EMU_EXPORT HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg);
OS2EMU_EXPORT BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq);
/* The anchor block of the window's thread (the caller's for the desktop). */
OS2EMU_EXPORT HAB APIENTRY WinQueryAnchorBlock(HWND hwnd);

/* Messages. */
OS2EMU_EXPORT BOOL APIENTRY WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
OS2EMU_EXPORT BOOL APIENTRY WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast,
                                       ULONG fl);
OS2EMU_EXPORT MRESULT APIENTRY WinDispatchMsg(HAB hab, PQMSG pqmsg);
OS2EMU_EXPORT BOOL APIENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
OS2EMU_EXPORT MRESULT APIENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
OS2EMU_EXPORT MRESULT APIENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Classes and windows. */
OS2EMU_EXPORT BOOL APIENTRY WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                                             ULONG cbWindowData);
OS2EMU_EXPORT HWND APIENTRY WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                                               PCSZ pszClientClass, PCSZ pszTitle, ULONG flStyleClient,
                                               HMODULE hmod, ULONG idResources, PHWND phwndClient);
OS2EMU_EXPORT BOOL APIENTRY WinDestroyWindow(HWND hwnd);
OS2EMU_EXPORT HWND APIENTRY WinQueryDesktopWindow(HAB hab, HDC hdc);
OS2EMU_EXPORT BOOL APIENTRY WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
OS2EMU_EXPORT PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, LONG index);
OS2EMU_EXPORT BOOL APIENTRY WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
OS2EMU_EXPORT ULONG APIENTRY WinQueryWindowULong(HWND hwnd, LONG index);
OS2EMU_EXPORT BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText);

/* Positions. */
OS2EMU_EXPORT BOOL APIENTRY WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient);
OS2EMU_EXPORT BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy,
                                            ULONG fl);
OS2EMU_EXPORT BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp);
OS2EMU_EXPORT BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow);
/* (0, 0, width, height). */
OS2EMU_EXPORT BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prcl);
/* From one window's coordinates to another's (HWND_DESKTOP: the desktop's). */
OS2EMU_EXPORT BOOL APIENTRY WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL pptl, LONG cwpt);
OS2EMU_EXPORT BOOL APIENTRY WinSetVisibleRegionNotify(HWND hwnd, BOOL fEnable);

/* Focus, activation, update locks, system values. */
OS2EMU_EXPORT HWND APIENTRY WinQueryFocus(HWND hwndDesktop);
OS2EMU_EXPORT BOOL APIENTRY WinSetFocus(HWND hwndDesktop, HWND hwndFocus);
OS2EMU_EXPORT HWND APIENTRY WinQueryActiveWindow(HWND hwndDesktop);
/* hwndLock NULLHANDLE unlocks.  Each call is recorded for the test control. */
OS2EMU_EXPORT BOOL APIENTRY WinLockWindowUpdate(HWND hwndDesktop, HWND hwndLock);
/* 0 for a value the stand-in does not know. */
OS2EMU_EXPORT LONG APIENTRY WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

/* Painting. */
OS2EMU_EXPORT BOOL APIENTRY WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren);
OS2EMU_EXPORT BOOL APIENTRY WinUpdateWindow(HWND hwnd);
/* hps NULLHANDLE: a new space that WinEndPaint releases; else the given
 * space, clipped to the update rectangle until WinEndPaint.  The update
 * rectangle goes to prclPaint (window coordinates) and the window is valid
 * again. */
OS2EMU_EXPORT HPS APIENTRY WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
OS2EMU_EXPORT BOOL APIENTRY WinEndPaint(HPS hps);
OS2EMU_EXPORT HPS APIENTRY WinGetPS(HWND hwnd);
/* A space over the whole screen, drawn over every window. */
OS2EMU_EXPORT HPS APIENTRY WinGetScreenPS(HWND hwndDesktop);
OS2EMU_EXPORT BOOL APIENTRY WinReleasePS(HPS hps);
OS2EMU_EXPORT BOOL APIENTRY WinFillRect(HPS hps, const RECTL *prcl, LONG lColor);
/* The window's visible region into hrgn (os2/pm_gpi.h), in window
 * coordinates; the region's complexity (RGN_NULL, RGN_RECT, RGN_COMPLEX) or
 * RGN_ERROR. */
OS2EMU_EXPORT LONG APIENTRY WinQueryVisibleRegion(HWND hwnd, HRGN hrgn);

/* The pointer and the capture. */
OS2EMU_EXPORT BOOL APIENTRY WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);
OS2EMU_EXPORT BOOL APIENTRY WinSetPointerPos(HWND hwndDesktop, LONG x, LONG y);
/* hwnd NULLHANDLE releases the capture. */
OS2EMU_EXPORT BOOL APIENTRY WinSetCapture(HWND hwndDesktop, HWND hwnd);
OS2EMU_EXPORT HWND APIENTRY WinQueryCapture(HWND hwndDesktop);
OS2EMU_EXPORT BOOL APIENTRY WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
OS2EMU_EXPORT HPOINTER APIENTRY WinQueryPointer(HWND hwndDesktop);
OS2EMU_EXPORT BOOL APIENTRY WinShowPointer(HWND hwndDesktop, BOOL fShow);
/* fCopy TRUE gives a copy that the caller destroys. */
OS2EMU_EXPORT HPOINTER APIENTRY WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
/* fPointer TRUE for a pointer, FALSE for an icon; the hot spot counts from
 * the bitmap's bottom-left corner. */
OS2EMU_EXPORT HPOINTER APIENTRY WinCreatePointer(HWND hwndDesktop, HBITMAP hbmPointer, BOOL fPointer,
                                                 LONG xHotspot, LONG yHotspot);
OS2EMU_EXPORT BOOL APIENTRY WinDestroyPointer(HPOINTER hptr);

OS2EMU_END_DECLS

#endif

/*
 * control_pm.h - test control of the Presentation Manager part of the
 * stand-in: resetting it, the pointer size, input and user actions injected
 * into the windows, covering rectangles, waiting until window threads have
 * handled what was injected, and reading back windows and pointers.
 *
 * Positions are desktop coordinates as PM has them: from the bottom-left
 * corner of the screen, y growing upward.
 *
 * Injection never blocks.  Input goes into queues as PM's own would: keys
 * are posted as WM_CHAR to the focus window, pointer moves and buttons as
 * WM_MOUSEMOVE and WM_BUTTONnDOWN/UP to the capture window or the window
 * under the pointer, a close as WM_CLOSE to the frame's client.  User
 * actions (resizing, minimising, restoring, activating, deactivating, focus
 * loss, covering and uncovering) are queued for the thread of the window
 * concerned (covers for the thread of the topmost frame) and done by that
 * thread when its WinGetMsg or WinPeekMsg reaches them, in order with the
 * messages posted before, with the messages they send as direct calls there.
 * os2emu_PmSync then waits until the window thread has handled all of it.
 * An injection aims at the windows as they are when it is made (the focus
 * window, the window under the pointer): after a user action that changes
 * them, sync before injecting what depends on it.
 *
 * The key table is a US keyboard by PM scan code (1 escape, 2-13 the digit
 * row, 16-27 Q to ], 28 return, 30-41 A to backquote, 42 and 54 shift, 29 and
 * 91 ctrl, 56 and 94 alt, 57 space, 58 caps lock, 59-68 and 87-88 function
 * keys, 71-83 the keypad, 90 keypad enter, 96-105 the cursor block ...).  It
 * tracks shift, ctrl, alt, caps lock and num lock and builds mp1 (KC_SCANCODE
 * always; KC_CHAR when the key gives a character and neither ctrl nor alt is
 * held; KC_VIRTUALKEY for keys with a virtual key; KC_SHIFT, KC_CTRL and
 * KC_ALT while held; KC_KEYUP on release; KC_PREVDOWN for a press of a key
 * already down; repeat count 1; the scan code in the top byte) and mp2 (the
 * character, shifted by shift and by caps lock for letters; the virtual
 * key).  A release carries the same character and virtual key as its press.
 */
#ifndef OS2EMU_CONTROL_PM_H
#define OS2EMU_CONTROL_PM_H

#include <stdint.h>

#include "os2/pm_types.h"
#include "os2emu/export.h"

OS2EMU_BEGIN_DECLS

/* Destroys every window, queue, presentation space, region, bitmap and
 * pointer without sending anything, wakes threads blocked in WinGetMsg
 * (FALSE) or in sends (0), forgets classes, covers and locks, and puts the
 * pointer back: system arrow, show counter 1, desktop centre, no capture, a
 * pointer size of 32, no keys down. */
OS2EMU_EXPORT void os2emu_PmReset(void);

/* The system pointer's width and height (WinQuerySysValue SV_CXPOINTER and
 * SV_CYPOINTER), 32 by default; values below 1 are refused. */
OS2EMU_EXPORT void os2emu_PmSetPointerSize(int size);

/* A key pressed (pressed 1) or released (0) by PM scan code; 1 when a
 * WM_CHAR was posted, 0 when no window has the focus or the scan code is
 * not in the table (the shift state follows the key either way). */
OS2EMU_EXPORT int os2emu_PmKey(int scan, int pressed);
/* A WM_CHAR with these parameters to the focus window; 1 when posted. */
OS2EMU_EXPORT int os2emu_PmRawChar(uint32_t mp1, uint32_t mp2);
/* The pointer moves to (x, y), which posts WM_MOUSEMOVE as WinSetPointerPos
 * does. */
OS2EMU_EXPORT void os2emu_PmMovePointer(int x, int y);
/* Mouse button 1 (left), 2 (right) or 3 (middle) goes down or up at the
 * pointer's position; 1 when a message was posted. */
OS2EMU_EXPORT int os2emu_PmButton(int button, int pressed);

/* User actions on a frame; 1 when queued for its thread, 0 for a window
 * that is not a frame.  A resize gives the client the size asked for (the
 * frame grows around it, its bottom-left corner staying). */
OS2EMU_EXPORT int os2emu_PmUserResize(HWND hwndFrame, int client_cx, int client_cy);
OS2EMU_EXPORT int os2emu_PmMinimize(HWND hwndFrame);
OS2EMU_EXPORT int os2emu_PmRestore(HWND hwndFrame);
/* The user activates the frame (raising it), as a click on its title does. */
OS2EMU_EXPORT int os2emu_PmActivate(HWND hwndFrame);
/* The user activates another program: the active frame is deactivated and
 * the focus leaves it.  0 when no frame is active. */
OS2EMU_EXPORT int os2emu_PmDeactivate(void);
/* The focus leaves the focus window for another program's (the active
 * frame stays active).  0 when no window has the focus. */
OS2EMU_EXPORT int os2emu_PmLoseFocus(void);
/* The user closes the frame from its system menu: WM_CLOSE is posted to its
 * client (to the frame when it has none). */
OS2EMU_EXPORT int os2emu_PmClose(HWND hwndFrame);

/* Another program's window covers a rectangle above every frame; returns
 * its id (above 0).  Windows whose visible region changes are told as
 * WinSetWindowPos tells them. */
OS2EMU_EXPORT int os2emu_PmCover(int x, int y, int cx, int cy);
/* Takes a cover away; 0 for an unknown id. */
OS2EMU_EXPORT int os2emu_PmUncover(int id);

/* Waits (real time, at most real_timeout_ms) until the thread of hwnd's
 * queue has handled everything queued for it before this call, and has then
 * nothing left to do (no message queued, no window to paint).  hwnd
 * NULLHANDLE waits for every queue but the caller's.  While waiting, the
 * caller runs messages sent to its own windows.  1 when done, 0 on time-out
 * (or for an unknown window). */
OS2EMU_EXPORT int os2emu_PmSync(HWND hwnd, uint32_t real_timeout_ms);
/* WinSendMsg that gives up after real_timeout_ms of real time: 1 and the
 * result when the procedure ran, 0 when it timed out (the message is then
 * withdrawn if it had not been started) or the window is unknown. */
OS2EMU_EXPORT int os2emu_PmSendMsgTimeout(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, uint32_t real_timeout_ms,
                                          MRESULT *result);

/* How many sent messages wait for the thread of hwnd's queue to take them
 * (-1 for an unknown window): lets a test know that a sender is blocked. */
OS2EMU_EXPORT int os2emu_PmSendsWaiting(HWND hwnd);

/* The frames on the desktop, topmost first. */
OS2EMU_EXPORT int os2emu_PmFrameCount(void);
OS2EMU_EXPORT HWND os2emu_PmFrameAt(int index);
/* The frame's client, NULLHANDLE when none. */
OS2EMU_EXPORT HWND os2emu_PmClientOf(HWND hwndFrame);

typedef struct os2emu_PmWindowState {
    int x, y;      /* bottom-left corner on the desktop */
    int cx, cy;
    int visible;   /* shown (itself and its ancestors) */
    int minimized; /* its frame is minimised */
    int active;    /* its frame is the active window */
    int focus;     /* it has the focus */
    int notify;    /* visible-region notification is on */
    int invalid;   /* it waits for WM_PAINT */
} os2emu_PmWindowState;
/* 1 and the state of a window, 0 for an unknown one. */
OS2EMU_EXPORT int os2emu_PmQueryWindow(HWND hwnd, os2emu_PmWindowState *state);
/* The window's text (a frame's title) cut to size bytes with its zero;
 * returns its whole length, -1 for an unknown window. */
OS2EMU_EXPORT int os2emu_PmWindowText(HWND hwnd, char *buffer, int size);
/* The pointer a frame keeps from WM_SETICON (NULLHANDLE when none). */
OS2EMU_EXPORT HPOINTER os2emu_PmFrameIcon(HWND hwndFrame);

typedef struct os2emu_PmPointerState {
    int x, y;           /* desktop position */
    int show_count;     /* WinShowPointer's counter */
    int visible;        /* counter above 0 and a pointer set */
    HPOINTER pointer;   /* what WinSetPointer set (NULLHANDLE: none) */
    HWND capture;       /* NULLHANDLE: no capture */
} os2emu_PmPointerState;
OS2EMU_EXPORT void os2emu_PmQueryPointerState(os2emu_PmPointerState *state);

typedef struct os2emu_PmPointerInfo {
    int system;         /* SPTR_ value of a system pointer, else 0 */
    int is_pointer;     /* WinCreatePointer's fPointer */
    int hot_x, hot_y;
    int cx, cy;         /* of the bitmap (a pointer's is twice as high) */
    int planes, bit_count;
    uint32_t bytes;     /* size of the bits kept */
} os2emu_PmPointerInfo;
/* 1 and what a pointer was made from, 0 for an unknown (or destroyed) one. */
OS2EMU_EXPORT int os2emu_PmQueryPointer(HPOINTER hptr, os2emu_PmPointerInfo *info);
/* Copies up to size bytes of the pointer's bitmap bits; returns the count. */
OS2EMU_EXPORT uint32_t os2emu_PmPointerBits(HPOINTER hptr, void *buffer, uint32_t size);

/* The window that WinLockWindowUpdate locked (NULLHANDLE: none), and how
 * many times it was called since the reset. */
OS2EMU_EXPORT HWND os2emu_PmLockedWindow(void);
OS2EMU_EXPORT int os2emu_PmLockCalls(void);

OS2EMU_END_DECLS

#endif

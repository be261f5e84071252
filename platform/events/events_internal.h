/*
 * events_internal.h - what the video core and the display driver call in the
 * event subsystem: starting and stopping the event loop, the posters that
 * turn input into events, the resets on focus loss and mode changes, the
 * mouse range, and the lock that keeps the event thread between passes.
 *
 * Every poster applies one rule: the type must be enabled, then the filter
 * (when one is set) must accept the event, then it is pushed; the poster
 * returns 1 when it got that far (whether or not the queue had room), else 0.
 * Posters take the queue's own mutex, so they must never be called with the
 * driver mutex held.  Posting is safe at any time, also before the loop
 * starts and after it stopped (the event is dropped then): the window thread
 * may outlive the event loop.
 */
#ifndef QEL_EVENTS_EVENTS_INTERNAL_H
#define QEL_EVENTS_EVENTS_INTERNAL_H

#include <cstdint>

#include "qel_events.h"

extern "C" {

// Started by video start-up, stopped by video shut-down.  With
// QEL_INIT_EVENTTHREAD in flags an event thread pumps the driver, repeats
// keys, polls joysticks and runs due timers; without it the application's
// calls pump.  0, or -1 with the queue left stopped.
int QEL_StartEventLoop(uint32_t flags);
void QEL_StopEventLoop(void);

// Holds the event thread between two passes until QEL_UnlockEventThread;
// nothing when no event thread runs or when called on the event thread.
void QEL_LockEventThread(void);
void QEL_UnlockEventThread(void);
// The event thread's ordinal, 0 when none runs.
uint32_t QEL_EventThreadID(void);

// Keyboard.  state 1 pressed, 0 released; info's scan code, key code and
// character are the driver's, its modifiers are filled in here.
int QEL_QueueKeyEvent(uint8_t state, QEL_KeyInfo *info);
// Releases every key that is down (posting key-up events) and stops repeating.
void QEL_ResetKeyboard(void);
// Repeats the held key when it is due; on every pass of the event thread.
void QEL_CheckKeyRepeat(void);

// Mouse.  Positions are the screen surface's; the centring offset of a
// smaller picture is taken off here.  buttons 0 means the buttons held now;
// relative motion moves by (x, y) from the current position.
int QEL_QueueMotionEvent(uint8_t buttons, int relative, int16_t x, int16_t y);
// state 1 pressed, 0 released; x and y 0 mean the current position.
int QEL_QueueButtonEvent(uint8_t state, uint8_t button, int16_t x, int16_t y);
// Releases every pressed button, 1 to 7 in order.
void QEL_ResetMouse(void);
// Positions are held within w x h (the requested picture size).
void QEL_SetMouseRange(int w, int h);
// Takes the screen surface's centring offset off a screen position.
void QEL_CorrectMouseOffset(int16_t *x, int16_t *y);

// Application state: gain 1 or 0 of the QEL_APP* bits; losing input focus
// releases every key, losing activity every mouse button.
int QEL_QueueActiveEvent(uint8_t gain, uint8_t state);
int QEL_QueueQuitEvent(void);
// Posts a resize to w x h unless that was the last size posted; an older
// resize still queued is removed.  The mouse range follows.
int QEL_QueueResizeEvent(int w, int h);
// Posts a system message (type 13, ignored unless enabled); the queue keeps its
// own copy.
int QEL_QueueSystemEvent(QEL_SysWMmsg *message);

}

#endif

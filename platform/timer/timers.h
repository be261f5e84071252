/*
 * timers.h - what other subsystems call in the timer subsystem: the event
 * thread switches timers to its own walks (mode 2) while it runs, runs the
 * due timers on each pass, and asks whether any timer exists.
 */
#ifndef QEL_TIMER_TIMERS_H
#define QEL_TIMER_TIMERS_H

extern "C" {

// 0 none, 1 the timer thread runs timers, 2 the event thread does.  While
// the timer subsystem runs the mode cannot change ("Timer already
// initialized", -1), except that the event thread's end (mode 0) hands the
// timers over to a timer thread of their own.
int QEL_SetTimerMode(int mode);
// Runs every timer that is due, each callback without the timer lock held.
void QEL_RunDueTimers(void);
// Non-zero while at least one timer exists; read without a lock.
int QEL_TimersActive(void);

}

#endif

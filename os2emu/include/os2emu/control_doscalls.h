/*
 * control_doscalls.h - test control of the Control Program part of the
 * stand-in: its clock, its threads, its exception handlers, the program's
 * path and the exit list.
 *
 * The clock.  Every time the stand-in knows (the high-resolution timer, the
 * millisecond count, DosAsyncTimer, DosSleep, every time-out of a semaphore
 * wait, and the devices of other areas that play at a rate) reads one clock.
 * It normally runs with real time.  A speed factor makes it run faster or
 * slower; speed 0 freezes it, and then time moves only by
 * os2emu_ClockAdvance, which also works on a running clock.  A test that
 * freezes the clock must let it run again before it stops threads that sleep
 * on it (the timer thread, for one), or advance it for them.
 */
#ifndef OS2EMU_CONTROL_DOSCALLS_H
#define OS2EMU_CONTROL_DOSCALLS_H

#include <stdint.h>

#include "os2emu/export.h"

OS2EMU_BEGIN_DECLS

/* Nanoseconds on the stand-in's clock since it was first read. */
OS2EMU_EXPORT uint64_t os2emu_ClockNow(void);
/* How many nanoseconds of the clock pass per real nanosecond; 0 freezes it.
 * Negative and non-finite factors are refused (the factor stays). */
OS2EMU_EXPORT void os2emu_ClockSetSpeed(double factor);
OS2EMU_EXPORT double os2emu_ClockSpeed(void);
/* Moves the clock forward; what falls due meanwhile happens at once. */
OS2EMU_EXPORT void os2emu_ClockAdvance(uint64_t nanoseconds);
OS2EMU_EXPORT void os2emu_ClockAdvanceMs(uint32_t milliseconds);
/* Waits (in real time, at most real_timeout_ms) until at least count
 * timers are pending on the clock: asynchronous timers, sleeps and waits
 * with a time-out.  1 when they are, 0 when the real time-out passed.  Lets a
 * test on a frozen clock know that a thread has gone to sleep on it. */
OS2EMU_EXPORT int os2emu_ClockWaitPending(uint32_t count, uint32_t real_timeout_ms);
OS2EMU_EXPORT uint32_t os2emu_ClockPending(void);

/* The calling thread's ordinal (the same that DosGetInfoBlocks gives). */
OS2EMU_EXPORT uint32_t os2emu_CurrentThread(void);
/* 1 while thread tid runs, else 0. */
OS2EMU_EXPORT int os2emu_ThreadAlive(uint32_t tid);
/* How many threads are inside DosWaitThread now. */
OS2EMU_EXPORT uint32_t os2emu_ThreadsWaiting(void);
/* Makes the current or next semaphore wait of thread tid return
 * ERROR_INTERRUPT; 0 when there is no such thread. */
OS2EMU_EXPORT int os2emu_InterruptThread(uint32_t tid);

/* Raises exception number num, with the report's handler flags, through the
 * calling thread's handler chain, newest handler first, until one returns
 * XCPT_CONTINUE_EXECUTION; returns the last disposition (XCPT_CONTINUE_SEARCH
 * when every handler passed, or the chain is empty). */
OS2EMU_EXPORT uint32_t os2emu_RaiseException(uint32_t num, uint32_t handler_flags);

/* The program's path as DosQueryModuleName and DosGetInfoBlocks give it
 * (NULL: the real executable's again).  The command line's arguments stay. */
OS2EMU_EXPORT void os2emu_SetProgramPath(const char *path);

/* Runs the exit list now (os2/dos_exitlist.h), as the end of the process
 * would, with reason TC_EXIT, and empties it; returns how many routines ran.
 * Routines added while it runs run too, in their order. */
OS2EMU_EXPORT int os2emu_RunExitList(void);

OS2EMU_END_DECLS

#endif

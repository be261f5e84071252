/*
 * subsystems.h - the start and stop operations that library start-up calls in
 * the subsystems, and the few pieces of state that start-up and shut-down read
 * from them.  Each subsystem defines its own; one that is not built here has a
 * "pending" file whose start fails with a clear text.
 */
#ifndef QEL_CORE_SUBSYSTEMS_H
#define QEL_CORE_SUBSYSTEMS_H

#include <atomic>
#include <cstdint>

extern "C" {

// Timers (platform/timer).
int QEL_StartTimerSubsystem(void);
void QEL_StopTimerSubsystem(void);
void QEL_InitTickBase(void);

// Video, with the event thread (platform/video).
int QEL_VideoInit(const char *driver_name, uint32_t flags);
void QEL_VideoQuit(void);

// Audio output (platform/audio).
int QEL_AudioInit(const char *driver_name);
void QEL_AudioQuit(void);

// Joysticks (platform/joystick).
int QEL_JoystickInit(void);
void QEL_JoystickQuit(void);

// CD-ROM audio (platform/cdrom).
int QEL_StartCDSubsystem(void);
void QEL_StopCDSubsystem(void);

}

// Surfaces created and not yet freed; QEL_Quit warns when it is not 0.
// Atomic because surfaces are made and freed on any thread (the font library
// renders on whichever thread owns the font).
extern std::atomic<int> QEL_LiveSurfaceCount;

#endif

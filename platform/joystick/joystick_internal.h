/*
 * joystick_internal.h - what the event subsystem asks of the joysticks: are
 * there any, and read them (once a pass of the event thread, or from the
 * pump where no event thread runs).
 */
#ifndef QEL_JOYSTICK_JOYSTICK_INTERNAL_H
#define QEL_JOYSTICK_JOYSTICK_INTERNAL_H

extern "C" {

// The number of joysticks found when the subsystem started; 0 when stopped.
int QEL_JoysticksFound(void);
// Reads every open joystick and posts what changed.
void QEL_JoystickUpdate(void);

}

#endif

/*
 * qel_joystick.h - joysticks on the game port.
 *
 * Start the subsystem with QEL_Init(QEL_INIT_JOYSTICK); it finds the sticks
 * once, at start.  Open a joystick by its index (opening an index twice gives
 * the same joystick, freed at its last close) and read its axes (-32768 to
 * 32767) and buttons.  While video runs, the event thread reads the open
 * joysticks about once a millisecond and posts QEL_JOYAXISMOTION and
 * QEL_JOYBUTTONDOWN/UP events for what changed; without video, call
 * QEL_JoystickUpdate (or QEL_PumpEvents) before reading.
 *
 * QEL_OS2_JOYSTICK="name" axes buttons hats balls describes one stick on port
 * A with up to 4 axes and 8 buttons (buttons 5 to 8 read stick B's axes as
 * switches when the stick has 2 axes); without it, each stick found is a
 * joystick of its own.
 */
#ifndef QEL_JOYSTICK_H
#define QEL_JOYSTICK_H

#include "qel_begin.h"

typedef struct QEL_Joystick QEL_Joystick;

QEL_BEGIN_DECLS

/* The joysticks found when the subsystem started. */
QEL_EXPORT int QEL_NumJoysticks(void);
/* The name of joystick index, or NULL for an index that does not exist. */
QEL_EXPORT const char *QEL_JoystickName(int index);

/* Opens joystick index (NULL when it does not exist or memory ran out). */
QEL_EXPORT QEL_Joystick *QEL_JoystickOpen(int index);
/* 1 when joystick index is open. */
QEL_EXPORT int QEL_JoystickOpened(int index);
/* The index a joystick was opened with. */
QEL_EXPORT int QEL_JoystickIndex(QEL_Joystick *joystick);
QEL_EXPORT int QEL_JoystickNumAxes(QEL_Joystick *joystick);
QEL_EXPORT int QEL_JoystickNumHats(QEL_Joystick *joystick);
QEL_EXPORT int QEL_JoystickNumBalls(QEL_Joystick *joystick);
QEL_EXPORT int QEL_JoystickNumButtons(QEL_Joystick *joystick);

/* Reads every open joystick and posts what changed. */
QEL_EXPORT void QEL_JoystickUpdate(void);
/* QEL_ENABLE or QEL_IGNORE every joystick event type (which empties the event
 * queue), or QEL_QUERY whether any is enabled. */
QEL_EXPORT int QEL_JoystickEventState(int state);

/* The values last read: an axis from -32768 to 32767, a hat's position, a
 * button's state (1 pressed).  QEL_JoystickGetBall stores the motion gathered
 * since it was last asked and starts again from 0 (0, or -1 for a ball that
 * does not exist). */
QEL_EXPORT int16_t QEL_JoystickGetAxis(QEL_Joystick *joystick, int axis);
QEL_EXPORT uint8_t QEL_JoystickGetHat(QEL_Joystick *joystick, int hat);
QEL_EXPORT int QEL_JoystickGetBall(QEL_Joystick *joystick, int ball, int *dx, int *dy);
QEL_EXPORT uint8_t QEL_JoystickGetButton(QEL_Joystick *joystick, int button);

/* Drops one reference; the last one closes the joystick. */
QEL_EXPORT void QEL_JoystickClose(QEL_Joystick *joystick);

QEL_END_DECLS

#endif

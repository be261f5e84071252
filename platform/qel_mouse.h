/*
 * qel_mouse.h - the mouse: its position in the display surface, its buttons
 * and the motion gathered since the last query.
 *
 * Positions are those of the surface the application draws into, kept within
 * the size of the last video mode set (or of the last resize).
 */
#ifndef QEL_MOUSE_H
#define QEL_MOUSE_H

#include "qel_begin.h"

#define QEL_BUTTON_LEFT 1
#define QEL_BUTTON_MIDDLE 2
#define QEL_BUTTON_RIGHT 3
/* The bit of button n in a button mask. */
#define QEL_BUTTON(n) (1u << ((n) - 1))
#define QEL_BUTTON_LMASK QEL_BUTTON(QEL_BUTTON_LEFT)
#define QEL_BUTTON_MMASK QEL_BUTTON(QEL_BUTTON_MIDDLE)
#define QEL_BUTTON_RMASK QEL_BUTTON(QEL_BUTTON_RIGHT)

QEL_BEGIN_DECLS

/* The buttons held (bit n-1 for button n); stores the position through x and
 * y when they are not NULL. */
QEL_EXPORT uint8_t QEL_GetMouseState(int *x, int *y);
/* The buttons held; stores the motion gathered since the last call through dx
 * and dy when they are not NULL, and starts gathering again from 0. */
QEL_EXPORT uint8_t QEL_GetRelativeMouseState(int *dx, int *dy);

QEL_END_DECLS

#endif

/*
 * joystick_internal.h - the joystick record, the operations of the game-port
 * driver beneath the joystick core, the posters the driver calls, the
 * configuration parser, and what the event subsystem asks of the joysticks.
 */
#ifndef QEL_JOYSTICK_JOYSTICK_INTERNAL_H
#define QEL_JOYSTICK_JOYSTICK_INTERNAL_H

#include <cstdint>

#include "qel_joystick.h"

struct QEL_JoystickData; // the driver's own record of an open joystick

struct QEL_Joystick {
    uint8_t index;
    const char *name; // not used
    int naxes;
    int16_t *axes;
    int nhats;
    uint8_t *hats;
    int nballs;
    struct Ball {
        int dx, dy;
    } *balls;
    int nbuttons;
    uint8_t *buttons;
    QEL_JoystickData *hwdata;
    int ref_count;
};

// What QEL_OS2_JOYSTICK says about the one stick it describes.
struct QEL_JoystickConfig {
    char name[128];
    int axes, buttons, hats, balls;
};

extern "C" {

// The number of joysticks found when the subsystem started; 0 when stopped.
int QEL_JoysticksFound(void);

// The posters: each stores the value in the joystick, then posts by the rule
// of the event queue; 1 when posted, 0 otherwise (also for an index beyond
// the joystick's count).
int QEL_QueueJoyAxisEvent(QEL_Joystick *joystick, uint8_t axis, int16_t value);
int QEL_QueueJoyHatEvent(QEL_Joystick *joystick, uint8_t hat, uint8_t value);
int QEL_QueueJoyBallEvent(QEL_Joystick *joystick, uint8_t ball, int16_t dx, int16_t dy);
int QEL_QueueJoyButtonEvent(QEL_Joystick *joystick, uint8_t button, uint8_t state);

// The game-port driver.  Init finds the joysticks (0 to 2, or -1 when the
// port answers wrongly); Open fills in the joystick's counts and its driver
// data (0, or -1); Update reads the port and posts what changed.
int QEL_Os2JoystickInit(void);
const char *QEL_Os2JoystickName(int index);
int QEL_Os2JoystickOpen(QEL_Joystick *joystick);
void QEL_Os2JoystickUpdate(QEL_Joystick *joystick);
void QEL_Os2JoystickClose(QEL_Joystick *joystick);
void QEL_Os2JoystickQuit(void);

// Reads QEL_OS2_JOYSTICK's value: a name (in single or double quotes, or up
// to the first blank; 127 characters kept), then axes, buttons, hats and
// balls.  0, or -1 when a count is negative.
int QEL_ParseJoystickConfig(const char *text, QEL_JoystickConfig *config);
// Copies text up to delimiter or its end into buffer (size - 1 characters
// kept, always terminated); returns the characters read, the delimiter
// included when it was met.
int QEL_CopyConfigToken(const char *text, char *buffer, char delimiter, int size);

}

#endif

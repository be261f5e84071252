/*
 * qel_keyboard.h - the keyboard: which keys are down, the modifiers in force,
 * character translation, key repeat and key names.
 *
 * Keyboard state is process-wide and follows the key events that the display
 * driver posts while video runs; it is reset (every key up, no modifiers,
 * repeat and translation off) each time video starts.
 */
#ifndef QEL_KEYBOARD_H
#define QEL_KEYBOARD_H

#include "qel_begin.h"
#include "qel_keysym.h"

/* One key as a key event reports it. */
typedef struct QEL_KeyInfo {
    uint8_t scancode; /* the hardware's own code, as the driver saw it */
    uint32_t code;    /* QEL_KeyCode, 0 to QEL_KEY_LAST - 1; 0 is no key */
    uint32_t mod;     /* QEL_KeyMod bits: before a press, after a release or a lock toggle */
    uint16_t unicode; /* the UCS-2 character of a press, 0 with translation off */
} QEL_KeyInfo;

/* Key repeat settings that suit most programs. */
#define QEL_DEFAULT_REPEAT_DELAY 500
#define QEL_DEFAULT_REPEAT_INTERVAL 30

QEL_BEGIN_DECLS

/* Turns character translation of key presses on (1) or off (0); a negative
 * argument only asks.  Returns the previous setting. */
QEL_EXPORT int QEL_EnableUNICODE(int enable);

/* Repeats a held key: the first repeat comes after delay + interval ms, the
 * next every interval ms.  Delay 0 turns repeating off.  Any repeat in
 * progress stops.  -1 ("keyboard repeat value less than zero") when either
 * value is negative, and nothing changes. */
QEL_EXPORT int QEL_EnableKeyRepeat(int delay, int interval);
QEL_EXPORT void QEL_GetKeyRepeat(int *delay, int *interval);

/* The state of every key, indexed by key code: 1 down, 0 up.  Stores the
 * array's length (QEL_KEY_LAST) through count when it is not NULL.  The array
 * belongs to the library and changes as keys move. */
QEL_EXPORT uint8_t *QEL_GetKeyState(int *count);

/* The modifier bits in force; QEL_SetModState replaces them (no event). */
QEL_EXPORT uint32_t QEL_GetModState(void);
QEL_EXPORT void QEL_SetModState(uint32_t modstate);

/* The key's name ("a", "left shift", "f1"), or "unknown key". */
QEL_EXPORT const char *QEL_GetKeyName(uint32_t key);

QEL_END_DECLS

#endif

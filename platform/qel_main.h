/*
 * qel_main.h - starting and stopping the library by subsystem flags.
 *
 * QEL_Init starts the subsystems asked for (and, unless QEL_INIT_NOSIGNALS is
 * given, hooks the fatal signals so that they shut the library down before the
 * process ends); QEL_QuitSubSystem and QEL_Quit stop them.  Starts are not
 * counted: one stop ends what any number of starts began.
 */
#ifndef QEL_MAIN_H
#define QEL_MAIN_H

#include "qel_begin.h"

#define QEL_INIT_TIMER 0x00000001u
#define QEL_INIT_AUDIO 0x00000010u
#define QEL_INIT_VIDEO 0x00000020u
#define QEL_INIT_CDROM 0x00000100u
#define QEL_INIT_JOYSTICK 0x00000200u
#define QEL_INIT_NOSIGNALS 0x00100000u
#define QEL_INIT_EVENTTHREAD 0x01000000u
#define QEL_INIT_EVERYTHING 0x0000FFFFu

typedef struct QEL_Version {
    uint8_t major;
    uint8_t minor;
    uint8_t patch;
} QEL_Version;

QEL_BEGIN_DECLS

/* Starts the subsystems in flags; 0 on success, -1 (with the error text of the
 * subsystem that failed) otherwise.  Subsystems already started stay running. */
QEL_EXPORT int QEL_Init(uint32_t flags);
QEL_EXPORT int QEL_InitSubSystem(uint32_t flags);
/* Stops the subsystems in flags that run: CD-ROM, joystick, audio, video, timer. */
QEL_EXPORT void QEL_QuitSubSystem(uint32_t flags);
/* The running subsystems among flags (0 asks for all). */
QEL_EXPORT uint32_t QEL_WasInit(uint32_t flags);
/* Stops everything, warns on stderr about surfaces still alive, unhooks signals. */
QEL_EXPORT void QEL_Quit(void);
/* The version of the library linked at run time: 1.2.15. */
QEL_EXPORT const QEL_Version *QEL_Linked_Version(void);

QEL_END_DECLS

#endif

/*
 * qel_events.h - the event queue: what the keyboard, the mouse, joysticks and
 * the window tell the application, and what it tells itself.
 *
 * While video runs, an event thread gathers input about once a millisecond
 * and one process-wide queue holds up to 127 events (a full queue drops the
 * newest).  Each event type can be ignored, and a filter can drop the events
 * the system posts before they are queued.  QEL_EventState and
 * QEL_SetEventFilter belong to the application's thread; the other calls may
 * be made from any thread.
 */
#ifndef QEL_EVENTS_H
#define QEL_EVENTS_H

#include "qel_begin.h"
#include "qel_keyboard.h"

/* Event types.  The application may push any type up to 31; the system never
 * posts 14, 15 or 17 to 31. */
#define QEL_NOEVENT 0
#define QEL_ACTIVEEVENT 1
#define QEL_KEYDOWN 2
#define QEL_KEYUP 3
#define QEL_MOUSEMOTION 4
#define QEL_MOUSEBUTTONDOWN 5
#define QEL_MOUSEBUTTONUP 6
#define QEL_JOYAXISMOTION 7
#define QEL_JOYBALLMOTION 8
#define QEL_JOYHATMOTION 9
#define QEL_JOYBUTTONDOWN 10
#define QEL_JOYBUTTONUP 11
#define QEL_QUIT 12
#define QEL_SYSWMEVENT 13
#define QEL_VIDEORESIZE 16
#define QEL_NUMEVENTS 32

/* Masks select events by type: bit t for type t. */
#define QEL_EVENTMASK(type) (1u << (type))
#define QEL_ALLEVENTS 0xFFFFFFFFu
#define QEL_KEYEVENTMASK (QEL_EVENTMASK(QEL_KEYDOWN) | QEL_EVENTMASK(QEL_KEYUP))
#define QEL_MOUSEEVENTMASK \
    (QEL_EVENTMASK(QEL_MOUSEMOTION) | QEL_EVENTMASK(QEL_MOUSEBUTTONDOWN) | QEL_EVENTMASK(QEL_MOUSEBUTTONUP))
#define QEL_JOYEVENTMASK                                                                     \
    (QEL_EVENTMASK(QEL_JOYAXISMOTION) | QEL_EVENTMASK(QEL_JOYBALLMOTION) |                   \
     QEL_EVENTMASK(QEL_JOYHATMOTION) | QEL_EVENTMASK(QEL_JOYBUTTONDOWN) | QEL_EVENTMASK(QEL_JOYBUTTONUP))

/* Application-state bits (QEL_GetAppState, and the state of active events). */
#define QEL_APPMOUSEFOCUS 0x01
#define QEL_APPINPUTFOCUS 0x02
#define QEL_APPACTIVE 0x04

typedef struct QEL_ActiveEvent {
    uint8_t type;  /* QEL_ACTIVEEVENT */
    uint8_t gain;  /* 1 gained, 0 lost */
    uint8_t state; /* the application-state bits that changed */
} QEL_ActiveEvent;

typedef struct QEL_KeyEvent {
    uint8_t type;  /* QEL_KEYDOWN or QEL_KEYUP */
    uint8_t which; /* keyboard number, 0 */
    uint8_t state; /* 1 pressed, 0 released */
    QEL_KeyInfo info;
} QEL_KeyEvent;

typedef struct QEL_MotionEvent {
    uint8_t type;  /* QEL_MOUSEMOTION */
    uint8_t which; /* mouse number, 0 */
    uint8_t state; /* the buttons held */
    uint16_t x, y;
    int16_t xrel, yrel;
} QEL_MotionEvent;

typedef struct QEL_ButtonEvent {
    uint8_t type;   /* QEL_MOUSEBUTTONDOWN or QEL_MOUSEBUTTONUP */
    uint8_t which;  /* mouse number, 0 */
    uint8_t button; /* QEL_BUTTON_LEFT, _MIDDLE, _RIGHT, ... */
    uint8_t state;  /* 1 pressed, 0 released */
    uint16_t x, y;
} QEL_ButtonEvent;

typedef struct QEL_JoyAxisEvent {
    uint8_t type;  /* QEL_JOYAXISMOTION */
    uint8_t which; /* joystick index */
    uint8_t axis;
    int16_t value; /* -32768 to 32767 */
} QEL_JoyAxisEvent;

typedef struct QEL_JoyBallEvent {
    uint8_t type; /* QEL_JOYBALLMOTION */
    uint8_t which;
    uint8_t ball;
    int16_t xrel, yrel;
} QEL_JoyBallEvent;

typedef struct QEL_JoyHatEvent {
    uint8_t type; /* QEL_JOYHATMOTION */
    uint8_t which;
    uint8_t hat;
    uint8_t value;
} QEL_JoyHatEvent;

typedef struct QEL_JoyButtonEvent {
    uint8_t type; /* QEL_JOYBUTTONDOWN or QEL_JOYBUTTONUP */
    uint8_t which;
    uint8_t button;
    uint8_t state; /* 1 pressed, 0 released */
} QEL_JoyButtonEvent;

typedef struct QEL_QuitEvent {
    uint8_t type; /* QEL_QUIT */
} QEL_QuitEvent;

/* A message of the window system, two words. */
typedef struct QEL_SysWMmsg {
    uint32_t word[2];
} QEL_SysWMmsg;

typedef struct QEL_SystemEvent {
    uint8_t type;      /* QEL_SYSWMEVENT */
    QEL_SysWMmsg *msg; /* the queue's own copy of the message, or NULL */
} QEL_SystemEvent;

typedef struct QEL_ResizeEvent {
    uint8_t type; /* QEL_VIDEORESIZE */
    int w, h;     /* the window's new client size */
} QEL_ResizeEvent;

/* The type byte comes first in every variant and selects it. */
typedef union QEL_Event {
    uint8_t type;
    QEL_ActiveEvent active;
    QEL_KeyEvent key;
    QEL_MotionEvent motion;
    QEL_ButtonEvent button;
    QEL_JoyAxisEvent jaxis;
    QEL_JoyBallEvent jball;
    QEL_JoyHatEvent jhat;
    QEL_JoyButtonEvent jbutton;
    QEL_ResizeEvent resize;
    QEL_QuitEvent quit;
    QEL_SystemEvent syswm;
} QEL_Event;

/* What QEL_PeepEvents does. */
typedef enum QEL_EventAction {
    QEL_ADDEVENT = 0,
    QEL_PEEKEVENT = 1,
    QEL_GETEVENT = 2
} QEL_EventAction;

/* QEL_EventState's states. */
#define QEL_QUERY (-1)
#define QEL_IGNORE 0
#define QEL_DISABLE 0
#define QEL_ENABLE 1
/* The type that stands for all 32 in QEL_EventState. */
#define QEL_ALLEVENTTYPES 255

/* Called on the posting thread with each event the system is about to queue;
 * 0 drops it.  Events that the application pushes are not filtered. */
typedef int (*QEL_EventFilter)(const QEL_Event *event);

QEL_BEGIN_DECLS

/* Gathers input from the display driver; needed only where no event thread
 * runs (the calls below that take events do it themselves). */
QEL_EXPORT void QEL_PumpEvents(void);

/* QEL_ADDEVENT queues count events from events and returns how many fitted.
 * QEL_PEEKEVENT copies up to count events whose type is in mask, oldest
 * first, and leaves them queued; QEL_GETEVENT also removes them.  With events
 * NULL, either returns 1 when an event of the mask is queued (nothing is
 * removed).  -1 when the queue is not running or cannot be locked. */
QEL_EXPORT int QEL_PeepEvents(QEL_Event *events, int count, QEL_EventAction action, uint32_t mask);

/* Takes the oldest event into event (NULL: only asks); 1 when there was one. */
QEL_EXPORT int QEL_PollEvent(QEL_Event *event);
/* Waits for an event; 1 with one, 0 when the queue stopped. */
QEL_EXPORT int QEL_WaitEvent(QEL_Event *event);
/* Queues a copy of event, whatever its type and state; 0, or -1 when the queue
 * is full or not running.  A system message is copied too. */
QEL_EXPORT int QEL_PushEvent(QEL_Event *event);

/* Sets or clears the filter, then empties the queue. */
QEL_EXPORT void QEL_SetEventFilter(QEL_EventFilter filter);
QEL_EXPORT QEL_EventFilter QEL_GetEventFilter(void);

/* QEL_ENABLE or QEL_IGNORE a type (which also empties the whole queue), or
 * QEL_QUERY it; returns the state before.  QEL_ALLEVENTTYPES sets every type
 * and returns 1 when any was enabled.  A type from 32 to 254 changes nothing
 * and returns 0. */
QEL_EXPORT uint8_t QEL_EventState(uint8_t type, int state);

/* The application-state bits: mouse focus, input focus, active. */
QEL_EXPORT uint8_t QEL_GetAppState(void);

QEL_END_DECLS

#endif

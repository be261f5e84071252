/*
 * qel_timer.h - the millisecond tick, delays and periodic timers.
 *
 * Timers run on a thread (the timer thread, or the event thread when video
 * started first), never in a signal; intervals are taken to multiples of 10 ms.
 * A callback returns the next interval, or 0 to end its timer.
 */
#ifndef QEL_TIMER_H
#define QEL_TIMER_H

#include "qel_begin.h"

typedef uint32_t (*QEL_NewTimerCallback)(uint32_t interval, void *param);
typedef uint32_t (*QEL_TimerCallback)(uint32_t interval);
typedef struct QEL_TimerNode *QEL_TimerID;

QEL_BEGIN_DECLS

QEL_EXPORT uint32_t QEL_GetTicks(void);
QEL_EXPORT void QEL_Delay(uint32_t ms);
QEL_EXPORT QEL_TimerID QEL_AddTimer(uint32_t interval, QEL_NewTimerCallback callback, void *param);
QEL_EXPORT int QEL_RemoveTimer(QEL_TimerID id);
QEL_EXPORT int QEL_SetTimer(uint32_t interval, QEL_TimerCallback callback);

QEL_END_DECLS

#endif

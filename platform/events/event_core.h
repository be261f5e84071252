/*
 * event_core.h - what the parts of the event subsystem share among
 * themselves: the per-type states and the filter that every poster consults,
 * the queue's start and stop, and the start and stop of the keyboard, mouse,
 * application-state and quit parts that the event loop runs.
 */
#ifndef QEL_EVENTS_EVENT_CORE_H
#define QEL_EVENTS_EVENT_CORE_H

#include <atomic>
#include <cstdint>

#include "qel_events.h"

namespace qel::events {

inline constexpr int kTypeCount = QEL_NUMEVENTS;
inline constexpr uint32_t kJoystickTypes = 0xF80; // types 7 to 11

// Enabled types as a mask (bit t for type t); the state bytes of the
// application interface are kept beside it.
uint32_t EnabledMask();
bool TypeEnabled(uint8_t type);
// All types enabled but system messages, no filter: the state at each start.
void ResetStates();

// The poster rule: the type enabled, the filter accepting, then the push.
// 1 when the event got as far as the push (room or not), else 0.
int Post(QEL_Event &event);
// The same without the type's state; key repeats post this way.
int PostFiltered(QEL_Event &event);

// The queue accepts calls between QueueStart and QueueStop.  QueueStart fails
// (false) only when its mutex cannot be made; QueueStop empties the queue.
bool QueueStart();
void QueueStop();
bool QueueRunning();
// Discards every queued event the way the application would, by polling.
void Flush();

// Quit requests that arrived as signals, turned into quit events by the
// event thread (or the pump when there is none).
void PostPendingQuit();

} // namespace qel::events

extern "C" {

int QEL_AppStateInit(void);
void QEL_AppStateQuit(void);
int QEL_KeyboardInit(void);
void QEL_KeyboardQuit(void);
int QEL_MouseInit(void);
void QEL_MouseQuit(void);
int QEL_QuitInit(void);
void QEL_QuitRestoreSignals(void);
void QEL_QuitSignalHandler(int sig);

}

#endif

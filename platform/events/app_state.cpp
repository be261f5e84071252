// Application state: whether the application has the mouse, the keyboard
// and the screen.  Losing the keyboard releases every key, losing activity
// every mouse button, so that nothing stays held while the application
// cannot see it let go.
#include <atomic>

#include "platform/events/event_core.h"
#include "platform/events/events_internal.h"

namespace {

constexpr uint8_t kAllStates = QEL_APPMOUSEFOCUS | QEL_APPINPUTFOCUS | QEL_APPACTIVE;

std::atomic<uint8_t> app_state{kAllStates};

} // namespace

extern "C" int QEL_AppStateInit(void)
{
    app_state = kAllStates;
    return 0;
}

extern "C" void QEL_AppStateQuit(void) {}

extern "C" int QEL_QueueActiveEvent(uint8_t gain, uint8_t state)
{
    const uint8_t old_state = app_state;
    const uint8_t new_state = gain ? (old_state | state) : (old_state & ~state);
    if (new_state == old_state)
        return 0;
    app_state = new_state;

    int posted = 0;
    QEL_Event event{};
    event.type = QEL_ACTIVEEVENT;
    event.active.gain = gain ? 1 : 0;
    event.active.state = state;
    posted = qel::events::Post(event);

    if (!gain) {
        if (state & QEL_APPINPUTFOCUS)
            QEL_ResetKeyboard();
        if (state & QEL_APPACTIVE)
            QEL_ResetMouse();
    }
    return posted;
}

extern "C" QEL_EXPORT uint8_t QEL_GetAppState(void) { return app_state; }

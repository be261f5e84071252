// Joystick events: the posters the game-port driver calls for what changed,
// and the state of all five joystick event types at once.
#include "platform/events/event_core.h"
#include "platform/joystick/joystick_internal.h"

namespace {

// Each poster checks the index against the joystick's count, writes the reading into the record
// and then passes an event to qel::events::Post. Because the record is written first, the getters
// of the joystick core see the reading even when no event is queued. QEL_JoystickEventState treats
// the five types listed here as one switch.
constexpr uint8_t kJoystickTypes[] = {QEL_JOYAXISMOTION, QEL_JOYBALLMOTION, QEL_JOYHATMOTION, QEL_JOYBUTTONDOWN,
                                      QEL_JOYBUTTONUP};

} // namespace

extern "C" int QEL_QueueJoyAxisEvent(QEL_Joystick *joystick, uint8_t axis, int16_t value)
{
    if (axis >= joystick->naxes)
        return 0;
    joystick->axes[axis] = value;
    QEL_Event event{};
    event.type = QEL_JOYAXISMOTION;
    event.jaxis.which = joystick->index;
    event.jaxis.axis = axis;
    event.jaxis.value = value;
    return qel::events::Post(event);
}

extern "C" int QEL_QueueJoyHatEvent(QEL_Joystick *joystick, uint8_t hat, uint8_t value)
{
    if (hat >= joystick->nhats)
        return 0;
    joystick->hats[hat] = value;
    QEL_Event event{};
    event.type = QEL_JOYHATMOTION;
    event.jhat.which = joystick->index;
    event.jhat.hat = hat;
    event.jhat.value = value;
    return qel::events::Post(event);
}

extern "C" int QEL_QueueJoyBallEvent(QEL_Joystick *joystick, uint8_t ball, int16_t dx, int16_t dy)
{
    if (ball >= joystick->nballs)
        return 0;
    // Adds up until QEL_JoystickGetBall clears the totals, while the event carries this step
    // alone: after steps of 3 and 4 the record holds 7 and the second event 4.
    joystick->balls[ball].dx += dx;
    joystick->balls[ball].dy += dy;
    QEL_Event event{};
    event.type = QEL_JOYBALLMOTION;
    event.jball.which = joystick->index;
    event.jball.ball = ball;
    event.jball.xrel = dx;
    event.jball.yrel = dy;
    return qel::events::Post(event);
}

extern "C" int QEL_QueueJoyButtonEvent(QEL_Joystick *joystick, uint8_t button, uint8_t state)
{
    // The state picks the event type as well as the stored value, so anything but 0 or 1 is
    // refused before either is touched.
    if (button >= joystick->nbuttons || state > 1)
        return 0;
    joystick->buttons[button] = state;
    QEL_Event event{};
    event.type = state ? QEL_JOYBUTTONDOWN : QEL_JOYBUTTONUP;
    event.jbutton.which = joystick->index;
    event.jbutton.button = button;
    event.jbutton.state = state;
    return qel::events::Post(event);
}

extern "C" QEL_EXPORT int QEL_JoystickEventState(int state)
{
    if (state == QEL_QUERY) {
        for (const uint8_t type : kJoystickTypes) {
            if (QEL_EventState(type, QEL_QUERY) == QEL_ENABLE)
                return 1;
        }
        return 0;
    }
    for (const uint8_t type : kJoystickTypes)
        QEL_EventState(type, state);
    // Gives back the state passed in, not the one before, unlike QEL_EventState.
    return state;
}

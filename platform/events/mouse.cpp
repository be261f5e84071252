// Mouse state for the whole process: the position in the public surface's
// coordinates, the buttons held, the motion gathered since the application
// last asked, and the range positions are kept in.  The driver reports
// screen positions; a smaller picture centred in a larger mode has its
// offset taken off here.
#include <atomic>

#include "platform/events/event_core.h"
#include "platform/events/events_internal.h"
#include "platform/video/video_device.h"
#include "platform/video/video_internal.h"
#include "qel_mouse.h"

namespace {

struct Mouse {
    std::atomic<int16_t> x{0}, y{0};
    std::atomic<int16_t> dx{0}, dy{0};
    std::atomic<int16_t> range_w{0}, range_h{0};
    std::atomic<uint8_t> buttons{0};
};

Mouse mouse;

int16_t Clamp(int16_t v, int16_t range)
{
    if (v < 0)
        return 0;
    if (v >= range)
        return static_cast<int16_t>(range - 1);
    return v;
}

uint8_t ButtonBit(uint8_t button)
{
    return button >= 1 && button <= 8 ? static_cast<uint8_t>(1u << (button - 1)) : 0;
}

} // namespace

extern "C" int QEL_MouseInit(void)
{
    mouse.x = mouse.y = 0;
    mouse.dx = mouse.dy = 0;
    mouse.range_w = mouse.range_h = 0;
    mouse.buttons = 0;
    return 0;
}

extern "C" void QEL_MouseQuit(void) {}

extern "C" void QEL_SetMouseRange(int w, int h)
{
    mouse.range_w = static_cast<int16_t>(w);
    mouse.range_h = static_cast<int16_t>(h);
}

extern "C" void QEL_CorrectMouseOffset(int16_t *x, int16_t *y)
{
    // The window thread posts motion while the application may be changing
    // the mode, which frees the screen surface: read the centring that the
    // screen's offset was made from, kept in the device record itself.
    const QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device)
        return;
    *y = static_cast<int16_t>(*y - device->offset_y);
    *x = static_cast<int16_t>(*x - device->offset_x);
}

extern "C" int QEL_QueueMotionEvent(uint8_t buttons, int relative, int16_t x, int16_t y)
{
    if (!buttons)
        buttons = mouse.buttons;
    int16_t xrel = x, yrel = y;
    const int16_t old_x = mouse.x, old_y = mouse.y;
    if (relative) {
        x = static_cast<int16_t>(old_x + x);
        y = static_cast<int16_t>(old_y + y);
    } else {
        QEL_CorrectMouseOffset(&x, &y);
    }
    x = Clamp(x, mouse.range_w);
    y = Clamp(y, mouse.range_h);
    if (!relative) {
        xrel = static_cast<int16_t>(x - old_x);
        yrel = static_cast<int16_t>(y - old_y);
    }
    if (xrel == 0 && yrel == 0)
        return 0;

    mouse.buttons = buttons;
    mouse.dx = static_cast<int16_t>(mouse.dx + xrel);
    mouse.dy = static_cast<int16_t>(mouse.dy + yrel);
    mouse.x = x;
    mouse.y = y;
    QEL_MoveCursor(x, y);

    QEL_Event event{};
    event.type = QEL_MOUSEMOTION;
    event.motion.which = 0;
    event.motion.state = buttons;
    event.motion.x = static_cast<uint16_t>(x);
    event.motion.y = static_cast<uint16_t>(y);
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    return qel::events::Post(event);
}

extern "C" int QEL_QueueButtonEvent(uint8_t state, uint8_t button, int16_t x, int16_t y)
{
    bool moves = false;
    if (x || y) {
        QEL_CorrectMouseOffset(&x, &y);
        x = Clamp(x, mouse.range_w);
        y = Clamp(y, mouse.range_h);
        moves = true;
    }
    if (!x)
        x = mouse.x;
    if (!y)
        y = mouse.y;

    QEL_Event event{};
    if (state == 1) {
        event.type = QEL_MOUSEBUTTONDOWN;
        mouse.buttons |= ButtonBit(button);
    } else if (state == 0) {
        event.type = QEL_MOUSEBUTTONUP;
        mouse.buttons &= static_cast<uint8_t>(~ButtonBit(button));
    } else {
        return 0;
    }
    if (moves) {
        mouse.x = x;
        mouse.y = y;
        QEL_MoveCursor(x, y);
    }

    event.button.which = 0;
    event.button.button = button;
    event.button.state = state;
    event.button.x = static_cast<uint16_t>(x);
    event.button.y = static_cast<uint16_t>(y);
    return qel::events::Post(event);
}

extern "C" void QEL_ResetMouse(void)
{
    for (uint8_t button = 1; button <= 7; ++button) {
        if (mouse.buttons & ButtonBit(button))
            QEL_QueueButtonEvent(0, button, 0, 0);
    }
}

extern "C" QEL_EXPORT uint8_t QEL_GetMouseState(int *x, int *y)
{
    if (x)
        *x = mouse.x;
    if (y)
        *y = mouse.y;
    return mouse.buttons;
}

extern "C" QEL_EXPORT uint8_t QEL_GetRelativeMouseState(int *dx, int *dy)
{
    const int16_t gathered_x = mouse.dx.exchange(0);
    const int16_t gathered_y = mouse.dy.exchange(0);
    if (dx)
        *dx = gathered_x;
    if (dy)
        *dy = gathered_y;
    return mouse.buttons;
}

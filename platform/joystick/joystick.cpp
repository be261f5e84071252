// The joystick core: how many joysticks the driver found, the joysticks the
// application opened (one record per index, counted), what they last read,
// and the reading of all of them from the event thread.
//
// The event thread walks the open list on each pass without a lock of its
// own; every change of the list and of the count happens while the event
// thread is held between passes (QEL_LockEventThread).
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/core/subsystems.h"
#include "platform/events/events_internal.h"
#include "platform/joystick/joystick_internal.h"
#include "qel_error.h"

namespace {

// Hands out counted joystick records and answers queries from the readings stored in them, leaving
// the hardware to the QEL_Os2Joystick functions. Init must come first: it sizes open_list from the
// driver's count and only then raises found, so an index that passes IndexValid implies a list.
// Open completes a record before linking it; from then on QEL_JoystickUpdate has the driver
// refresh each linked record, and the getters read its arrays. Close unlinks a record before
// freeing it, and Quit closes whatever is still open before it stops the driver.
std::atomic<int> found{0};
// One slot per index is enough because Open links an index once, however often it is opened; the
// extra slot keeps the terminator. Null while the subsystem is stopped.
QEL_Joystick **open_list = nullptr; // found + 1 entries, null-terminated

bool IndexValid(int index)
{
    if (index < 0 || index >= found.load()) {
        QEL_SetError("There are %d joysticks available", found.load());
        return false;
    }
    return true;
}

bool Opened(const QEL_Joystick *joystick)
{
    if (!joystick) {
        QEL_SetError("Joystick hasn't been opened yet");
        return false;
    }
    return true;
}

// The value last read of one of a joystick's count axes, hats or buttons.
template <typename T>
T LastRead(const T *values, int count, int index, const char *what)
{
    // With a count of 0 no index passes, so the null array that Allocate leaves is never read. A
    // refused index gives 0, which is also a valid reading; only the error text tells them apart.
    if (index < 0 || index >= count) {
        QEL_SetError("Joystick only has %d %s", count, what);
        return 0;
    }
    return values[index];
}

// A zeroed array of count elements; no array at all for none.
template <typename T>
bool Allocate(T *&array, int count)
{
    array = nullptr;
    if (count <= 0)
        return true;
    array = static_cast<T *>(std::calloc(static_cast<size_t>(count), sizeof(T)));
    return array != nullptr;
}

void FreeRecord(QEL_Joystick *joystick)
{
    std::free(joystick->axes);
    std::free(joystick->hats);
    std::free(joystick->balls);
    std::free(joystick->buttons);
    std::free(joystick);
}

class HeldEventThread {
public:
    HeldEventThread() { QEL_LockEventThread(); }
    ~HeldEventThread() { QEL_UnlockEventThread(); }
    HeldEventThread(const HeldEventThread &) = delete;
    HeldEventThread &operator=(const HeldEventThread &) = delete;
};

} // namespace

extern "C" int QEL_JoystickInit(void)
{
    found = 0;
    const int n = QEL_Os2JoystickInit();
    if (n < 0)
        return n;
    open_list = static_cast<QEL_Joystick **>(std::calloc(static_cast<size_t>(n) + 1, sizeof(QEL_Joystick *)));
    if (!open_list)
        return 0;
    found = n;
    return 0;
}

extern "C" void QEL_JoystickQuit(void)
{
    {
        // The hold ends with this block, before the loop below, as QEL_JoystickClose takes its own
        // for each record.
        HeldEventThread held;
        found = 0; // the event thread reads no joystick from here on
    }
    if (open_list) {
        while (QEL_Joystick *joystick = open_list[0]) {
            // A count of 1 makes a single close free the record however often it was opened. Close
            // shifts the list down, so slot 0 holds the next record until the list is empty.
            joystick->ref_count = 1;
            QEL_JoystickClose(joystick);
        }
    }
    QEL_Os2JoystickQuit();
    std::free(open_list);
    open_list = nullptr;
}

extern "C" int QEL_JoysticksFound(void) { return found.load(std::memory_order_relaxed); }

extern "C" QEL_EXPORT int QEL_NumJoysticks(void) { return found.load(); }

extern "C" QEL_EXPORT const char *QEL_JoystickName(int index)
{
    if (!IndexValid(index))
        return nullptr;
    return QEL_Os2JoystickName(index);
}

extern "C" QEL_EXPORT QEL_Joystick *QEL_JoystickOpen(int index)
{
    if (!IndexValid(index))
        return nullptr;
    for (QEL_Joystick **j = open_list; *j; ++j) {
        if ((*j)->index == index) {
            ++(*j)->ref_count;
            return *j;
        }
    }
    auto *joystick = static_cast<QEL_Joystick *>(std::calloc(1, sizeof(QEL_Joystick)));
    if (!joystick) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    joystick->index = static_cast<uint8_t>(index);
    if (QEL_Os2JoystickOpen(joystick) < 0) {
        std::free(joystick);
        return nullptr;
    }
    // Evaluation stops at the first failure; arrays not reached are still null from the zeroed
    // record, and free accepts null. The driver has already opened the joystick, so it must close
    // it before the record goes.
    if (!Allocate(joystick->axes, joystick->naxes) || !Allocate(joystick->hats, joystick->nhats) ||
        !Allocate(joystick->balls, joystick->nballs) || !Allocate(joystick->buttons, joystick->nbuttons)) {
        QEL_Error(QEL_ERR_NOMEM);
        QEL_Os2JoystickClose(joystick);
        FreeRecord(joystick);
        return nullptr;
    }
    joystick->ref_count = 1;
    // Linked last, so the event thread never meets a record without its arrays. The slot after the
    // last record is already null, from calloc or from Close's shift, so no terminator is written.
    HeldEventThread held;
    QEL_Joystick **end = open_list;
    while (*end)
        ++end;
    *end = joystick;
    return joystick;
}

extern "C" QEL_EXPORT int QEL_JoystickOpened(int index)
{
    if (!open_list)
        return 0;
    for (QEL_Joystick **j = open_list; *j; ++j) {
        if ((*j)->index == index)
            return 1;
    }
    return 0;
}

extern "C" QEL_EXPORT int QEL_JoystickIndex(QEL_Joystick *joystick)
{
    return Opened(joystick) ? joystick->index : -1;
}

extern "C" QEL_EXPORT int QEL_JoystickNumAxes(QEL_Joystick *joystick)
{
    return Opened(joystick) ? joystick->naxes : -1;
}

extern "C" QEL_EXPORT int QEL_JoystickNumHats(QEL_Joystick *joystick)
{
    return Opened(joystick) ? joystick->nhats : -1;
}

extern "C" QEL_EXPORT int QEL_JoystickNumBalls(QEL_Joystick *joystick)
{
    return Opened(joystick) ? joystick->nballs : -1;
}

extern "C" QEL_EXPORT int QEL_JoystickNumButtons(QEL_Joystick *joystick)
{
    return Opened(joystick) ? joystick->nbuttons : -1;
}

extern "C" QEL_EXPORT int16_t QEL_JoystickGetAxis(QEL_Joystick *joystick, int axis)
{
    return Opened(joystick) ? LastRead(joystick->axes, joystick->naxes, axis, "axes") : 0;
}

extern "C" QEL_EXPORT uint8_t QEL_JoystickGetHat(QEL_Joystick *joystick, int hat)
{
    return Opened(joystick) ? LastRead(joystick->hats, joystick->nhats, hat, "hats") : 0;
}

extern "C" QEL_EXPORT int QEL_JoystickGetBall(QEL_Joystick *joystick, int ball, int *dx, int *dy)
{
    if (!Opened(joystick))
        return -1;
    if (ball < 0 || ball >= joystick->nballs) {
        QEL_SetError("Joystick only has %d balls", joystick->nballs);
        return -1;
    }
    if (dx)
        *dx = joystick->balls[ball].dx;
    if (dy)
        *dy = joystick->balls[ball].dy;
    // Reading takes the motion: QEL_QueueJoyBallEvent adds up deltas here between calls, so steps
    // of 3 and 4 read as 7 and then as 0. Both totals are cleared even if dx or dy was null.
    joystick->balls[ball].dx = 0;
    joystick->balls[ball].dy = 0;
    return 0;
}

extern "C" QEL_EXPORT uint8_t QEL_JoystickGetButton(QEL_Joystick *joystick, int button)
{
    return Opened(joystick) ? LastRead(joystick->buttons, joystick->nbuttons, button, "buttons") : 0;
}

extern "C" QEL_EXPORT void QEL_JoystickClose(QEL_Joystick *joystick)
{
    if (!Opened(joystick))
        return;
    if (--joystick->ref_count > 0)
        return;
    {
        HeldEventThread held;
        QEL_Os2JoystickClose(joystick);
        QEL_Joystick **j = open_list;
        while (*j && *j != joystick)
            ++j;
        // Closes the gap, terminator included: closing B turns A, B, C, null into A, C, null,
        // null.
        for (; *j; ++j)
            j[0] = j[1];
    }
    FreeRecord(joystick);
}

extern "C" QEL_EXPORT void QEL_JoystickUpdate(void)
{
    if (!open_list)
        return;
    for (QEL_Joystick **j = open_list; *j; ++j)
        QEL_Os2JoystickUpdate(*j);
}

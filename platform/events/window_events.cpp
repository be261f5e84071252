// Events about the window and the window system: quit, resize and system
// messages.
#include "platform/events/event_core.h"
#include "platform/events/events_internal.h"
#include "platform/video/video_device.h"

namespace {

// The size of the last resize posted; a new loop does not forget it, so a
// window that comes back at the same size is not reported again.
int last_resize_w = 0;
int last_resize_h = 0;

} // namespace

extern "C" int QEL_QueueQuitEvent(void)
{
    QEL_Event event{};
    event.type = QEL_QUIT;
    return qel::events::Post(event);
}

extern "C" int QEL_QueueResizeEvent(int w, int h)
{
    const QEL_VideoDevice *device = QEL_CurrentVideo;
    if (w == 0 || h == 0 || (w == last_resize_w && h == last_resize_h) || !device || !device->screen)
        return 0;
    last_resize_w = w;
    last_resize_h = h;
    QEL_SetMouseRange(w, h);
    // Only the newest size matters to the application.
    QEL_Event stale[32];
    QEL_PeepEvents(stale, 32, QEL_GETEVENT, QEL_EVENTMASK(QEL_VIDEORESIZE));

    QEL_Event event{};
    event.type = QEL_VIDEORESIZE;
    event.resize.w = w;
    event.resize.h = h;
    return qel::events::Post(event);
}

extern "C" int QEL_QueueSystemEvent(QEL_SysWMmsg *message)
{
    QEL_Event event{};
    event.type = QEL_SYSWMEVENT;
    event.syswm.msg = message;
    return qel::events::Post(event);
}

// Video start-up and shut-down: choosing a display driver from the bootstrap
// list, bringing its device up with the initial screen surface, the event loop
// and the cursors, and taking everything down again in the order that keeps
// the event and window threads away from what is being freed.  Also the thin
// queries that only read the device.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/core/subsystems.h"
#include "platform/events/events_internal.h"
#include "platform/video/video_core.h"
#include "platform/video/video_internal.h"
#include "qel_error.h"
#include "qel_main.h"

QEL_VideoDevice *QEL_CurrentVideo = nullptr;

namespace {

const QEL_VideoBootstrap kDiveEntry{"OS2", "OS/2 DIVE", QEL_DiveAvailable, QEL_DiveCreate};
const QEL_VideoBootstrap kVmanEntry{"OS2", "OS/2 VMAN", QEL_VmanAvailable, QEL_VmanCreate};
const QEL_VideoBootstrap *const kDriverList[] = {&kDiveEntry, &kVmanEntry, nullptr};

const QEL_VideoBootstrap *const *bootstrap_list = kDriverList;

constexpr int kGLDefaults[QEL_GL_ATTRIBUTE_COUNT] = {3, 3, 2, 0, 0, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1};

// Both entries of our list share the name "OS2", so asking for it by name
// still falls back from DIVE to VMAN when DIVE cannot be had: the walk goes on
// past an entry whose device could not be made.
QEL_VideoDevice *CreateDevice(const char *name, const QEL_VideoBootstrap **chosen)
{
    for (const QEL_VideoBootstrap *const *entry = bootstrap_list; *entry; ++entry) {
        if (name && strcasecmp((*entry)->name, name) != 0)
            continue;
        if (!(*entry)->available())
            continue;
        if (QEL_VideoDevice *device = (*entry)->create(0)) {
            *chosen = *entry;
            return device;
        }
    }
    return nullptr;
}

void ResetDevice(QEL_VideoDevice *device, const QEL_VideoBootstrap *entry)
{
    device->name = entry->name;
    device->screen = device->shadow = device->public_surface = nullptr;
    device->physical_palette = nullptr;
    device->gamma_colors = nullptr;
    device->gamma = nullptr;
    device->title = device->icon_title = nullptr;
    device->offset_x = device->offset_y = 0;
    device->alpha_format = nullptr;
    device->input_grab = 0;
    device->info = QEL_VideoInfo{};
    std::memcpy(device->gl_attributes, kGLDefaults, sizeof kGLDefaults);
    device->gl_loaded = 0;
    device->gl_path[0] = '\0';
    device->gl_handle = nullptr;
}

template <typename T>
void FreeAndClear(T *&p)
{
    std::free(p);
    p = nullptr;
}

} // namespace

void QEL_SetVideoBootstrapList(const QEL_VideoBootstrap *const *list)
{
    bootstrap_list = list ? list : kDriverList;
}

void QEL_DropDisplayPalettes(QEL_VideoDevice *device)
{
    if (device->physical_palette) {
        std::free(device->physical_palette->colors);
        FreeAndClear(device->physical_palette);
    }
    FreeAndClear(device->gamma_colors);
}

extern "C" QEL_EXPORT int QEL_VideoInit(const char *driver_name, uint32_t flags)
{
    flags |= QEL_INIT_EVENTTHREAD;
    if (QEL_CurrentVideo)
        QEL_VideoQuit();

    const QEL_VideoBootstrap *entry = nullptr;
    QEL_VideoDevice *device = CreateDevice(driver_name, &entry);
    if (!device) {
        QEL_SetError("No available video device");
        return -1;
    }
    ResetDevice(device, entry);
    QEL_CurrentVideo = device;

    QEL_PixelFormat desktop{};
    if (!device->Init || device->Init(device, &desktop) < 0) {
        QEL_VideoQuit();
        return -1;
    }
    device->screen = QEL_CreateRGBSurface(0, 0, 0, desktop.BitsPerPixel, desktop.Rmask, desktop.Gmask,
                                          desktop.Bmask, 0);
    if (!device->screen) {
        QEL_VideoQuit();
        return -1;
    }
    device->info.vfmt = device->screen->format;

    if (QEL_StartEventLoop(flags) < 0) {
        QEL_VideoQuit();
        return -1;
    }
    QEL_CursorInit(flags & QEL_INIT_EVENTTHREAD);
    return 0;
}

extern "C" QEL_EXPORT void QEL_VideoQuit(void)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device)
        return;
    // The event thread pumps the driver and moves the cursor: it ends first.
    QEL_StopEventLoop();
    device->public_surface = nullptr;
    QEL_CursorQuit();
    QEL_ApplyInputGrab(0);
    if (device->Quit)
        device->Quit(device);

    QEL_FreeDisplaySurface(device->shadow);
    QEL_FreeDisplaySurface(device->screen);
    device->public_surface = nullptr;

    QEL_DropDisplayPalettes(device);
    FreeAndClear(device->gamma);
    FreeAndClear(device->title);
    FreeAndClear(device->icon_title);

    QEL_CurrentVideo = nullptr;
    if (device->FreeDevice)
        device->FreeDevice(device);
}

extern "C" QEL_EXPORT char *QEL_VideoDriverName(char *buf, int size)
{
    const QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device)
        return nullptr;
    if (buf && size > 0) {
        std::strncpy(buf, device->name, static_cast<size_t>(size) - 1);
        buf[size - 1] = '\0';
    }
    return buf;
}

extern "C" QEL_EXPORT QEL_Surface *QEL_GetVideoSurface(void)
{
    return QEL_CurrentVideo ? QEL_CurrentVideo->public_surface : nullptr;
}

extern "C" QEL_EXPORT const QEL_VideoInfo *QEL_GetVideoInfo(void)
{
    return QEL_CurrentVideo ? &QEL_CurrentVideo->info : nullptr;
}

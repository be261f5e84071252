/*
 * bootstrap.cpp - the display driver's two entries in the video core's list
 * of drivers: one over DIVE, one over VMAN, both named "OS2".
 */
#include "platform/video/os2/ini_settings.h"
#include "platform/video/os2/os2_video_data.h"
#include "platform/video/video_internal.h"

namespace {

// The settings may rule a back end out ("video: vman" rules out DIVE, "video:
// dive" VMAN); otherwise it is there when it opens.
int Available(const QEL_Os2Backend &backend, const char *other)
{
    QEL_IniLoad();
    if (QEL_IniValueIs("video", other))
        return 0;
    return backend.Init(nullptr);
}

} // namespace

int QEL_DiveAvailable(void) { return Available(QEL_Os2DiveBackend, "vman"); }

QEL_VideoDevice *QEL_DiveCreate(int index) { return QEL_Os2CreateDevice(index, &QEL_Os2DiveBackend); }

int QEL_VmanAvailable(void) { return Available(QEL_Os2VmanBackend, "dive"); }

QEL_VideoDevice *QEL_VmanCreate(int index) { return QEL_Os2CreateDevice(index, &QEL_Os2VmanBackend); }

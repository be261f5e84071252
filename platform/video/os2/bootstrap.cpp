/*
 * bootstrap.cpp - the display driver's two entries in the video core's list
 * of drivers: one over DIVE, one over VMAN, both named "OS2".
 */
#include "platform/video/os2/ini_settings.h"
#include "platform/video/os2/os2_video_data.h"
#include "platform/video/video_internal.h"

// The settings decide between the back ends: "video: vman" makes DIVE
// unavailable, "video: dive" VMAN; then the back end must open.
int QEL_DiveAvailable(void)
{
    QEL_IniLoad();
    if (QEL_IniValueIs("video", "vman"))
        return 0;
    return QEL_Os2DiveBackend.Init(nullptr);
}

QEL_VideoDevice *QEL_DiveCreate(int index) { return QEL_Os2CreateDevice(index, &QEL_Os2DiveBackend); }

int QEL_VmanAvailable(void)
{
    QEL_IniLoad();
    if (QEL_IniValueIs("video", "dive"))
        return 0;
    return QEL_Os2VmanBackend.Init(nullptr);
}

QEL_VideoDevice *QEL_VmanCreate(int index) { return QEL_Os2CreateDevice(index, &QEL_Os2VmanBackend); }

// video_internal.h - what the rest of the library calls in the video core, and
// what the core calls in the display driver to choose it.
//
// The display driver (platform/video/os2/) defines the four bootstrap entries;
// the core keeps the list and walks it at video start-up.  The mouse posters
// of the event code move the cursor through QEL_MoveCursor.  Tests replace the
// bootstrap list to run the core over a driver of their own.
#ifndef QEL_VIDEO_VIDEO_INTERNAL_H
#define QEL_VIDEO_VIDEO_INTERNAL_H

#include "platform/video/video_device.h"

// One entry of the list of drivers that video start-up may choose.
struct QEL_VideoBootstrap {
    const char *name;
    const char *description;
    // Non-zero when the driver can run here (it may read its settings and
    // probe its back end).
    int (*available)(void);
    // A new device, zero-filled but for the driver's slots, or null.
    QEL_VideoDevice *(*create)(int device_index);
};

extern "C" {

// The display driver over its DIVE and VMAN back ends.
int QEL_DiveAvailable(void);
QEL_VideoDevice *QEL_DiveCreate(int device_index);
int QEL_VmanAvailable(void);
QEL_VideoDevice *QEL_VmanCreate(int device_index);

// Moves the cursor to (x, y) of the screen surface: a software cursor is
// erased and drawn again there, a driver pointer is moved by the driver.
// Called by the mouse posters on the window, event and application threads.
void QEL_MoveCursor(int x, int y);

// Tests only: video start-up walks this null-terminated list instead of the
// driver's (null puts the driver's list back).
void QEL_SetVideoBootstrapList(const QEL_VideoBootstrap *const *list);

}

#endif

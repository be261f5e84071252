// video_core.h - the video core's own calls between its files: the cursor
// state and lock that updates and mode changes share with the cursor code,
// the drawing and erasing of the software cursor, the input grab, and the
// palette state a mode change drops.
#ifndef QEL_VIDEO_VIDEO_CORE_H
#define QEL_VIDEO_VIDEO_CORE_H

#include <cstdint>

#include "platform/video/video_device.h"
#include "qel_cursor.h"
#include "qel_thread.h"

// Cursor state bits.
inline constexpr int QEL_CURSOR_VISIBLE = 0x01;
inline constexpr int QEL_CURSOR_USINGSW = 0x10;
inline constexpr int QEL_CURSOR_SHOWN_IN_SOFTWARE = QEL_CURSOR_VISIBLE | QEL_CURSOR_USINGSW;

// Process-wide cursor state and the cursor lock (taken before the driver's
// mutex, never after it).  The lock is made at the first video start and
// kept: threads of a stopping display may still move the cursor.
extern int QEL_CursorState;
extern QEL_Mutex *QEL_CursorLock;

// Video start and stop.
int QEL_CursorInit(int with_lock);
void QEL_CursorQuit(void);
// The display palette changed: the 8-bit software colours are mapped anew.
void QEL_CursorPaletteChanged(void);
// After a mode change: the cursor at (0, 0) with nothing saved under it.
void QEL_ResetCursor(void);
// Draw or erase the software cursor in a surface (the screen, or the shadow
// around its copy to the screen), locking the surface when it must be; on the
// screen the cursor's area is then sent to the driver.
void QEL_DrawCursor(QEL_Surface *surface);
void QEL_EraseCursor(QEL_Surface *surface);
void QEL_DrawCursorNoLock(QEL_Surface *surface);
void QEL_EraseCursorNoLock(QEL_Surface *surface);
// The current cursor's area clipped to the screen surface.
void QEL_ClipCursorArea(QEL_Rect *area);
// The cursor being shown (null before video start and after video stop).
QEL_Cursor *QEL_CurrentCursorForDrawing(void);
// The screen no longer shows the cursor (it was replaced or cleared): the next
// erase on it restores nothing.
void QEL_CursorForgetScreen(void);

// The grab the caller asks for (0 or 1, or 2 and 3 for full screen), through
// the driver when it changes; returns the mode in force as 0 or 1.
int QEL_ApplyInputGrab(int mode);

// Frees a screen or shadow surface of the device, clearing the device's
// pointer first: the surface code refuses to free a surface the device still
// holds as its screen or shadow.
inline void QEL_FreeDisplaySurface(QEL_Surface *&slot)
{
    QEL_Surface *s = slot;
    slot = nullptr;
    QEL_FreeSurface(s);
}

// Sends rectangles of the screen surface to the driver, moved by the centring
// offset of a picture smaller than the driver's mode.  The rectangles must lie
// inside the screen surface; they are not changed.
void QEL_SendScreenRects(QEL_VideoDevice *device, int count, const QEL_Rect *rects);

// Frees the physical palette and the gamma-corrected colours of the device.
void QEL_DropDisplayPalettes(QEL_VideoDevice *device);

#endif

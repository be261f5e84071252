/*
 * qel_cursor.h - the mouse cursor of the display: two-colour cursors with a
 * mask and a hot spot, shown as the system pointer where the display driver
 * can, drawn by the library into the display otherwise (in full screen, and
 * for cursors larger than the system pointer); and moving the pointer.
 */
#ifndef QEL_CURSOR_H
#define QEL_CURSOR_H

#include "qel_begin.h"
#include "qel_video.h"

struct QEL_Os2Pointer;

typedef struct QEL_Cursor {
    QEL_Rect area;           /* top-left corner on the screen; size */
    int16_t hot_x, hot_y;    /* the point of the cursor that is the position */
    uint8_t *data;           /* 1 bit per pixel, most significant bit first */
    uint8_t *mask;
    uint8_t *save[2];        /* pixels under a drawn cursor */
    struct QEL_Os2Pointer *wm_cursor; /* the system pointer, or null */
} QEL_Cursor;

QEL_BEGIN_DECLS

/* A cursor from two bitmaps of rows of w / 8 bytes (w is raised to a multiple
 * of 8).  Per pixel (data, mask): (0, 0) transparent, (0, 1) white, (1, 1)
 * black, (1, 0) the inverse of the screen where the system pointer can show
 * it, else black.  Null with "Cursor hot spot doesn't lie within cursor" or
 * out of memory. */
QEL_EXPORT QEL_Cursor *QEL_CreateCursor(uint8_t *data, uint8_t *mask, int w, int h, int hot_x, int hot_y);
/* Makes the cursor current (null shows the current one again). */
QEL_EXPORT void QEL_SetCursor(QEL_Cursor *cursor);
QEL_EXPORT QEL_Cursor *QEL_GetCursor(void);
/* A current cursor is replaced by the default arrow first; the default arrow
 * itself is never freed. */
QEL_EXPORT void QEL_FreeCursor(QEL_Cursor *cursor);
/* 1 shows, 0 hides, -1 asks; returns whether it was shown before. */
QEL_EXPORT int QEL_ShowCursor(int toggle);
/* Moves the pointer to (x, y) of the display surface. */
QEL_EXPORT void QEL_WarpMouse(uint16_t x, uint16_t y);

QEL_END_DECLS

#endif

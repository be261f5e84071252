/*
 * qel_overlay.h - YUV overlays: pictures in one of five luminance and
 * chrominance layouts, filled plane by plane and shown in a rectangle of a
 * display surface, converted to its pixels at the overlay's own size, at
 * exactly twice its size, or stretched to any other.
 *
 * An overlay keeps the display surface it was made for and tables built for
 * that surface's format; it is not told of mode changes.  Make a new one after
 * QEL_SetVideoMode.  Luminance is used as it stands (no range expansion), and
 * a planar overlay of odd width or height leaves its last column or row out.
 */
#ifndef QEL_OVERLAY_H
#define QEL_OVERLAY_H

#include "qel_begin.h"
#include "qel_video.h"

/* Four-character codes, the first character in the low byte. */
#define QEL_YV12_OVERLAY 0x32315659u /* planar 4:2:0: Y, then V (Cr), then U (Cb) */
#define QEL_IYUV_OVERLAY 0x56555949u /* planar 4:2:0: Y, then U (Cb), then V (Cr) */
#define QEL_YUY2_OVERLAY 0x32595559u /* packed 4:2:2: Y0 U Y1 V */
#define QEL_UYVY_OVERLAY 0x59565955u /* packed 4:2:2: U Y0 V Y1 */
#define QEL_YVYU_OVERLAY 0x55595659u /* packed 4:2:2: Y0 V Y1 U */

struct QEL_OverlayOps;
struct QEL_OverlayData;

typedef struct QEL_Overlay {
    uint32_t format;
    int w, h;                        /* in luminance pixels */
    int planes;                      /* 3 planar, 1 packed */
    uint16_t *pitches;               /* bytes per row, one per plane */
    uint8_t **pixels;                /* start of each plane */
    struct QEL_OverlayOps *hwfuncs;  /* the overlay's operations */
    struct QEL_OverlayData *hwdata;  /* owned by those operations */
    uint32_t flags;                  /* bit 0: a hardware overlay */
} QEL_Overlay;

QEL_BEGIN_DECLS

/* An overlay for a 16-, 24- or 32-bit display surface; null with "Can't use
 * YUV data on non 16/24/32 bit surfaces", "Unsupported YUV format" or out of
 * memory.  With QEL_VIDEO_YUV_DIRECT set, an overlay for the public surface
 * of a 16- or 32-bit screen writes into the screen itself. */
QEL_EXPORT QEL_Overlay *QEL_CreateYUVOverlay(int width, int height, uint32_t format, QEL_Surface *display);
/* The planes may be written between lock and unlock. */
QEL_EXPORT int QEL_LockYUVOverlay(QEL_Overlay *overlay);
QEL_EXPORT void QEL_UnlockYUVOverlay(QEL_Overlay *overlay);
/* Shows the overlay in dstrect of its display surface (clipped to it) and
 * updates that rectangle; 0, or -1 with an error text. */
QEL_EXPORT int QEL_DisplayYUVOverlay(QEL_Overlay *overlay, QEL_Rect *dstrect);
QEL_EXPORT void QEL_FreeYUVOverlay(QEL_Overlay *overlay);

QEL_END_DECLS

#endif

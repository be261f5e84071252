// yuv_overlay.h - the operations behind an overlay, the software overlay that
// every overlay of this system is, and the converters from the five YUV
// layouts to 2-, 3- and 4-byte pixels at one and two times the size.
#ifndef QEL_VIDEO_YUV_OVERLAY_H
#define QEL_VIDEO_YUV_OVERLAY_H

#include <cstdint>

#include "platform/video/video_device.h"
#include "qel_overlay.h"

struct QEL_OverlayOps {
    int (*Lock)(QEL_VideoDevice *device, QEL_Overlay *overlay);
    void (*Unlock)(QEL_VideoDevice *device, QEL_Overlay *overlay);
    int (*Display)(QEL_VideoDevice *device, QEL_Overlay *overlay, QEL_Rect *src, QEL_Rect *dst);
    void (*Free)(QEL_VideoDevice *device, QEL_Overlay *overlay);
};

// The colour table: 4 blocks of 256 (Cr to red, Cr to green, Cb to green, Cb
// to blue), each entry c * (i - 128) truncated.  The pixel table: 3 blocks of
// 768 (red, green, blue), entry 256 + v the component v in the display's
// mask, the ends repeating 0 and 255 so that Y plus a chrominance term is
// clamped by the lookup itself.
inline constexpr int QEL_YUV_COLOUR_ENTRIES = 4 * 256;
inline constexpr int QEL_YUV_PIXEL_ENTRIES = 3 * 768;
void QEL_FillYuvColourTable(int32_t *table);
void QEL_FillYuvPixelTable(uint32_t *table, const QEL_PixelFormat *format);

// How a display pixel is built from 8-bit components by shifts alone, for
// converters that work on many pixels at once: each component loses its low
// loss bits and moves to shift (a 4-byte pixel takes only whole bytes).  Made
// once per overlay; usable is 0 when the display's masks do not allow it.
struct QEL_YuvPackRule {
    int usable;
    int loss[3];  // red, green, blue
    int shift[3];
};
void QEL_MakeYuvPackRule(QEL_YuvPackRule *rule, const QEL_PixelFormat *format);

// One conversion: the whole overlay into a target.  Pitches are in bytes; for
// packed input y_pitch is the row pitch and the three pointers lie at their
// byte positions in the first group.
struct QEL_YuvJob {
    const int32_t *colours;
    const uint32_t *pixels;
    const uint8_t *y;
    const uint8_t *cr;
    const uint8_t *cb;
    int y_pitch;
    int c_pitch;
    uint8_t *out;
    int out_pitch;
    int rows;
    int cols;
    const QEL_YuvPackRule *rule; // null: the tables alone
};
using QEL_YuvConverter = void (*)(const QEL_YuvJob &job);

void QEL_YuvPlanarTo16(const QEL_YuvJob &job);
void QEL_YuvPlanarTo24(const QEL_YuvJob &job);
void QEL_YuvPlanarTo32(const QEL_YuvJob &job);
void QEL_YuvPlanarTo16x2(const QEL_YuvJob &job);
void QEL_YuvPlanarTo24x2(const QEL_YuvJob &job);
void QEL_YuvPlanarTo32x2(const QEL_YuvJob &job);
void QEL_YuvPackedTo16(const QEL_YuvJob &job);
void QEL_YuvPackedTo24(const QEL_YuvJob &job);
void QEL_YuvPackedTo32(const QEL_YuvJob &job);
void QEL_YuvPackedTo16x2(const QEL_YuvJob &job);
void QEL_YuvPackedTo24x2(const QEL_YuvJob &job);
void QEL_YuvPackedTo32x2(const QEL_YuvJob &job);

// The software overlay.
QEL_Overlay *QEL_CreateSoftOverlay(QEL_VideoDevice *device, int w, int h, uint32_t format, QEL_Surface *display);
int QEL_LockSoftOverlay(QEL_VideoDevice *device, QEL_Overlay *overlay);
void QEL_UnlockSoftOverlay(QEL_VideoDevice *device, QEL_Overlay *overlay);
int QEL_DisplaySoftOverlay(QEL_VideoDevice *device, QEL_Overlay *overlay, QEL_Rect *src, QEL_Rect *dst);
void QEL_FreeSoftOverlay(QEL_VideoDevice *device, QEL_Overlay *overlay);
// The display surface a software overlay was made for; null for any other.
QEL_Surface *QEL_SoftOverlayDisplay(const QEL_Overlay *overlay);

#endif

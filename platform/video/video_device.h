// video_device.h - the video driver's record of operations and state, and the
// process-wide pointer to the current one.  Surfaces and blits consult it for
// display memory, accelerated blits and fills; while no driver runs the pointer
// is null and every surface is a software surface.  The video core fills the
// record in when it starts a driver; slots a driver leaves null are not offered
// and every caller tests them.
#ifndef QEL_VIDEO_VIDEO_DEVICE_H
#define QEL_VIDEO_VIDEO_DEVICE_H

#include <cstdint>

#include "qel_video.h"

struct QEL_Overlay;
struct QEL_DriverPointer;
struct QEL_SysWMinfo;
struct QEL_VideoDriverData;

// Capability bits of QEL_VideoInfo.flags that surfaces and blits read.
inline constexpr uint32_t QEL_VIDEO_CAP_HW_TO_HW_BLIT = 0x200;
inline constexpr uint32_t QEL_VIDEO_CAP_HW_KEY_BLIT = 0x400;
inline constexpr uint32_t QEL_VIDEO_CAP_HW_ALPHA_BLIT = 0x800;
inline constexpr uint32_t QEL_VIDEO_CAP_SW_TO_HW_BLIT = 0x1000;
inline constexpr uint32_t QEL_VIDEO_CAP_SW_KEY_BLIT = 0x2000;
inline constexpr uint32_t QEL_VIDEO_CAP_SW_ALPHA_BLIT = 0x4000;
inline constexpr uint32_t QEL_VIDEO_CAP_HW_FILL = 0x8000;

inline constexpr int QEL_GL_ATTRIBUTE_COUNT = 17;

struct QEL_VideoDevice {
    const char *name;
    int (*Init)(QEL_VideoDevice *device, QEL_PixelFormat *format);
    QEL_Rect **(*ListModes)(QEL_VideoDevice *device, QEL_PixelFormat *format, uint32_t flags);
    QEL_Surface *(*SetMode)(QEL_VideoDevice *device, QEL_Surface *current, int w, int h, int bpp, uint32_t flags);
    int (*ToggleFullScreen)(QEL_VideoDevice *device, int on);
    void (*SyncMouse)(QEL_VideoDevice *device);
    QEL_Overlay *(*CreateOverlay)(QEL_VideoDevice *device, int w, int h, uint32_t format, QEL_Surface *display);
    int (*SetColors)(QEL_VideoDevice *device, int first, int count, QEL_Color *colors);
    void (*UpdateRects)(QEL_VideoDevice *device, int count, QEL_Rect *rects);
    void (*Quit)(QEL_VideoDevice *device);

    QEL_VideoInfo info;
    QEL_PixelFormat *displayformatalphapixel;

    // Display-memory surfaces.
    int (*AllocSurface)(QEL_VideoDevice *device, QEL_Surface *surface);
    int (*CheckBlit)(QEL_VideoDevice *device, QEL_Surface *src, QEL_Surface *dst);
    int (*FillRect)(QEL_VideoDevice *device, QEL_Surface *dst, QEL_Rect *rect, uint32_t color);
    int (*SetColorKey)(QEL_VideoDevice *device, QEL_Surface *surface, uint32_t key);
    int (*SetAlpha)(QEL_VideoDevice *device, QEL_Surface *surface, uint8_t alpha);
    int (*LockSurface)(QEL_VideoDevice *device, QEL_Surface *surface);
    void (*UnlockSurface)(QEL_VideoDevice *device, QEL_Surface *surface);
    int (*FlipSurface)(QEL_VideoDevice *device, QEL_Surface *surface);
    void (*FreeSurface)(QEL_VideoDevice *device, QEL_Surface *surface);

    uint16_t *gamma;
    int (*SetGammaValues)(QEL_VideoDevice *device, float red, float green, float blue);
    int (*GetGammaValues)(QEL_VideoDevice *device, float *red, float *green, float *blue);
    int (*SetGammaTable)(QEL_VideoDevice *device, uint16_t *ramp);
    int (*GetGammaTable)(QEL_VideoDevice *device, uint16_t *ramp);

    int (*LoadGLLibrary)(QEL_VideoDevice *device, const char *path);
    void *(*GetGLProcAddress)(QEL_VideoDevice *device, const char *name);
    int (*GetGLAttribute)(QEL_VideoDevice *device, int attribute, int *value);
    int (*MakeGLCurrent)(QEL_VideoDevice *device);
    void (*SwapGLBuffers)(QEL_VideoDevice *device);

    void (*SetCaption)(QEL_VideoDevice *device, const char *title, const char *icon);
    void (*SetIcon)(QEL_VideoDevice *device, QEL_Surface *icon, uint8_t *mask);
    int (*Iconify)(QEL_VideoDevice *device);
    int (*SetGrab)(QEL_VideoDevice *device, int mode);
    int (*GetWindowInfo)(QEL_VideoDevice *device, QEL_SysWMinfo *info);

    void (*FreePointer)(QEL_VideoDevice *device, QEL_DriverPointer *pointer);
    QEL_DriverPointer *(*CreatePointer)(QEL_VideoDevice *device, uint8_t *data, uint8_t *mask,
                                        int w, int h, int hot_x, int hot_y);
    int (*ShowPointer)(QEL_VideoDevice *device, QEL_DriverPointer *pointer);
    void (*WarpPointer)(QEL_VideoDevice *device, uint16_t x, uint16_t y);
    void (*MovePointer)(QEL_VideoDevice *device, int x, int y);
    void (*UpdateMouseMode)(QEL_VideoDevice *device);

    void (*InitKeymap)(QEL_VideoDevice *device);
    void (*PumpEvents)(QEL_VideoDevice *device);

    QEL_Surface *screen;
    QEL_Surface *shadow;
    QEL_Surface *visible; // the public surface the application draws into

    QEL_Palette *physpal;
    QEL_Color *gammacols;

    char *wm_title;
    char *wm_icon;

    int offset_x;
    int offset_y;
    int input_grab;
    int handles_any_size;

    int gl_attributes[QEL_GL_ATTRIBUTE_COUNT];
    int gl_loaded;
    char gl_path[256];
    void *gl_handle;

    QEL_VideoDriverData *hidden;
    void (*FreeDevice)(QEL_VideoDevice *device);
};

// The running driver, or null while video is not running (then no surface is
// in display memory and nothing is accelerated).
extern QEL_VideoDevice *QEL_CurrentVideo;

#endif

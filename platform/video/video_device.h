// video_device.h - the video driver's record of operations and state, and the
// process-wide pointer to the current one.  The video core starts one driver
// at a time and reaches it only through this record; surfaces and blits
// consult it for display memory, accelerated blits and fills, the event code
// for its pump and key map.  While no driver runs the pointer is null and
// every surface is a software surface.
//
// The driver's create operation allocates the record zero-filled and fills the
// slots it offers; a slot left null is not offered and every caller tests it.
// Fields stay in this order: drivers and the core are built against it.
#ifndef QEL_VIDEO_VIDEO_DEVICE_H
#define QEL_VIDEO_VIDEO_DEVICE_H

#include <cstdint>

#include "qel_video.h"

struct QEL_Overlay;
struct QEL_SysWMinfo;
struct QEL_Os2Pointer;   // the display driver's pointer (a PM pointer here)
struct QEL_Os2VideoData; // the display driver's own record

// Capability bits of QEL_VideoInfo.flags that the core, surfaces and blits read.
inline constexpr uint32_t QEL_VIDEO_CAP_WINDOW_MANAGER = 0x2;
inline constexpr uint32_t QEL_VIDEO_CAP_HW_TO_HW_BLIT = 0x200;
inline constexpr uint32_t QEL_VIDEO_CAP_HW_KEY_BLIT = 0x400;
inline constexpr uint32_t QEL_VIDEO_CAP_HW_ALPHA_BLIT = 0x800;
inline constexpr uint32_t QEL_VIDEO_CAP_SW_TO_HW_BLIT = 0x1000;
inline constexpr uint32_t QEL_VIDEO_CAP_SW_KEY_BLIT = 0x2000;
inline constexpr uint32_t QEL_VIDEO_CAP_SW_ALPHA_BLIT = 0x4000;
inline constexpr uint32_t QEL_VIDEO_CAP_HW_FILL = 0x8000;

inline constexpr int QEL_GL_ATTRIBUTE_COUNT = 17;

// What ListModes answers for "any size will do".
inline QEL_Rect **const QEL_ANY_MODE_SIZE = reinterpret_cast<QEL_Rect **>(-1);

struct QEL_VideoDevice {
    const char *name;

    // Opens the display and fills a caller-zeroed format with the desktop's
    // depth and masks; below 0 fails with the driver's own text.
    int (*Init)(QEL_VideoDevice *device, QEL_PixelFormat *format);
    // A null-terminated list of mode sizes (largest first), QEL_ANY_MODE_SIZE,
    // or null when nothing fits the format and flags.  The list is the driver's.
    QEL_Rect **(*ListModes)(QEL_VideoDevice *device, const QEL_PixelFormat *format, uint32_t flags);
    // The new screen surface, or null with the driver's text.  The current
    // screen is passed so the driver may free it once the new one stands.
    QEL_Surface *(*SetMode)(QEL_VideoDevice *device, QEL_Surface *current, int w, int h, int bpp, uint32_t flags);
    int (*ToggleFullScreen)(QEL_VideoDevice *device, int on);
    void (*SyncMouse)(QEL_VideoDevice *device);
    QEL_Overlay *(*CreateOverlay)(QEL_VideoDevice *device, int w, int h, uint32_t format, QEL_Surface *display);
    // 1 when every entry was set.
    int (*SetColors)(QEL_VideoDevice *device, int first, int count, const QEL_Color *colors);
    // Makes rectangles of the screen surface visible; every rectangle lies
    // inside the surface (the core clips them first).
    void (*UpdateRects)(QEL_VideoDevice *device, int count, QEL_Rect *rects);
    void (*Quit)(QEL_VideoDevice *device);

    QEL_VideoInfo info;
    // Format for display-memory surfaces with an alpha mask; null here.
    QEL_PixelFormat *alpha_format;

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

    // 3 x 256 entries: the red ramp, then green, then blue; made on first use.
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

    // Window manager.  SetGrab returns the grab mode in force.
    void (*SetCaption)(QEL_VideoDevice *device, const char *title, const char *icon_title);
    void (*SetIcon)(QEL_VideoDevice *device, QEL_Surface *icon, uint8_t *mask);
    int (*Iconify)(QEL_VideoDevice *device);
    int (*SetGrab)(QEL_VideoDevice *device, int mode);
    int (*GetWindowInfo)(QEL_VideoDevice *device, QEL_SysWMinfo *info);

    // The system pointer.  CreatePointer may decline (null) and the core then
    // draws the cursor itself; ShowPointer(null) hides it and a non-zero
    // answer means the pointer is shown.
    void (*FreePointer)(QEL_VideoDevice *device, QEL_Os2Pointer *pointer);
    QEL_Os2Pointer *(*CreatePointer)(QEL_VideoDevice *device, uint8_t *data, uint8_t *mask,
                                     int w, int h, int hot_x, int hot_y);
    int (*ShowPointer)(QEL_VideoDevice *device, QEL_Os2Pointer *pointer);
    void (*WarpPointer)(QEL_VideoDevice *device, uint16_t x, uint16_t y);
    void (*MovePointer)(QEL_VideoDevice *device, int x, int y);
    void (*UpdateMouseMode)(QEL_VideoDevice *device);

    void (*InitKeymap)(QEL_VideoDevice *device);
    void (*PumpEvents)(QEL_VideoDevice *device);

    // The driver's surface; ours in the requested format when the screen's
    // differs; and the one the application draws into (shadow or screen).
    QEL_Surface *screen;
    QEL_Surface *shadow;
    QEL_Surface *public_surface;

    // Only on palettised displays: the colours the display shows when they
    // were set apart from the logical ones, and the gamma-corrected colours of
    // an emulated palette.
    QEL_Palette *physical_palette;
    QEL_Color *gamma_colors;

    char *title;
    char *icon_title;

    // Where the requested picture lies inside a larger driver mode.
    int offset_x;
    int offset_y;
    // 0 off, 1 on; 2 and 3 the same made while the screen was full screen.
    int input_grab;
    // 1: a listed mode at least as large as the request is acceptable.
    int any_size;

    int gl_attributes[QEL_GL_ATTRIBUTE_COUNT];
    int gl_loaded;
    char gl_path[256];
    void *gl_handle;

    QEL_Os2VideoData *driver_data;
    // Frees the driver data and the record; the last thing shut-down does.
    void (*FreeDevice)(QEL_VideoDevice *device);
};

// The running driver, or null while video is not running.  Written only by
// video start-up and shut-down, read without a lock.
extern QEL_VideoDevice *QEL_CurrentVideo;

#endif

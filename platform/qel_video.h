/*
 * qel_video.h - surfaces, pixel formats and colours of qel12: creating and
 * freeing surfaces, locking, colour keys and alpha, clipping, blitting,
 * filling, conversion, stretching, colour mapping and BMP images; and the
 * display: video start-up, modes, updates, palettes, gamma, window-manager
 * requests and the OpenGL entry points.
 *
 * Records here are shared with other libraries that write palettes and pixels
 * directly; their field order and widths are fixed.  A surface and everything
 * it owns must be used by one thread at a time.
 */
#ifndef QEL_VIDEO_H
#define QEL_VIDEO_H

#include "qel_begin.h"
#include "qel_rwops.h"

/* r, g, b and a fourth byte (0 in every palette the library builds; the BMP
 * loader keeps what the file holds).  Passed by value as one 32-bit word. */
typedef struct QEL_Color {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t unused;
} QEL_Color;

typedef struct QEL_Palette {
    int ncolors;
    QEL_Color *colors;
} QEL_Palette;

/* How a pixel value is built.  palette is present exactly for formats of 8 bits
 * per pixel or fewer, whose masks are all 0.  A loss is 8 minus the bits of the
 * component (8 when absent); a shift is the position of its lowest bit. */
typedef struct QEL_PixelFormat {
    QEL_Palette *palette;
    uint8_t BitsPerPixel;
    uint8_t BytesPerPixel;
    uint8_t Rloss;
    uint8_t Gloss;
    uint8_t Bloss;
    uint8_t Aloss;
    uint8_t Rshift;
    uint8_t Gshift;
    uint8_t Bshift;
    uint8_t Ashift;
    uint32_t Rmask;
    uint32_t Gmask;
    uint32_t Bmask;
    uint32_t Amask;
    uint32_t colorkey; /* source colour key of the owning surface */
    uint8_t alpha;     /* per-surface alpha of the owning surface, 255 at creation */
} QEL_PixelFormat;

typedef struct QEL_Rect {
    int16_t x;
    int16_t y;
    uint16_t w;
    uint16_t h;
} QEL_Rect;

struct QEL_BlitRoute;       /* the surface's cached blit decision (internal) */
struct QEL_SurfaceHwData;   /* a display driver's data for display memory */

typedef struct QEL_Surface {
    uint32_t flags;
    QEL_PixelFormat *format;
    int w;
    int h;
    uint16_t pitch;
    void *pixels;             /* null for a surface of width or height 0 */
    int offset;               /* added to pixels while locked */
    struct QEL_SurfaceHwData *hwdata;
    QEL_Rect clip_rect;
    int locked;               /* lock depth */
    struct QEL_BlitRoute *map;
    uint32_t format_version;
    int refcount;             /* 1 at creation; raise it to share the surface */
} QEL_Surface;

/* Surface flags; the same word holds the video-mode flags below. */
#define QEL_SURFACE_HW          0x00000001u /* pixels in display memory */
#define QEL_SURFACE_ASYNC       0x00000004u /* asynchronous blits */
#define QEL_SURFACE_HWBLIT      0x00000100u /* blits through the driver */
#define QEL_SURFACE_COLORKEY    0x00001000u /* source colour key in force */
#define QEL_SURFACE_RLE_OK      0x00002000u /* run-length acceleration wanted */
#define QEL_SURFACE_RLE         0x00004000u /* pixels held run-length encoded */
#define QEL_SURFACE_ALPHA       0x00010000u /* source alpha blending in force */
#define QEL_SURFACE_USER_PIXELS 0x01000000u /* pixel memory is the caller's */

/* Video-mode flags, kept on display surfaces. */
#define QEL_SURFACE_OPENGL      0x00000002u
#define QEL_SURFACE_OPENGLBLIT  0x0000000Au
#define QEL_SURFACE_RESIZABLE   0x00000010u
#define QEL_SURFACE_NOFRAME     0x00000020u
#define QEL_SURFACE_ANYFORMAT   0x10000000u
#define QEL_SURFACE_HWPALETTE   0x20000000u
#define QEL_SURFACE_DOUBLEBUF   0x40000000u
#define QEL_SURFACE_FULLSCREEN  0x80000000u

/* Non-zero when the surface must be locked before its pixels are touched. */
#define QEL_MUSTLOCK(surface) \
    ((surface)->offset != 0 || \
     ((surface)->flags & (QEL_SURFACE_HW | QEL_SURFACE_ASYNC | QEL_SURFACE_RLE)) != 0)

/* What the video driver offers; capability bits 0x2, 0x200 (display to display
 * blits), 0x400 (colour-key blits), 0x800 (alpha blits), 0x8000 (fills). */
typedef struct QEL_VideoInfo {
    uint32_t flags;
    uint32_t video_mem;
    QEL_PixelFormat *vfmt;
    int current_w;
    int current_h;
} QEL_VideoInfo;

QEL_BEGIN_DECLS

/* Colour mapping.  MapRGB sets every alpha bit of the format; MapRGBA packs the
 * given alpha.  Palettised formats give the nearest palette index (first of
 * equals).  GetRGB/GetRGBA expand each component to 8 bits (a 5-bit 31 gives
 * 255, a 3-bit 7 gives 224); alpha is 255 without an alpha mask. */
QEL_EXPORT uint32_t QEL_MapRGB(const QEL_PixelFormat *format, uint8_t r, uint8_t g, uint8_t b);
QEL_EXPORT uint32_t QEL_MapRGBA(const QEL_PixelFormat *format, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
QEL_EXPORT void QEL_GetRGB(uint32_t pixel, const QEL_PixelFormat *format, uint8_t *r, uint8_t *g, uint8_t *b);
QEL_EXPORT void QEL_GetRGBA(uint32_t pixel, const QEL_PixelFormat *format,
                            uint8_t *r, uint8_t *g, uint8_t *b, uint8_t *a);

/* A zeroed software surface of width below 16384 and height below 65536 ("Width
 * or height is too large").  Masks all 0 give the default layout of the depth
 * (5-5-5 for 15, 5-6-5 for 16, 8-8-8 for 24 and 32); depths of 8 and less get a
 * palette of 1 << depth colours.  A non-zero Amask sets QEL_SURFACE_ALPHA. */
QEL_EXPORT QEL_Surface *QEL_CreateRGBSurface(uint32_t flags, int width, int height, int depth,
                                             uint32_t Rmask, uint32_t Gmask, uint32_t Bmask, uint32_t Amask);
/* A surface over the caller's pixels, which must outlive it. */
QEL_EXPORT QEL_Surface *QEL_CreateRGBSurfaceFrom(void *pixels, int width, int height, int depth, int pitch,
                                                 uint32_t Rmask, uint32_t Gmask, uint32_t Bmask, uint32_t Amask);
/* Drops one reference; the last frees the surface.  Null is ignored. */
QEL_EXPORT void QEL_FreeSurface(QEL_Surface *surface);
/* Locks nest; while locked a run-length encoded surface holds plain pixels. */
QEL_EXPORT int QEL_LockSurface(QEL_Surface *surface);
QEL_EXPORT void QEL_UnlockSurface(QEL_Surface *surface);

/* flag QEL_SURFACE_COLORKEY turns the key on (plus QEL_SURFACE_RLE_OK or 0x4000
 * for run-length acceleration); 0 turns it off. */
QEL_EXPORT int QEL_SetColorKey(QEL_Surface *surface, uint32_t flag, uint32_t key);
/* flag QEL_SURFACE_ALPHA turns per-surface or per-pixel blending on. */
QEL_EXPORT int QEL_SetAlpha(QEL_Surface *surface, uint32_t flag, uint8_t alpha);

/* Null rect: the whole surface (result 1); else the intersection with the
 * surface, the result saying whether it is non-empty. */
QEL_EXPORT int QEL_SetClipRect(QEL_Surface *surface, const QEL_Rect *rect);
QEL_EXPORT void QEL_GetClipRect(QEL_Surface *surface, QEL_Rect *rect);

/* Clips to both surfaces and the destination's clip rectangle; dstrect (whose
 * x and y are read) receives the area written.  Neither surface may be locked. */
QEL_EXPORT int QEL_UpperBlit(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect);
/* Trusts its rectangles: both must lie inside their surfaces. */
QEL_EXPORT int QEL_LowerBlit(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect);
/* Fills rect (null: the clip rectangle) clipped to the clip rectangle; rect is
 * replaced by the area filled.  1- and 4-bit surfaces are refused. */
QEL_EXPORT int QEL_FillRect(QEL_Surface *dst, QEL_Rect *rect, uint32_t color);
/* A new surface in format with the source's pixels, colour key and alpha. */
QEL_EXPORT QEL_Surface *QEL_ConvertSurface(QEL_Surface *src, const QEL_PixelFormat *format, uint32_t flags);

/* Nearest-neighbour copy between surfaces of the same depth (8 to 32 bits); the
 * rectangles (null: whole surface) must lie inside their surfaces. */
QEL_EXPORT int QEL_SoftStretch(QEL_Surface *src, QEL_Rect *srcrect, QEL_Surface *dst, QEL_Rect *dstrect);

/* Windows and OS/2 1.x BMP, uncompressed or with bit-field masks, 1 to 32 bits;
 * 1- and 4-bit images load as 8-bit palettised surfaces.  With freesrc the
 * stream is closed on success and on failure. */
QEL_EXPORT QEL_Surface *QEL_LoadBMP_RW(QEL_RWops *src, int freesrc);
/* Writes an 8-bit palettised or a 24-bit BMP (other formats are converted). */
QEL_EXPORT int QEL_SaveBMP_RW(QEL_Surface *surface, QEL_RWops *dst, int freedst);

/* ---- The display ------------------------------------------------------ */

/* Selectors of QEL_SetPalette. */
#define QEL_LOGPAL 0x01 /* the colours the pixels mean (used by blits) */
#define QEL_PHYSPAL 0x02 /* the colours the display shows */

/* Input grab modes of QEL_WM_GrabInput. */
#define QEL_GRAB_QUERY (-1)
#define QEL_GRAB_OFF 0
#define QEL_GRAB_ON 1

/* OpenGL attributes (QEL_GL_SetAttribute); no driver here offers OpenGL. */
typedef enum QEL_GLattr {
    QEL_GL_RED_SIZE,
    QEL_GL_GREEN_SIZE,
    QEL_GL_BLUE_SIZE,
    QEL_GL_ALPHA_SIZE,
    QEL_GL_BUFFER_SIZE,
    QEL_GL_DOUBLEBUFFER,
    QEL_GL_DEPTH_SIZE,
    QEL_GL_STENCIL_SIZE,
    QEL_GL_ACCUM_RED_SIZE,
    QEL_GL_ACCUM_GREEN_SIZE,
    QEL_GL_ACCUM_BLUE_SIZE,
    QEL_GL_ACCUM_ALPHA_SIZE,
    QEL_GL_STEREO,
    QEL_GL_MULTISAMPLEBUFFERS,
    QEL_GL_MULTISAMPLESAMPLES,
    QEL_GL_ACCELERATED_VISUAL,
    QEL_GL_SWAP_CONTROL
} QEL_GLattr;

/* Window-system details of the display; no driver here reports any. */
typedef struct QEL_SysWMinfo QEL_SysWMinfo;

/* Starts video with the driver of that name ("OS2", any case) or, for null,
 * the first that works; a running video is stopped first.  0 or -1 ("No
 * available video device" or the driver's text).  QEL_Init(QEL_INIT_VIDEO)
 * calls it with QEL_VIDEODRIVER. */
QEL_EXPORT int QEL_VideoInit(const char *driver_name, uint32_t flags);
/* Stops video: the event thread, the window, every display surface. */
QEL_EXPORT void QEL_VideoQuit(void);
/* The driver's name in buf (at most size - 1 characters and a zero), or null
 * when video is not running. */
QEL_EXPORT char *QEL_VideoDriverName(char *buf, int size);
/* The surface the application draws into, null before the first mode. */
QEL_EXPORT QEL_Surface *QEL_GetVideoSurface(void);
/* The display's information: the desktop size after start-up, the picture's
 * size after each mode change; null when video is not running. */
QEL_EXPORT const QEL_VideoInfo *QEL_GetVideoInfo(void);

/* Mode sizes available for a format (null: the display's) and flags: a list
 * ending in null, largest first, (QEL_Rect **)-1 when any size fits, or null
 * when none does.  The list belongs to the driver. */
QEL_EXPORT QEL_Rect **QEL_ListModes(const QEL_PixelFormat *format, uint32_t flags);
/* The depth a mode request would get, 0 when it cannot be had. */
QEL_EXPORT int QEL_VideoModeOK(int width, int height, int bpp, uint32_t flags);
/* Sets a mode (0 for width, height or depth: the current or the desktop's;
 * a depth of 0 also implies QEL_SURFACE_ANYFORMAT) and returns the surface to
 * draw into.  A depth the screen cannot show is emulated through a shadow
 * surface unless QEL_SURFACE_ANYFORMAT is given.  Starts video when it is not
 * running.  Null with an error text on failure; the surface is the library's. */
QEL_EXPORT QEL_Surface *QEL_SetVideoMode(int width, int height, int bpp, uint32_t flags);
/* Makes rectangles of the display surface visible; each is clipped to the
 * surface.  QEL_UpdateRect with w or h 0 means the whole width or height, and
 * does nothing when the rectangle reaches past the right or bottom edge. */
QEL_EXPORT void QEL_UpdateRect(QEL_Surface *screen, int32_t x, int32_t y, uint32_t w, uint32_t h);
QEL_EXPORT void QEL_UpdateRects(QEL_Surface *screen, int count, QEL_Rect *rects);
/* Shows the whole display surface (a double-buffered one is flipped). */
QEL_EXPORT int QEL_Flip(QEL_Surface *screen);
/* A copy of a surface in the display's format, for fast blits to it; with
 * alpha, an 8-8-8-8 copy ordered like the display. */
QEL_EXPORT QEL_Surface *QEL_DisplayFormat(QEL_Surface *surface);
QEL_EXPORT QEL_Surface *QEL_DisplayFormatAlpha(QEL_Surface *surface);

/* Palettes: selector QEL_LOGPAL, QEL_PHYSPAL or both.  1 when every entry was
 * set, 0 when some lay beyond the palette or the display refused them.  On a
 * display without its own palette both selectors apply together. */
QEL_EXPORT int QEL_SetPalette(QEL_Surface *surface, int flags, const QEL_Color *colors, int first, int count);
QEL_EXPORT int QEL_SetColors(QEL_Surface *surface, const QEL_Color *colors, int first, int count);

/* Gamma: from values (1.0 is identity) or 3 ramps of 256 entries (null keeps
 * a ramp).  Applied through the palette of a palettised display. */
QEL_EXPORT int QEL_SetGamma(float red, float green, float blue);
QEL_EXPORT int QEL_SetGammaRamp(const uint16_t *red, const uint16_t *green, const uint16_t *blue);
QEL_EXPORT int QEL_GetGammaRamp(uint16_t *red, uint16_t *green, uint16_t *blue);

/* Window manager. */
QEL_EXPORT void QEL_WM_SetCaption(const char *title, const char *icon);
QEL_EXPORT void QEL_WM_GetCaption(char **title, char **icon);
/* The icon's pixels with a mask of rows of (w + 7) / 8 bytes, most
 * significant bit first (null: made from the icon's colour key or alpha). */
QEL_EXPORT void QEL_WM_SetIcon(QEL_Surface *icon, uint8_t *mask);
QEL_EXPORT int QEL_WM_IconifyWindow(void);
QEL_EXPORT int QEL_WM_ToggleFullScreen(QEL_Surface *surface);
/* QEL_GRAB_QUERY, QEL_GRAB_OFF or QEL_GRAB_ON; returns the mode in force. */
QEL_EXPORT int QEL_WM_GrabInput(int mode);
QEL_EXPORT int QEL_GetWMInfo(QEL_SysWMinfo *info);

/* OpenGL: present and failing, as no driver here offers it. */
QEL_EXPORT int QEL_GL_LoadLibrary(const char *path);
QEL_EXPORT void *QEL_GL_GetProcAddress(const char *proc);
QEL_EXPORT int QEL_GL_SetAttribute(QEL_GLattr attr, int value);
QEL_EXPORT int QEL_GL_GetAttribute(QEL_GLattr attr, int *value);
QEL_EXPORT void QEL_GL_SwapBuffers(void);
QEL_EXPORT void QEL_GL_UpdateRects(int count, QEL_Rect *rects);
QEL_EXPORT void QEL_GL_Lock(void);
QEL_EXPORT void QEL_GL_Unlock(void);

QEL_END_DECLS

#endif

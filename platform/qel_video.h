/*
 * qel_video.h - surfaces, pixel formats and colours of qel12: creating and
 * freeing surfaces, locking, colour keys and alpha, clipping, blitting,
 * filling, conversion, stretching, colour mapping and BMP images.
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

QEL_END_DECLS

#endif

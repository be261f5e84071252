// os2_mode.h - the display modes a back end offers, the depth lists built
// over them, and the choice of a mode for a request.  Pure arithmetic over the
// mode list: nothing here talks to the system.
#ifndef QEL_VIDEO_OS2_OS2_MODE_H
#define QEL_VIDEO_OS2_OS2_MODE_H

#include <cstdint>

#include "qel_video.h"

struct QEL_Os2Mode {
    QEL_Os2Mode *next;
    uint32_t id;
    QEL_Rect rect;           // 0, 0, width, height
    int bpp;                 // 15 for a 16-bit mode of 0x8000 colours
    int bytes_per_line;
    uint32_t fourcc;         // the mode's colour encoding, characters in memory order
};

// The depth lists run 15, 8, 16, 24, 32 bits per pixel.
inline constexpr int kOs2DepthLists = 5;
// Index of the depth list for bpp, or -1 for a depth no list holds.
int QEL_Os2DepthListIndex(int bpp);

// A four-character code as it lies in memory ("R565" -> 'R','5','6','5').
constexpr uint32_t QEL_Os2Fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Depth and masks of a mode's encoding (alpha mask 0); shifts and losses are
// left to whoever builds a surface format from the masks.
void QEL_Os2FormatFromFourcc(QEL_PixelFormat *format, const QEL_Os2Mode *mode);

// The mode that a request of w x h at bpp gets: exactly that size first (the
// last such mode of the depth in a window; in full screen the first of that
// size, moved on to deeper ones until the requested depth is held), then the
// closest larger mode of the depth, else the desktop mode.
const QEL_Os2Mode *QEL_Os2ChooseMode(const QEL_Os2Mode *list, const QEL_Os2Mode *desktop, int w, int h,
                                     int bpp, bool fullscreen);

// Inserts rect into the null-terminated list *list before the first rectangle
// of smaller area (after those of equal or larger area).  False when the
// list cannot grow (it is left as it was).
bool QEL_Os2InsertByArea(QEL_Rect ***list, QEL_Rect *rect);

// Puts every mode of the list into its depth list (15, 8, 16, 24, 32),
// largest area first.  False when memory ran out (what was built stays, for
// QEL_Os2FreeModes).
bool QEL_Os2BuildDepthLists(QEL_Os2Mode *modes, QEL_Rect **(&lists)[kOs2DepthLists]);
// Frees every record of the mode list and every depth list, clearing them.
void QEL_Os2FreeModes(QEL_Os2Mode **modes, QEL_Rect **(&lists)[kOs2DepthLists]);

#endif

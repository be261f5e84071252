// pointer_bits.h - the bitmaps behind the window system's pointers and icons,
// built from the library's cursor bitmaps and icon surfaces.  Rows run
// bottom-up, as the window system's bitmaps do.
#ifndef QEL_VIDEO_OS2_POINTER_BITS_H
#define QEL_VIDEO_OS2_POINTER_BITS_H

#include <cstdint>
#include <vector>

// Bytes in one row of a 1-bit bitmap cx wide: whole 32-bit words, as the
// window system's bitmaps keep their rows.
constexpr int QEL_Os2PointerRowBytes(int cx) { return (cx + 31) / 32 * 4; }

// A 1-bit pointer bitmap of cx x 2cy (rows of QEL_Os2PointerRowBytes) from a
// cursor of w x h (w a multiple of 8, at most cx; h at most cy): the lower
// half holds data XOR mask, the upper half NOT mask, so that mask 1 shows
// black (data 1) or white (data 0) and mask 0 is transparent (data 0) or
// inverts the screen (data 1).
std::vector<uint8_t> QEL_Os2PointerBits(const uint8_t *data, const uint8_t *mask, int w, int h, int cx, int cy);

// A 32-bit icon bitmap of w x 2h from 32-bit pixels (rows pitch bytes apart)
// and a mask of rows (w + 7) / 8 bytes, most significant bit first: the
// colour rows (lower half) take the pixel where the mask bit is set and 0
// elsewhere; the AND rows (upper half) 0 where set and all ones elsewhere.
std::vector<uint32_t> QEL_Os2IconBits(const uint8_t *pixels, int pitch, const uint8_t *mask, int w, int h);

// Each byte of src inverted into dst; dst = a XOR b.
void QEL_Os2InvertBytes(uint8_t *dst, const uint8_t *src, int n);
void QEL_Os2XorBytes(uint8_t *dst, const uint8_t *a, const uint8_t *b, int n);

#endif

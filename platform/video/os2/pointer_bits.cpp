/*
 * pointer_bits.cpp - cursor and icon bitmaps in the window system's layout:
 * one bitmap of twice the height, the colour (or XOR) half below the AND
 * half, rows bottom-up.
 */
#include "platform/video/os2/pointer_bits.h"

#include <cstring>

// Builds the double-height bitmaps for pointers and icons from top-down source rows, mirroring
// each row into both halves. The pointer builder works on whole bytes of 1-bit planes with the two
// byte helpers, while the icon builder decides pixel by pixel from the mask. The results are
// vectors that own their bits.
void QEL_Os2InvertBytes(uint8_t *dst, const uint8_t *src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(~src[i]);
}

void QEL_Os2XorBytes(uint8_t *dst, const uint8_t *a, const uint8_t *b, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

std::vector<uint8_t> QEL_Os2PointerBits(const uint8_t *data, const uint8_t *mask, int w, int h, int cx, int cy)
{
    const int row = QEL_Os2PointerRowBytes(cx);
    const int cursor_row = (w + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(row) * 2 * cy, 0);
    // Upper half all ones (transparent where no cursor pixel lies).
    std::memset(bits.data() + static_cast<size_t>(row) * cy, 0xFF, static_cast<size_t>(row) * cy);
    for (int i = 0; i < h && i < cy; ++i) {
        // With cy 32, source row 0 lands in row 31 and, for the AND half, row 63; source row 31
        // lands in rows 0 and 32.
        uint8_t *lower = bits.data() + static_cast<size_t>(cy - 1 - i) * row;
        uint8_t *upper = bits.data() + static_cast<size_t>(2 * cy - 1 - i) * row;
        const uint8_t *d = data + static_cast<size_t>(i) * cursor_row;
        const uint8_t *m = mask + static_cast<size_t>(i) * cursor_row;
        // A cursor 16 wide has 2 bytes a row against 4 for cx 32; the other 2 keep the transparent
        // fill.
        const int n = cursor_row < row ? cursor_row : row;
        QEL_Os2XorBytes(lower, d, m, n);
        QEL_Os2InvertBytes(upper, m, n);
    }
    return bits;
}

std::vector<uint32_t> QEL_Os2IconBits(const uint8_t *pixels, int pitch, const uint8_t *mask, int w, int h)
{
    const int mask_row = (w + 7) / 8;
    std::vector<uint32_t> bits(static_cast<size_t>(w) * 2 * h);
    for (int y = 0; y < h; ++y) {
        uint32_t *colour = bits.data() + static_cast<size_t>(h - 1 - y) * w;
        uint32_t *and_row = bits.data() + static_cast<size_t>(2 * h - 1 - y) * w;
        // The pitch counts bytes, so the row is found before the cast to 32-bit pixels.
        const auto *src = reinterpret_cast<const uint32_t *>(pixels + static_cast<size_t>(y) * pitch);
        const uint8_t *m = mask + static_cast<size_t>(y) * mask_row;
        for (int x = 0; x < w; ++x) {
            // Pixel 10 is tested in byte 1, shifted right by 5.
            const bool opaque = (m[x / 8] >> (7 - x % 8)) & 1;
            colour[x] = opaque ? src[x] : 0;
            and_row[x] = opaque ? 0 : 0xFFFFFFFFu;
        }
    }
    return bits;
}

// Pointer and icon bitmaps: what the window system shows for each pair of
// cursor bits, and where each icon row lands.
#include <gtest/gtest.h>

#include <vector>

#include "platform/video/os2/pointer_bits.h"

namespace {

// What a PM pointer makes of a screen pixel: (screen AND and) XOR xor.
int Shown(const std::vector<uint8_t> &bits, int cx, int cy, int x, int y_top, int screen)
{
    const int row = QEL_Os2PointerRowBytes(cx);
    const auto bit = [&](int r) { return (bits[size_t(r) * row + x / 8] >> (7 - x % 8)) & 1; };
    const int xor_bit = bit(cy - 1 - y_top), and_bit = bit(2 * cy - 1 - y_top);
    return (screen & and_bit) ^ xor_bit;
}

TEST(Os2PointerBits, EachBitPairShowsWhatTheCursorMeans)
{
    // One row of 8 pixels: (data, mask) = (0,0) (0,1) (1,1) (1,0) twice.
    const uint8_t data[] = {0b00110011, 0xFF};
    const uint8_t mask[] = {0b01100110, 0x00};
    const int cx = 16, cy = 4;
    const auto bits = QEL_Os2PointerBits(data, mask, 8, 2, cx, cy);
    ASSERT_EQ(bits.size(), size_t(4) * 2 * cy); // rows padded to 32 bits
    const int expect_on_black[] = {0, 1, 0, 1, 0, 1, 0, 1}; // transparent, white, black, inverted
    const int expect_on_white[] = {1, 1, 0, 0, 1, 1, 0, 0};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(Shown(bits, cx, cy, x, 0, 0), expect_on_black[x]) << x;
        EXPECT_EQ(Shown(bits, cx, cy, x, 0, 1), expect_on_white[x]) << x;
    }
    // Row 1 inverts everywhere; past the cursor (columns 8.., rows 2..) the
    // screen shows through.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(Shown(bits, cx, cy, x, 1, 0), 1);
    for (int y = 0; y < cy; ++y)
        for (int x = (y < 2 ? 8 : 0); x < 32; ++x) {
            EXPECT_EQ(Shown(bits, cx, cy, x, y, 0), 0) << x << "," << y;
            EXPECT_EQ(Shown(bits, cx, cy, x, y, 1), 1) << x << "," << y;
        }
}

TEST(Os2IconBits, RowsBottomUpWithTheMaskInTheAndHalf)
{
    const int w = 3, h = 2, pitch = 16; // padded rows
    uint32_t pixels[2][4] = {{0x111111, 0x222222, 0x333333, 0xDEAD}, {0x444444, 0x555555, 0x666666, 0xBEEF}};
    const uint8_t mask[] = {0b10100000, 0b01000000};
    const auto bits = QEL_Os2IconBits(reinterpret_cast<const uint8_t *>(pixels), pitch, mask, w, h);
    ASSERT_EQ(bits.size(), size_t(w * 2 * h));
    // Colour half: row h - 1 - y; AND half: row 2h - 1 - y.
    const std::vector<uint32_t> expect = {
        0, 0x555555, 0,                          // colour of icon row 1
        0x111111, 0, 0x333333,                   // colour of icon row 0
        0xFFFFFFFF, 0, 0xFFFFFFFF,               // AND of icon row 1
        0, 0xFFFFFFFF, 0,                        // AND of icon row 0
    };
    EXPECT_EQ(bits, expect);
}

} // namespace

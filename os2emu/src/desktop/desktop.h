/*
 * desktop.h - the simulated machine's one desktop framebuffer, shared by the
 * window system (screen size, WinFillRect), DIVE (blits into it), VMAN (mode
 * switches and copies) and the test control (configure, read back).
 *
 * Pixels are stored top row first, as display memory is; Presentation Manager
 * coordinates grow upward from the bottom-left corner.  Every conversion
 * between the two goes through PmRow() so that it is made in one place.
 *
 * Encodings are named by the four characters of PM's colour encodings:
 * LUT8 (8-bit indices into a 256-entry palette), R555, R565 (16-bit words,
 * little-endian), RGB3 (bytes R, G, B), BGR3 (bytes B, G, R) and BGR4 (bytes
 * B, G, R, unused).  Colours passed in and out are 0x00RRGGBB.
 */
#ifndef OS2EMU_DESKTOP_DESKTOP_H
#define OS2EMU_DESKTOP_DESKTOP_H

#include <cstdint>
#include <mutex>
#include <vector>

namespace os2emu::desktop {

enum class Encoding { LUT8, R555, R565, RGB3, BGR3, BGR4 };

// The largest width and height the desktop takes.
inline constexpr int kMaxSide = 8192;

struct Geometry {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;   // 8, 15, 16, 24 or 32
    int bytes_per_pixel = 0;  // 1, 2, 3 or 4
    int pitch = 0;            // bytes from one row to the next
    Encoding encoding = Encoding::BGR4;
};

// The four characters of an encoding, in memory order ("BGR4"), as a
// little-endian 32-bit code; and back (false for an unknown code).
uint32_t Fourcc(Encoding encoding);
bool EncodingFromFourcc(uint32_t fourcc, Encoding &encoding);
int BitsPerPixel(Encoding encoding);
int BytesPerPixel(Encoding encoding);

// The row of the framebuffer that holds PM row pm_y.
inline int PmRow(int pm_y, int height) { return height - 1 - pm_y; }

// A snapshot of the current geometry.
Geometry Current();

// Replaces the framebuffer by a black one of this size and encoding (the
// test control's configuration and VMAN's mode switches).  Sizes are clamped
// to 1..8192.  The palette is kept.
void Reconfigure(int width, int height, Encoding encoding);

// Back to the default machine's desktop: 1024 x 768, BGR4, black, grey-ramp
// palette.
void Reset();

// Exclusive access to the pixels while the object lives; hold it briefly.
class Pixels {
public:
    Pixels();
    const Geometry &geometry() const { return geometry_; }
    uint8_t *Row(int y) { return data_ + static_cast<size_t>(y) * geometry_.pitch; }
    uint8_t *data() { return data_; }
    // Reads and writes one pixel at (x, y) in framebuffer coordinates (top
    // row 0), as a raw value of the encoding.  Out of range: read 0, no write.
    uint32_t Get(int x, int y) const;
    void Put(int x, int y, uint32_t raw);

private:
    std::unique_lock<std::mutex> lock_;
    Geometry geometry_;
    uint8_t *data_;
};

// Colour <-> raw pixel of the current encoding.  LUT8 maps a colour to the
// nearest palette entry and an index to its palette colour.
uint32_t Pack(Encoding encoding, uint32_t rgb);
uint32_t Unpack(Encoding encoding, uint32_t raw);

// Fills a PM rectangle (desktop coordinates, left and bottom inclusive, right
// and top exclusive) with a colour, clipped to the desktop.
void FillPmRect(int x_left, int y_bottom, int x_right, int y_top, uint32_t rgb);

// The palette that LUT8 pixels index: 256 colours 0x00RRGGBB.
void SetPalette(int first, int count, const uint32_t *rgb);
std::vector<uint32_t> Palette();

// The entry of a 256-colour palette nearest to a colour (the first of equals).
uint8_t NearestIndex(const uint32_t *palette, uint32_t rgb);

// The masks of an encoding's pixel read as a little-endian value (all 0 for
// LUT8, whose pixels are indices).
void Masks(Encoding encoding, uint32_t &red, uint32_t &green, uint32_t &blue);

// Fills the whole desktop with one colour.
void Fill(uint32_t rgb);

} // namespace os2emu::desktop

#endif

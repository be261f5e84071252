/*
 * pixel_convert.h - converting rows of pixels from one of the desktop's
 * encodings to another while picking source columns, the inner step of
 * every scaled blit into the framebuffer (DIVE).
 *
 * LUT8 pixels become colours through the context's palette, and colours
 * become LUT8 pixels through its nearest entry (remembered per colour, as a
 * blit tends to repeat a few colours).  Between equal encodings pixels are
 * copied as they are, indices included.
 */
#ifndef OS2EMU_DESKTOP_PIXEL_CONVERT_H
#define OS2EMU_DESKTOP_PIXEL_CONVERT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "desktop/desktop.h"

namespace os2emu::desktop {

class ConvertContext {
public:
    // Takes a snapshot of the desktop palette.
    ConvertContext();
    uint32_t Colour(uint8_t index) const { return palette_[index]; }
    uint8_t Index(uint32_t rgb);

private:
    std::array<uint32_t, 256> palette_{};
    std::unordered_map<uint32_t, uint8_t> nearest_;
};

// Writes n pixels to dst: pixel i is the source row's pixel columns[i].
using RowConverter = void (*)(const uint8_t *src, const uint32_t *columns, size_t n, uint8_t *dst,
                              ConvertContext &context);

RowConverter ConverterFor(Encoding from, Encoding to);

} // namespace os2emu::desktop

#endif

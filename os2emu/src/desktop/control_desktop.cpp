// The test-control entries of the desktop framebuffer, and the reset of the
// whole display (desktop, DIVE, video manager).
#include <cstring>

#include "desktop/desktop.h"
#include "dive/dive_state.h"
#include "os2emu/control_display.h"
#include "vman/vman_state.h"

using namespace os2emu;

namespace {

// Gives test code control of the simulated display: it sets the size and encoding, fills the
// screen, reads pixels back raw or as colours, copies out the whole picture and exchanges the
// palette. The work is done by the desktop module, which locks for itself. Where several values
// must agree, one desktop::Pixels is held throughout, so no other thread can switch the mode in
// between. While it is held, desktop::Current and the like must not be called, because they take
// the same non-recursive mutex.
void Describe(const desktop::Geometry &g, os2emu_DisplayFormat &f)
{
    f.width = g.width;
    f.height = g.height;
    f.bits_per_pixel = g.bits_per_pixel;
    f.bytes_per_pixel = g.bytes_per_pixel;
    f.pitch = g.pitch;
    f.fourcc = desktop::Fourcc(g.encoding);
    desktop::Masks(g.encoding, f.red_mask, f.green_mask, f.blue_mask);
}

} // namespace

extern "C" OS2EMU_EXPORT int os2emu_DisplayConfigure(int width, int height, uint32_t fourcc)
{
    desktop::Encoding encoding{};
    // Sizes are refused here because Reconfigure would clamp them: a width of 9000 would quietly
    // become 8192 instead of giving -1.
    if (width < 1 || height < 1 || width > desktop::kMaxSide || height > desktop::kMaxSide ||
        !desktop::EncodingFromFourcc(fourcc, encoding))
        return -1;
    desktop::Reconfigure(width, height, encoding);
    return 0;
}

extern "C" OS2EMU_EXPORT void os2emu_DisplayGetFormat(os2emu_DisplayFormat *format)
{
    if (format)
        Describe(desktop::Current(), *format);
}

extern "C" OS2EMU_EXPORT void os2emu_DisplayFill(uint32_t rgb) { desktop::Fill(rgb); }

extern "C" OS2EMU_EXPORT uint32_t os2emu_DisplayGetRawPixel(int x, int y)
{
    desktop::Pixels px;
    return px.Get(x, y);
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_DisplayGetPixel(int x, int y)
{
    desktop::Encoding encoding;
    uint32_t raw;
    bool inside;
    {
        desktop::Pixels px;
        const desktop::Geometry &g = px.geometry();
        encoding = g.encoding;
        inside = x >= 0 && y >= 0 && x < g.width && y < g.height;
        raw = px.Get(x, y);
    }
    // Unpacking waits until the framebuffer is released and uses the encoding saved with the
    // pixel. The range test is kept apart from the raw value because a raw 0 in LUT8 is a real
    // index whose colour need not be 0.
    return inside ? desktop::Unpack(encoding, raw) : 0;
}

extern "C" OS2EMU_EXPORT size_t os2emu_DisplayCopyPicture(void *buffer, size_t size, os2emu_DisplayFormat *format)
{
    desktop::Pixels px;
    const desktop::Geometry &g = px.geometry();
    const size_t bytes = static_cast<size_t>(g.pitch) * static_cast<size_t>(g.height);
    if (format)
        Describe(g, *format);
    // A buffer that is too small gets nothing, not a part. The size needed is returned either way,
    // so a caller can ask with null first: 1024 x 768 in BGR4 gives 4096 * 768 = 3145728.
    if (buffer && size >= bytes)
        std::memcpy(buffer, px.data(), bytes);
    return bytes;
}

extern "C" OS2EMU_EXPORT void os2emu_DisplayGetPalette(uint32_t colours[256])
{
    if (!colours)
        return;
    const std::vector<uint32_t> p = desktop::Palette();
    for (size_t i = 0; i < 256; ++i)
        colours[i] = i < p.size() ? p[i] : 0;
}

extern "C" OS2EMU_EXPORT void os2emu_DisplaySetPalette(int first, int count, const uint32_t *colours)
{
    if (colours && count > 0)
        desktop::SetPalette(first, count, colours);
}

extern "C" OS2EMU_EXPORT void os2emu_DisplayReset(void)
{
    dive::Reset();
    vman::Reset();
    desktop::Reset();
}

/*
 * desktop_snapshot.h - for the example programs that show pictures on the
 * stand-in's simulated desktop: saves what the desktop framebuffer shows as
 * a BMP, read back through the stand-in's test control.
 */
#ifndef QEL_EXAMPLES_DESKTOP_SNAPSHOT_H
#define QEL_EXAMPLES_DESKTOP_SNAPSHOT_H

#include <string>
#include <vector>

#include "os2emu/control.h"
#include "qel.h"

// True when the file was written.
inline bool SaveDesktop(const std::string &path)
{
    os2emu_DisplayFormat f{};
    const size_t size = os2emu_DisplayCopyPicture(nullptr, 0, &f);
    std::vector<uint8_t> pixels(size);
    os2emu_DisplayCopyPicture(pixels.data(), pixels.size(), &f);
    QEL_Surface *s = QEL_CreateRGBSurfaceFrom(pixels.data(), f.width, f.height, f.bits_per_pixel, f.pitch,
                                              f.red_mask, f.green_mask, f.blue_mask, 0);
    if (s == nullptr)
        return false;
    if (f.bits_per_pixel == 8) {
        uint32_t palette[256];
        os2emu_DisplayGetPalette(palette);
        QEL_Color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = QEL_Color{uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i]), 0};
        QEL_SetColors(s, colours, 0, 256);
    }
    const int rc = QEL_SaveBMP_RW(s, QEL_RWFromFile(path.c_str(), "wb"), 1);
    QEL_FreeSurface(s);
    return rc == 0;
}

#endif

// Loads a BMP, converts it to the depth asked for (optionally with a colour
// key or per-surface alpha, which a viewer would apply) and saves it as BMP.
//
//   qel-bmpconv IN.bmp OUT.bmp DEPTH [--key R,G,B] [--alpha N]
//
// DEPTH is 8, 15, 16, 24 or 32.  8 bits use the 3-3-2 colour grid; the BMP
// written is 8-bit palettised for 8 and 24-bit otherwise (the file format keeps
// no alpha or key: the program prints what the converted surface carries).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qel.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: qel-bmpconv IN.bmp OUT.bmp DEPTH [--key R,G,B] [--alpha N]\n");
    return 2;
}

struct Layout {
    int depth;
    uint32_t r, g, b, a;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return Usage();
    const int depth = std::atoi(argv[3]);
    bool use_key = false, use_alpha = false;
    unsigned kr = 0, kg = 0, kb = 0;
    int alpha = 255;
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--key") && i + 1 < argc &&
            std::sscanf(argv[i + 1], "%u,%u,%u", &kr, &kg, &kb) == 3 && kr < 256 && kg < 256 && kb < 256) {
            use_key = true;
            ++i;
        } else if (!std::strcmp(argv[i], "--alpha") && i + 1 < argc) {
            alpha = std::atoi(argv[++i]);
            if (alpha < 0 || alpha > 255)
                return Usage();
            use_alpha = true;
        } else {
            return Usage();
        }
    }
    const Layout layouts[] = {{8, 0, 0, 0, 0},
                              {15, 0x7C00, 0x03E0, 0x001F, 0},
                              {16, 0xF800, 0x07E0, 0x001F, 0},
                              {24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
                              {32, 0xFF0000, 0x00FF00, 0x0000FF, 0}};
    const Layout *layout = nullptr;
    for (const Layout &l : layouts)
        if (l.depth == depth)
            layout = &l;
    if (!layout)
        return Usage();

    QEL_Surface *image = QEL_LoadBMP_RW(QEL_RWFromFile(argv[1], "rb"), 1);
    if (!image) {
        std::fprintf(stderr, "qel-bmpconv: %s: %s\n", argv[1], QEL_GetError());
        return 1;
    }
    if (use_key)
        QEL_SetColorKey(image, QEL_SURFACE_COLORKEY,
                        QEL_MapRGB(image->format, static_cast<uint8_t>(kr), static_cast<uint8_t>(kg), static_cast<uint8_t>(kb)));
    if (use_alpha)
        QEL_SetAlpha(image, QEL_SURFACE_ALPHA, static_cast<uint8_t>(alpha));

    // The target format comes from a one-pixel surface of that layout; 8 bits
    // get the 3-3-2 grid as their palette.
    QEL_Surface *model = QEL_CreateRGBSurface(0, 1, 1, layout->depth, layout->r, layout->g, layout->b, layout->a);
    if (!model) {
        std::fprintf(stderr, "qel-bmpconv: %s\n", QEL_GetError());
        QEL_FreeSurface(image);
        return 1;
    }
    if (model->format->palette) {
        QEL_Palette *pal = model->format->palette;
        for (int i = 0; i < 256; ++i) {
            const auto rep = [](int v) { return static_cast<uint8_t>(v | (v >> 3) | (v >> 6)); };
            pal->colors[i] = {rep(i & 0xE0), rep((i << 3) & 0xE0), static_cast<uint8_t>((i & 3) * 0x55), 0};
        }
    }
    QEL_Surface *converted = QEL_ConvertSurface(image, model->format, use_key ? QEL_SURFACE_COLORKEY : 0);
    QEL_FreeSurface(model);
    QEL_FreeSurface(image);
    if (!converted) {
        std::fprintf(stderr, "qel-bmpconv: conversion failed: %s\n", QEL_GetError());
        return 1;
    }
    std::printf("%s: %dx%d, %d bits", argv[2], converted->w, converted->h, converted->format->BitsPerPixel);
    if (converted->flags & QEL_SURFACE_COLORKEY)
        std::printf(", colour key 0x%X", static_cast<unsigned>(converted->format->colorkey));
    if (converted->flags & QEL_SURFACE_ALPHA)
        std::printf(", alpha %d", converted->format->alpha);
    std::printf("\n");
    const int rc = QEL_SaveBMP_RW(converted, QEL_RWFromFile(argv[2], "wb"), 1);
    QEL_FreeSurface(converted);
    if (rc < 0) {
        std::fprintf(stderr, "qel-bmpconv: %s: %s\n", argv[2], QEL_GetError());
        return 1;
    }
    return 0;
}

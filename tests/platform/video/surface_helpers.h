// Helpers shared by the surface tests: an owning surface pointer, pixel access
// by coordinates, and the common formats the tests cover.
#ifndef TESTS_PLATFORM_VIDEO_SURFACE_HELPERS_H
#define TESTS_PLATFORM_VIDEO_SURFACE_HELPERS_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qel_video.h"

namespace qeltest {

// Gives the surface tests owned surfaces, pixel reads and writes, a table of pixel layouts, a
// repeatable number sequence and file loading. A SurfacePtr hands its surface to QEL_FreeSurface
// when it goes out of scope. Get and Put both reach their pixel through At, so they share its
// preconditions: a surface with pixel memory, whole-byte pixels, and coordinates inside the
// surface.
struct SurfaceDeleter {
    void operator()(QEL_Surface *s) const { QEL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<QEL_Surface, SurfaceDeleter>;

struct Format {
    const char *name;
    int depth;
    uint32_t r, g, b, a;
};

// The common formats: 8-bit palettised, 15/16-bit, 24-bit, 32-bit RGB, BGR and ARGB.
inline const std::vector<Format> &CommonFormats()
{
    static const std::vector<Format> formats = {
        {"pal8", 8, 0, 0, 0, 0},
        {"rgb555", 15, 0x7C00, 0x03E0, 0x001F, 0},
        {"rgb565", 16, 0xF800, 0x07E0, 0x001F, 0},
        {"bgr565", 16, 0x001F, 0x07E0, 0xF800, 0},
        {"rgb24", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
        {"bgr24", 24, 0x0000FF, 0x00FF00, 0xFF0000, 0},
        {"xrgb32", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
        {"xbgr32", 32, 0x0000FF, 0x00FF00, 0xFF0000, 0},
        {"argb32", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
        {"abgr32", 32, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000},
    };
    return formats;
}

inline SurfacePtr Make(const Format &f, int w, int h)
{
    return SurfacePtr(QEL_CreateRGBSurface(0, w, h, f.depth, f.r, f.g, f.b, f.a));
}

// Rows lie pitch bytes apart, which can be more than width times pixel size. With 3-byte pixels
// and a pitch of 32, (2, 1) is at byte 32 + 6 = 38.
inline uint8_t *At(QEL_Surface *s, int x, int y)
{
    return static_cast<uint8_t *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

inline uint32_t Get(QEL_Surface *s, int x, int y)
{
    const uint8_t *p = At(s, x, y);
    switch (s->format->BytesPerPixel) {
    case 1: return p[0];
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    // The lowest byte comes first whatever the host order: 0x56, 0x34, 0x12 reads as 0x123456.
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

inline void Put(QEL_Surface *s, int x, int y, uint32_t v)
{
    uint8_t *p = At(s, x, y);
    switch (s->format->BytesPerPixel) {
    case 1: p[0] = static_cast<uint8_t>(v); break;
    case 2: { const uint16_t w = static_cast<uint16_t>(v); std::memcpy(p, &w, 2); break; }
    case 3: p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); p[2] = static_cast<uint8_t>(v >> 16); break;
    default: std::memcpy(p, &v, 4); break;
    }
}

// A deterministic pseudo-random sequence for test pictures.
struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        // Unsigned overflow wraps, so equal starting states give equal sequences. The shift drops
        // the low bits, which repeat soonest, and keeps results below 2^24.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::vector<uint8_t> data;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

inline std::string DataPath(const std::string &name)
{
    return std::string(QEL_TEST_DATA_DIR) + "/bmp/" + name;
}

} // namespace qeltest

#endif

/*
 * desktop.cpp - the desktop framebuffer: one buffer of the current size and
 * encoding behind one mutex, and its palette behind another (packing a colour
 * for LUT8 reads the palette while the pixels may be held).
 */
#include "desktop/desktop.h"

#include <algorithm>
#include <array>

namespace os2emu::desktop {
namespace {

// Keeps the screen as plain bytes and converts between raw pixel values and 0x00RRGGBB colours.
// Access to the bytes goes through a Pixels object, which holds the framebuffer mutex for its
// lifetime; Reconfigure replaces geometry and bytes together under that mutex, so a holder sees
// them agree. Neither mutex is recursive: code that holds a Pixels must not call Current,
// Reconfigure or Fill, nor make a second Pixels. Colours are packed before the pixels are taken
// where a whole area is filled.
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;

struct Framebuffer {
    std::mutex mutex;
    Geometry geometry;
    std::vector<uint8_t> pixels;
};

struct PaletteStore {
    std::mutex mutex;
    std::array<uint32_t, 256> colours{};
};

// Derives every other figure from the clamped size and the encoding, so rows have no padding: 1024
// pixels of R555 take 2 bytes each and give a pitch of 2048. The largest pitch, 8192 * 4, is far
// inside the range of int.
Geometry MakeGeometry(int width, int height, Encoding encoding)
{
    Geometry g;
    g.width = std::clamp(width, 1, kMaxSide);
    g.height = std::clamp(height, 1, kMaxSide);
    g.encoding = encoding;
    g.bits_per_pixel = BitsPerPixel(encoding);
    g.bytes_per_pixel = BytesPerPixel(encoding);
    g.pitch = g.width * g.bytes_per_pixel;
    return g;
}

Framebuffer &Fb()
{
    // Built once on first use, which the language makes thread-safe, and never deleted, so that
    // code running during program exit can still use it.
    static Framebuffer *fb = [] {
        auto *f = new Framebuffer;
        f->geometry = MakeGeometry(kDefaultWidth, kDefaultHeight, Encoding::BGR4);
        f->pixels.assign(static_cast<size_t>(f->geometry.pitch) * f->geometry.height, 0);
        return f;
    }();
    return *fb;
}

void GreyRamp(std::array<uint32_t, 256> &colours)
{
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = (i << 16) | (i << 8) | i;
}

PaletteStore &Pal()
{
    static PaletteStore *p = [] {
        auto *s = new PaletteStore;
        GreyRamp(s->colours);
        return s;
    }();
    return *p;
}

// Puts the first character in the lowest byte: 'B', 'G', 'R', '4' gives 0x34524742. The cast to
// uint8_t comes first because a signed char above 0x7F would otherwise spread its sign over the
// other bytes.
constexpr uint32_t Code(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Widens a field of `bits` bits to 8 by repeating its top bits, so that the
// brightest 5-bit value reads back as 0xFF.
uint32_t Widen(uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

} // namespace

uint32_t Fourcc(Encoding encoding)
{
    switch (encoding) {
    case Encoding::LUT8: return Code('L', 'U', 'T', '8');
    case Encoding::R555: return Code('R', '5', '5', '5');
    case Encoding::R565: return Code('R', '5', '6', '5');
    case Encoding::RGB3: return Code('R', 'G', 'B', '3');
    case Encoding::BGR3: return Code('B', 'G', 'R', '3');
    case Encoding::BGR4: return Code('B', 'G', 'R', '4');
    }
    return 0;
}

bool EncodingFromFourcc(uint32_t fourcc, Encoding &encoding)
{
    // Searching with Fourcc keeps the two directions in step. An unknown code leaves the caller's
    // encoding untouched.
    for (Encoding e : {Encoding::LUT8, Encoding::R555, Encoding::R565, Encoding::RGB3, Encoding::BGR3,
                       Encoding::BGR4}) {
        if (Fourcc(e) == fourcc) {
            encoding = e;
            return true;
        }
    }
    return false;
}

int BitsPerPixel(Encoding encoding)
{
    switch (encoding) {
    case Encoding::LUT8: return 8;
    case Encoding::R555: return 15;
    case Encoding::R565: return 16;
    case Encoding::RGB3:
    case Encoding::BGR3: return 24;
    case Encoding::BGR4: return 32;
    }
    return 32;
}

// Rounds up to whole bytes, which matters for R555: (15 + 7) / 8 = 2.
int BytesPerPixel(Encoding encoding) { return (BitsPerPixel(encoding) + 7) / 8; }

Geometry Current()
{
    Framebuffer &fb = Fb();
    std::lock_guard<std::mutex> lock(fb.mutex);
    return fb.geometry;
}

void Reconfigure(int width, int height, Encoding encoding)
{
    Framebuffer &fb = Fb();
    std::lock_guard<std::mutex> lock(fb.mutex);
    fb.geometry = MakeGeometry(width, height, encoding);
    // This may move the storage, so a data pointer is good only while the Pixels that supplied it
    // is alive.
    fb.pixels.assign(static_cast<size_t>(fb.geometry.pitch) * fb.geometry.height, 0);
}

void Reset()
{
    Reconfigure(kDefaultWidth, kDefaultHeight, Encoding::BGR4);
    PaletteStore &p = Pal();
    // Reconfigure has released the framebuffer mutex by now, so the two locks are taken one after
    // the other, not nested.
    std::lock_guard<std::mutex> lock(p.mutex);
    GreyRamp(p.colours);
}

// Members are initialised in the order of their declaration, so lock_ must stay declared first:
// the geometry copy and the data pointer are then read with the mutex already held.
Pixels::Pixels() : lock_(Fb().mutex), geometry_(Fb().geometry), data_(Fb().pixels.data()) {}

uint32_t Pixels::Get(int x, int y) const
{
    if (x < 0 || y < 0 || x >= geometry_.width || y >= geometry_.height)
        return 0;
    const uint8_t *p = data_ + static_cast<size_t>(y) * geometry_.pitch + static_cast<size_t>(x) * geometry_.bytes_per_pixel;
    uint32_t v = 0;
    // The first byte becomes the lowest, whatever the host's byte order: BGR3 bytes 10 20 30 (hex)
    // read as 0x302010. For BGR4 the unused fourth byte is part of the raw value too.
    for (int i = 0; i < geometry_.bytes_per_pixel; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void Pixels::Put(int x, int y, uint32_t raw)
{
    if (x < 0 || y < 0 || x >= geometry_.width || y >= geometry_.height)
        return;
    uint8_t *p = data_ + static_cast<size_t>(y) * geometry_.pitch + static_cast<size_t>(x) * geometry_.bytes_per_pixel;
    for (int i = 0; i < geometry_.bytes_per_pixel; ++i)
        p[i] = static_cast<uint8_t>(raw >> (8 * i));
}

uint32_t Pack(Encoding encoding, uint32_t rgb)
{
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (encoding) {
    case Encoding::LUT8: {
        PaletteStore &p = Pal();
        std::lock_guard<std::mutex> lock(p.mutex);
        return NearestIndex(p.colours.data(), rgb);
    }
    case Encoding::R555: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    // The low bits are cut off, not rounded: 0xFF8040 gives red 31, green 32 and blue 8, packed as
    // 0xFC08.
    case Encoding::R565: return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case Encoding::RGB3: return r | g << 8 | b << 16;
    case Encoding::BGR3:
    case Encoding::BGR4: return b | g << 8 | r << 16;
    }
    return 0;
}

uint32_t Unpack(Encoding encoding, uint32_t raw)
{
    switch (encoding) {
    case Encoding::LUT8: {
        PaletteStore &p = Pal();
        std::lock_guard<std::mutex> lock(p.mutex);
        // The mask keeps the index inside the 256 entries, whatever the higher bits of raw hold.
        return p.colours[raw & 0xFF];
    }
    case Encoding::R555:
        return Widen((raw >> 10) & 0x1F, 5) << 16 | Widen((raw >> 5) & 0x1F, 5) << 8 | Widen(raw & 0x1F, 5);
    case Encoding::R565:
        // Widening does not restore the bits that Pack cut: 0xFC08 comes back as 0xFF8242, not
        // 0xFF8040. Packing that result gives 0xFC08 again, so repeated round trips do not drift.
        return Widen((raw >> 11) & 0x1F, 5) << 16 | Widen((raw >> 5) & 0x3F, 6) << 8 | Widen(raw & 0x1F, 5);
    case Encoding::RGB3: return (raw & 0xFF) << 16 | (raw & 0xFF00) | ((raw >> 16) & 0xFF);
    case Encoding::BGR3:
    case Encoding::BGR4: return raw & 0xFFFFFF;
    }
    return 0;
}

void FillPmRect(int x_left, int y_bottom, int x_right, int y_top, uint32_t rgb)
{
    // The encoding is read and the colour packed before the pixels are taken, since Current would
    // block for ever on the mutex that px holds. The price is that the mode may change in between,
    // hence the comparison below.
    const Encoding encoding = Current().encoding;
    const uint32_t raw = Pack(encoding, rgb);
    Pixels px;
    const Geometry &g = px.geometry();
    if (g.encoding != encoding)
        return; // reconfigured meanwhile; the caller's picture is gone anyway
    // Clipping leaves x0 >= x1 or y0 >= y1 for a rectangle that is empty, reversed or wholly
    // outside, and the loops then draw nothing.
    const int x0 = std::max(x_left, 0), x1 = std::min(x_right, g.width);
    const int y0 = std::max(y_bottom, 0), y1 = std::min(y_top, g.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            px.Put(x, PmRow(y, g.height), raw);
}

// Picks the smallest sum of squared differences in red, green and blue. The palette must have 256
// entries; their top bytes are ignored.
uint8_t NearestIndex(const uint32_t *palette, uint32_t rgb)
{
    const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    uint8_t best = 0;
    // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so entry 0 always
    // replaces it.
    int best_distance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = palette[i];
        const int dr = static_cast<int>((c >> 16) & 0xFF) - r;
        const int dg = static_cast<int>((c >> 8) & 0xFF) - g;
        const int db = static_cast<int>(c & 0xFF) - b;
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when several entries are equally near.
        if (d < best_distance) {
            best_distance = d;
            best = static_cast<uint8_t>(i);
        }
    }
    return best;
}

void Masks(Encoding encoding, uint32_t &red, uint32_t &green, uint32_t &blue)
{
    switch (encoding) {
    case Encoding::LUT8: red = green = blue = 0; return;
    case Encoding::R555: red = 0x7C00; green = 0x03E0; blue = 0x001F; return;
    case Encoding::R565: red = 0xF800; green = 0x07E0; blue = 0x001F; return;
    case Encoding::RGB3: red = 0x0000FF; green = 0x00FF00; blue = 0xFF0000; return;
    case Encoding::BGR3:
    case Encoding::BGR4: red = 0xFF0000; green = 0x00FF00; blue = 0x0000FF; return;
    }
}

void Fill(uint32_t rgb)
{
    const Geometry g = Current();
    FillPmRect(0, 0, g.width, g.height, rgb);
}

void SetPalette(int first, int count, const uint32_t *rgb)
{
    PaletteStore &p = Pal();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (int i = 0; i < count; ++i) {
        const int index = first + i;
        // Entries outside the palette are skipped one by one without shifting the rest: with first
        // -2 and count 4, rgb[2] and rgb[3] go to entries 0 and 1.
        if (index >= 0 && index < 256)
            p.colours[static_cast<size_t>(index)] = rgb[i] & 0xFFFFFF;
    }
}

std::vector<uint32_t> Palette()
{
    PaletteStore &p = Pal();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Returns a copy, so the caller can read it without the lock and does not see later changes.
    return {p.colours.begin(), p.colours.end()};
}

} // namespace os2emu::desktop

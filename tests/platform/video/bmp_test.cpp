// BMP loading against files made by independent encoders (pixels compared with
// independent decoders' output), saving and loading back, and malformed files.
#include <gtest/gtest.h>

#include "qel_error.h"
#include "qel_rwops.h"
#include "surface_helpers.h"

namespace {

using qeltest::DataPath;
using qeltest::Get;
using qeltest::Put;
using qeltest::ReadFile;
using qeltest::SurfacePtr;

// Checks the BMP loader and saver through in-memory streams. The corpus test loads each sample
// file and compares it with a reference file whose layout is chosen by this enum: palette indices,
// raw 16-bit pixels, or colour bytes. Build makes small files from chosen header fields, which the
// malformed-file, palette and mask tests load. The save tests write into byte buffers, then
// inspect the bytes or load them again. Streams passed with a final argument of 1 are left to the
// callee to close, while tests passing 0 inspect the stream position and close it themselves.
enum class Ref { indices, rgb, rgba, px16 };

struct CorpusCase {
    const char *name;
    Ref ref;
    int bpp; // of the loaded surface
    // Zero for the palette cases, whose surfaces are expected to carry no component masks.
    uint32_t rmask, gmask, bmask;
};

// A temporary vector passed here lives until the calling expression ends, so the stream can still
// read it during the load.
SurfacePtr Load(const std::vector<uint8_t> &bytes)
{
    return SurfacePtr(QEL_LoadBMP_RW(QEL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1));
}

class BmpCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(BmpCorpus, PixelsEqualTheReference)
{
    const CorpusCase &c = GetParam();
    const std::string base = DataPath(c.name);
    SurfacePtr s = Load(ReadFile(base + ".bmp"));
    // Stops the test on a null surface, as everything below dereferences it.
    ASSERT_TRUE(s) << QEL_GetError();
    EXPECT_EQ(s->w, 37);
    EXPECT_EQ(s->h, 23);
    EXPECT_EQ(s->format->BitsPerPixel, c.bpp);
    EXPECT_EQ(s->format->Rmask, c.rmask);
    EXPECT_EQ(s->format->Gmask, c.gmask);
    EXPECT_EQ(s->format->Bmask, c.bmask);
    // The .idx file holds one byte per pixel, top row first, and .pal holds red, green and blue
    // bytes per colour. Top-down files are held to the same order, so the loader has to normalise
    // row direction.
    if (c.ref == Ref::indices) {
        const auto idx = ReadFile(base + ".idx");
        const auto pal = ReadFile(base + ".pal");
        ASSERT_EQ(idx.size(), 37u * 23u);
        // Must stop the test on a mismatch, because the loop below indexes the surface's palette
        // by the size of the reference one.
        ASSERT_EQ(s->format->palette->ncolors, static_cast<int>(pal.size() / 3));
        for (size_t i = 0; i < pal.size() / 3; ++i) {
            const QEL_Color col = s->format->palette->colors[i];
            ASSERT_EQ(col.r, pal[3 * i]);
            ASSERT_EQ(col.g, pal[3 * i + 1]);
            ASSERT_EQ(col.b, pal[3 * i + 2]);
        }
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(Get(s.get(), x, y), idx[y * 37 + x]) << x << "," << y;
        return;
    }
    if (c.ref == Ref::px16) {
        // Two bytes per pixel, low byte first. The comparison is on raw values, so a bit outside
        // the masks would also fail it.
        const auto px = ReadFile(base + ".px16");
        ASSERT_EQ(px.size(), 37u * 23u * 2u);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(Get(s.get(), x, y), px[2 * (y * 37 + x)] | (px[2 * (y * 37 + x) + 1] << 8u)) << x << "," << y;
        return;
    }
    // For .rgba references only the stride changes: the fourth byte is stepped over and alpha is
    // not compared.
    const int n = c.ref == Ref::rgba ? 4 : 3;
    const auto rgb = ReadFile(base + (c.ref == Ref::rgba ? ".rgba" : ".rgb"));
    ASSERT_EQ(rgb.size(), 37u * 23u * n);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            uint8_t r, g, b;
            QEL_GetRGB(Get(s.get(), x, y), s->format, &r, &g, &b);
            const uint8_t *want = &rgb[(y * 37 + x) * n];
            ASSERT_EQ(r, want[0]) << x << "," << y;
            ASSERT_EQ(g, want[1]);
            ASSERT_EQ(b, want[2]);
        }
}

// The last argument names each test after its file, so the names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, BmpCorpus,
    testing::Values(CorpusCase{"bw1_37x23", Ref::indices, 8, 0, 0, 0}, CorpusCase{"pal1_37x23", Ref::indices, 8, 0, 0, 0},
                    CorpusCase{"pal4_37x23", Ref::indices, 8, 0, 0, 0}, CorpusCase{"pal8_37x23", Ref::indices, 8, 0, 0, 0},
                    CorpusCase{"topdown8_37x23", Ref::indices, 8, 0, 0, 0},
                    CorpusCase{"os2_8_37x23", Ref::indices, 8, 0, 0, 0}, CorpusCase{"os2_4_37x23", Ref::indices, 8, 0, 0, 0},
                    CorpusCase{"rgb555_37x23", Ref::px16, 16, 0x7C00, 0x03E0, 0x001F},
                    CorpusCase{"bf555_37x23", Ref::px16, 16, 0x7C00, 0x03E0, 0x001F},
                    CorpusCase{"bf565_37x23", Ref::px16, 16, 0xF800, 0x07E0, 0x001F},
                    CorpusCase{"bf565_info_37x23", Ref::px16, 16, 0xF800, 0x07E0, 0x001F},
                    CorpusCase{"rgb24_37x23", Ref::rgb, 24, 0xFF0000, 0xFF00, 0xFF},
                    CorpusCase{"topdown24_37x23", Ref::rgb, 24, 0xFF0000, 0xFF00, 0xFF},
                    CorpusCase{"os2_24_37x23", Ref::rgb, 24, 0xFF0000, 0xFF00, 0xFF},
                    CorpusCase{"rgb32_37x23", Ref::rgb, 32, 0xFF0000, 0xFF00, 0xFF},
                    CorpusCase{"bf32_noalpha_37x23", Ref::rgb, 32, 0xFF0000, 0xFF00, 0xFF},
                    CorpusCase{"bf32_alpha_37x23", Ref::rgba, 32, 0xFF0000, 0xFF00, 0xFF}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BmpLoad, OneBitRowsOfNineAndSixtyFourPixels)
{
    SurfacePtr s = Load(ReadFile(DataPath("mono_64x64.bmp")));
    ASSERT_TRUE(s);
    const auto idx = ReadFile(DataPath("mono_64x64.idx"));
    EXPECT_EQ(s->format->palette->ncolors, 2);
    // A 64-pixel row at one bit per pixel is exactly 8 bytes and needs no padding. i % 64 and i /
    // 64 give column and row.
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(Get(s.get(), i % 64, i / 64), idx[i]);
}

TEST(BmpLoad, RunLengthCompressionIsRefused)
{
    for (const char *name : {"rle4_37x23.bmp", "rle8_37x23.bmp", "rle8_delta_37x23.bmp"}) {
        const auto bytes = ReadFile(DataPath(name));
        QEL_RWops *rw = QEL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        // Passing 0 keeps the stream open after the failure, so its position can be checked before
        // it is closed.
        EXPECT_EQ(QEL_LoadBMP_RW(rw, 0), nullptr) << name;
        EXPECT_STREQ(QEL_GetError(), "Compressed BMP files not supported");
        EXPECT_EQ(rw->seek(rw, 0, QEL_RW_SEEK_CUR), 0); // back at its start
        rw->close(rw);
    }
}

// A minimal 40-byte-header BMP to corrupt field by field.
std::vector<uint8_t> Build(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t colors,
                           uint32_t header = 40, std::vector<uint8_t> tail = {})
{
    std::vector<uint8_t> v;
    const auto u16 = [&](uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
    const auto u32 = [&](uint32_t x) { u16(x & 0xFFFF); u16(x >> 16); };
    // A colour count of 0 stands for the full table, 2 to the power of bits, such as 16 for 4
    // bits. Depths above 8 get no table.
    const uint32_t ncol = bits <= 8 ? (colors ? colors : 1u << bits) : 0;
    // The cap at 256 entries keeps a claimed count of 0xFFFFFFFF from overflowing the offset or
    // producing a giant file. The header field still carries the claimed count.
    const uint32_t offset = 14 + header + 4 * std::min<uint32_t>(ncol, 256);
    v.push_back('B');
    v.push_back('M');
    u32(0);
    u16(0);
    u16(0);
    u32(offset);
    u32(header);
    u32(static_cast<uint32_t>(w));
    u32(static_cast<uint32_t>(h));
    u16(1);
    u16(bits);
    u32(compression);
    // The last five header fields: image size, two resolutions, colours used (i == 3) and
    // important colours.
    for (int i = 0; i < 5; ++i)
        u32(i == 3 ? colors : 0);
    // Fills a longer header with zeros, and cuts the 40 bytes already written when a shorter size
    // is asked for.
    v.resize(14 + header, 0);
    for (uint32_t i = 0; i < std::min<uint32_t>(ncol, 256); ++i)
        u32(0x00102030u * i);
    // Rows are rounded up to 4 bytes: 5 pixels of 24 bits are 120 bits, giving 16 bytes. The
    // 64-bit arithmetic keeps widths such as 1 << 30 from overflowing.
    const int64_t row = ((int64_t(std::abs(int64_t{w})) * bits + 31) / 32) * 4;
    // Generated pixel data is capped at 1 MiB. A given tail replaces it and also skips abs(h),
    // which has no valid result for INT32_MIN, so that case must pass a tail.
    if (tail.empty())
        v.resize(v.size() + static_cast<size_t>(std::min<int64_t>(row * std::abs(h), 1 << 20)), 0x11);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

TEST(BmpLoad, MalformedFilesAreRefusedWithAClearError)
{
    // The unaltered file has to load first; otherwise the rejections below could come from Build
    // rather than from the damaged field.
    const auto good = Build(5, 3, 24, 0, 0);
    ASSERT_TRUE(Load(good));
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        // Null accepts whatever message is set, provided it is not empty.
        const char *error;
    };
    // The cuts at 10 and 30 bytes fall inside the 14-byte file header and the 40-byte info header.
    // The palette cut leaves 100 of 1024 bytes. The 1-bit case has 8-byte rows, so 14 of its 24
    // pixel bytes remain. Entries with a one-byte tail claim far more pixels than they hold.
    std::vector<Case> cases = {
        {"empty", {}, "Error reading from datastream"},
        {"one byte", {'B'}, "Error reading from datastream"},
        {"lower-case magic", [] { auto v = Build(5, 3, 24, 0, 0); v[0] = 'b'; v[1] = 'm'; return v; }(),
         "File is not a Windows BMP file"},
        {"file header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10), "Error reading from datastream"},
        {"info header cut", std::vector<uint8_t>(good.begin(), good.begin() + 30), "Error reading from datastream"},
        {"zero width", Build(0, 3, 24, 0, 0), "Invalid BMP image size"},
        {"negative width", Build(-5, 3, 24, 0, 0), "Invalid BMP image size"},
        {"zero height", Build(5, 0, 24, 0, 0), "Invalid BMP image size"},
        {"smallest height", Build(5, INT32_MIN, 24, 0, 0, 40, {1}), "Invalid BMP image size"},
        {"huge width", Build(1 << 30, 1, 24, 0, 0, 40, {1}), "Error reading from datastream"},
        {"huge height", Build(1, 1 << 30, 24, 0, 0, 40, {1}), "Error reading from datastream"},
        {"wider than a surface", Build(16384, 1, 8, 0, 0), "Width or height is too large"},
        {"large for its data", Build(16000, 60000, 32, 0, 0, 40, {1}), "Error reading from datastream"},
        {"bit count 2", Build(5, 3, 2, 0, 0), "2 bpp BMP files not supported"},
        {"bit count 64", Build(5, 3, 64, 0, 0, 40, {1}), "64 bpp BMP files not supported"},
        {"RLE8", Build(5, 3, 8, 1, 0), "Compressed BMP files not supported"},
        {"unknown compression", Build(5, 3, 24, 7, 0), "Compressed BMP files not supported"},
        {"too many colours", Build(5, 3, 8, 0, 257), "BMP file has too many colors"},
        {"huge colour count", Build(5, 3, 8, 0, 0xFFFFFFFF), "BMP file has too many colors"},
        {"short header size", Build(5, 3, 24, 0, 0, 16), "File is not a Windows BMP file"},
        {"palette cut", [] { auto v = Build(5, 3, 8, 0, 0); v.resize(14 + 40 + 100); return v; }(),
         "Error reading from datastream"},
        {"pixels cut", [] { auto v = Build(5, 3, 24, 0, 0); v.resize(v.size() - 5); return v; }(),
         "Error reading from datastream"},
        {"1-bit pixels cut", [] { auto v = Build(40, 3, 1, 0, 0); v.resize(v.size() - 10); return v; }(),
         "Error reading from datastream"},
        {"offset past the end", [] { auto v = Build(5, 3, 24, 0, 0); v[10] = 0xF0; v[11] = 0xFF; v[12] = 0xFF; v[13] = 0x7F; return v; }(),
         nullptr},
    };
    for (const Case &c : cases) {
        // Clears the message of the previous case, which could otherwise satisfy this one.
        QEL_ClearError();
        QEL_RWops *rw = QEL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size()));
        QEL_Surface *s = QEL_LoadBMP_RW(rw, 0);
        EXPECT_EQ(s, nullptr) << c.what;
        // Releases a surface that was returned against expectation; normally s is null here.
        QEL_FreeSurface(s);
        if (c.error)
            EXPECT_STREQ(QEL_GetError(), c.error) << c.what;
        else
            EXPECT_NE(QEL_GetError()[0], '\0') << c.what;
        // Seeking by 0 from the current place reports the position: a failed load must put the
        // stream back where it began.
        EXPECT_EQ(rw->seek(rw, 0, QEL_RW_SEEK_CUR), 0) << c.what;
        rw->close(rw);
    }
    EXPECT_EQ(QEL_LoadBMP_RW(nullptr, 1), nullptr);
}

TEST(BmpLoad, PaletteOfLongHeadersIsReadAfterTheHeader)
{
    // A V5-sized header (124 bytes) with an 8-bit palette right after it.
    auto v = Build(2, 1, 8, 0, 3, 124);
    // Entries are 4 bytes in the order blue, green, red, unused, so colour 1 starts at pal + 4 and
    // its red is at pal + 6.
    const size_t pal = 14 + 124;
    v[pal + 4] = 0x33; // colour 1: blue 0x33
    v[pal + 6] = 0x77; // red 0x77
    // Offset 58 is where colour 1 would begin if the table were taken to follow a 40-byte header.
    v[14 + 40 + 4] = 0xEE; // inside the longer header: must not be taken as a colour
    SurfacePtr s = Load(v);
    ASSERT_TRUE(s) << QEL_GetError();
    EXPECT_EQ(s->format->palette->ncolors, 3);
    EXPECT_EQ(s->format->palette->colors[1].b, 0x33);
    EXPECT_EQ(s->format->palette->colors[1].r, 0x77);
}

TEST(BmpLoad, ColourCountsAndImpliedMasks)
{
    // A zero count means 16 colours at 4 bits, while an explicit 3 at 8 bits must stay 3 and not
    // grow to 256. Uncompressed 16-bit files carry no masks and are read as 5-5-5.
    SurfacePtr four = Load(Build(3, 2, 4, 0, 0));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->format->palette->ncolors, 16);
    SurfacePtr three = Load(Build(3, 2, 8, 0, 3));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->format->palette->ncolors, 3);
    SurfacePtr s16 = Load(Build(3, 2, 16, 0, 0));
    ASSERT_TRUE(s16);
    EXPECT_EQ(s16->format->Rmask, 0x7C00u);
    EXPECT_EQ(s16->format->Gmask, 0x03E0u);
}

TEST(BmpSave, ThreePixelRowLayout)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 3, 1, 24, 0xFF0000, 0xFF00, 0xFF, 0));
    Put(s.get(), 0, 0, 0x010203);
    // The 0xEE fill makes the zero expected in the padding prove that the saver wrote it.
    std::vector<uint8_t> buf(200, 0xEE);
    QEL_RWops *rw = QEL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    ASSERT_EQ(QEL_SaveBMP_RW(s.get(), rw, 0), 0);
    // Nine pixel bytes are padded to 12, and the headers take 54, which makes 66.
    EXPECT_EQ(rw->seek(rw, 0, QEL_RW_SEEK_CUR), 66);
    rw->close(rw);
    EXPECT_EQ(buf[0], 'B');
    // The low bytes of the header fields: file size at 2, pixel offset at 10, info header size at
    // 14 and bit depth at 28.
    EXPECT_EQ(buf[2], 66);
    EXPECT_EQ(buf[10], 54);
    EXPECT_EQ(buf[14], 40);
    EXPECT_EQ(buf[28], 24);
    EXPECT_EQ(buf[54], 0x03); // blue first
    EXPECT_EQ(buf[56], 0x01);
    EXPECT_EQ(buf[63], 0); // padding
}

TEST(BmpSave, RoundTripsThroughLoad)
{
    for (const char *name : {"pal8_37x23", "rgb24_37x23", "topdown24_37x23", "rgb32_37x23", "pal4_37x23"}) {
        SurfacePtr a = Load(ReadFile(DataPath(name) + ".bmp"));
        ASSERT_TRUE(a) << name;
        std::vector<uint8_t> buf(8192);
        QEL_RWops *rw = QEL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
        ASSERT_EQ(QEL_SaveBMP_RW(a.get(), rw, 1), 0) << name << ": " << QEL_GetError();
        SurfacePtr b = Load(buf);
        ASSERT_TRUE(b) << name;
        // Palette surfaces are saved at 8 bits and the others at 24, so rgb32 comes back at
        // another depth. That is why colours are compared below, not raw pixels.
        EXPECT_EQ(b->format->BitsPerPixel, a->format->palette ? 8 : 24);
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x) {
                uint8_t r1, g1, b1, r2, g2, b2;
                QEL_GetRGB(Get(a.get(), x, y), a->format, &r1, &g1, &b1);
                QEL_GetRGB(Get(b.get(), x, y), b->format, &r2, &g2, &b2);
                ASSERT_EQ(r1, r2) << name << " " << x << "," << y;
                ASSERT_EQ(g1, g2);
                ASSERT_EQ(b1, b2);
            }
    }
}

TEST(BmpSave, AlphaSurfacesKeepTheirColours)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, 2, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    // Alpha 0x20 must be dropped without scaling the colour, and the fully transparent white pixel
    // must stay white.
    Put(s.get(), 0, 0, 0x20C08040);
    Put(s.get(), 1, 0, 0x00FFFFFF);
    std::vector<uint8_t> buf(256);
    ASSERT_EQ(QEL_SaveBMP_RW(s.get(), QEL_RWFromMem(buf.data(), 256), 1), 0);
    SurfacePtr b = Load(buf);
    ASSERT_TRUE(b);
    EXPECT_EQ(Get(b.get(), 0, 0), 0xC08040u);
    EXPECT_EQ(Get(b.get(), 1, 0), 0xFFFFFFu);
    // Saving must leave the source surface's own alpha flag as it was.
    EXPECT_TRUE(s->flags & QEL_SURFACE_ALPHA);
}

TEST(BmpSave, Failures)
{
    // Saving refuses 4 bits per pixel, although 4-bit files can be loaded.
    SurfacePtr nib(QEL_CreateRGBSurface(0, 2, 2, 4, 0, 0, 0, 0));
    std::vector<uint8_t> buf(256);
    EXPECT_EQ(QEL_SaveBMP_RW(nib.get(), QEL_RWFromMem(buf.data(), 256), 1), -1);
    EXPECT_STREQ(QEL_GetError(), "4 bpp BMP files not supported");

    // This surface needs 54 + 8 * 24 = 246 bytes. The 100-byte stream has room for the headers but
    // not the pixels, the 20-byte one ends inside the info header, and the 256-byte buffer would
    // be large enough, so only its being read-only can make that save fail.
    SurfacePtr s(QEL_CreateRGBSurface(0, 8, 8, 24, 0xFF0000, 0xFF00, 0xFF, 0));
    // The 4 bpp failure left a message behind, which would make the check below pass by itself.
    QEL_ClearError();
    EXPECT_EQ(QEL_SaveBMP_RW(s.get(), nullptr, 1), -1);
    EXPECT_NE(QEL_GetError()[0], '\0');
    // A stream too small for the file.
    std::vector<uint8_t> small(100);
    EXPECT_EQ(QEL_SaveBMP_RW(s.get(), QEL_RWFromMem(small.data(), 100), 1), -1);
    EXPECT_STREQ(QEL_GetError(), "Error writing to datastream");
    std::vector<uint8_t> tiny(20);
    EXPECT_EQ(QEL_SaveBMP_RW(s.get(), QEL_RWFromMem(tiny.data(), 20), 1), -1);
    // Read-only memory.
    EXPECT_EQ(QEL_SaveBMP_RW(s.get(), QEL_RWFromConstMem(buf.data(), 256), 1), -1);
}

} // namespace

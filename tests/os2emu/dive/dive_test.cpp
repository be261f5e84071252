// DIVE on the simulated desktop: what it says about the screen, scaled and
// clipped blits into every desktop encoding, line blits, the palette, and
// the refusals that keep a wrong caller from writing outside its buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "desktop/desktop.h"
#include "os2/dive.h"
#include "os2emu/control.h"

namespace dt = os2emu::desktop;

namespace {

// Blits small images through the DIVE calls and compares the simulated desktop, pixel by pixel,
// with a separate model of the scaling and clipping. A test sets up a desktop filled with the
// marker, opens an instance, registers an Image as a buffer, passes a SETUP_BLITTER and then
// blits; Expected works out the result from the same set-up and ExpectDesktop compares. Other
// tests check return codes, the emulator's blit records and its counters. Set-ups use PM
// coordinates, counted upward, while pixels are read back from the top row down.
constexpr uint32_t kMarker = 0x840084; // what the desktop holds where nothing was drawn

// Eight colours that every encoding keeps exactly; a LUT8 desktop gets them
// as its first palette entries.
constexpr uint32_t kColours[8] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

// Holds one picture twice: packed in bytes for the blitter to read, and as plain RGB in colours
// for the model to compare with. The default pattern steps by one colour per column and three per
// row, so a picture shifted by one column or one row does not match.
struct Image {
    uint32_t width, height, line;
    dt::Encoding encoding;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> colours; // what each pixel shows

    Image(uint32_t w, uint32_t h, dt::Encoding e) : width(w), height(h), encoding(e)
    {
        // Lines are padded to a multiple of 4 bytes: 9 pixels of 3 bytes take 27, rounded up to
        // 28.
        line = (w * dt::BytesPerPixel(e) + 3) & ~3u;
        bytes.assign(static_cast<size_t>(line) * h, 0);
        colours.resize(static_cast<size_t>(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                Set(x, y, kColours[(x + 3 * y) % 8]);
    }
    // Updates both copies of the pixel, so they stay in step as long as changes go through here.
    // The raw value is stored low byte first.
    void Set(uint32_t x, uint32_t y, uint32_t rgb)
    {
        colours[y * width + x] = rgb;
        const uint32_t raw = dt::Pack(encoding, rgb);
        for (int i = 0; i < dt::BytesPerPixel(encoding); ++i)
            bytes[y * line + x * dt::BytesPerPixel(encoding) + i] = static_cast<uint8_t>(raw >> (8 * i));
    }
    uint32_t At(uint32_t x, uint32_t y) const { return colours[y * width + x]; }
};

// Tests here leave instances open, and one leaves DIVE switched off, so each relies on the reset
// before and after it for a known starting state.
class Dive : public testing::Test {
protected:
    void SetUp() override { os2emu_DisplayReset(); }
    void TearDown() override { os2emu_DisplayReset(); }

    // A desktop of this size and encoding filled with the marker, the palette
    // holding the test colours (and the marker at 8) for LUT8.
    void Desktop(int w, int h, uint32_t fourcc)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(os2emu_DisplayConfigure(w, h, fourcc), 0);
        uint32_t pal[9];
        std::memcpy(pal, kColours, sizeof kColours);
        pal[8] = kMarker;
        os2emu_DisplaySetPalette(0, 9, pal);
        // The marker must come back unchanged from 5-bit channels too: 0x84 packs to 16, and (16
        // << 3) | (16 >> 2) is 0x84 again. It is none of the test colours, so an undrawn pixel
        // cannot pass for a drawn one.
        os2emu_DisplayFill(kMarker);
    }

    HDIVE Open()
    {
        HDIVE h = 0;
        EXPECT_EQ(DiveOpen(&h, FALSE, nullptr), DIVE_SUCCESS);
        return h;
    }

    ULONG Alloc(HDIVE h, Image &img)
    {
        // The buffer is registered on the image's own storage, so the tests keep the image alive
        // until after their last blit.
        ULONG n = 0;
        EXPECT_EQ(DiveAllocImageBuffer(h, &n, dt::Fourcc(img.encoding), img.width, img.height, img.line,
                                       img.bytes.data()),
                  DIVE_SUCCESS);
        return n;
    }

    static SETUP_BLITTER Setup(const Image &img, LONG screen_x, LONG screen_y, LONG dst_x, LONG dst_y, ULONG dst_w,
                               ULONG dst_h, std::vector<RECTL> &rects)
    {
        // Zeroing leaves the source position at 0, the picture upright and the destination format
        // unspecified; tests that need other values set them afterwards.
        SETUP_BLITTER s{};
        s.ulStructLen = sizeof s;
        s.fccSrcColorFormat = dt::Fourcc(img.encoding);
        s.ulSrcWidth = img.width;
        s.ulSrcHeight = img.height;
        s.ulDstWidth = dst_w;
        s.ulDstHeight = dst_h;
        s.lDstPosX = dst_x;
        s.lDstPosY = dst_y;
        s.lScreenPosX = screen_x;
        s.lScreenPosY = screen_y;
        s.ulNumDstRects = static_cast<ULONG>(rects.size());
        // Points into the caller's vector, which must not be resized or destroyed before
        // DiveSetupBlitter has read it.
        s.pVisDstRects = rects.data();
        return s;
    }
};

// Where a set-up puts the source: for each desktop pixel (counted from the
// top), the source colour it must show, or the marker.  Visible rectangles
// are in window coordinates, y upward.
std::vector<uint32_t> Expected(int dw, int dh, const Image &img, const SETUP_BLITTER &s,
                               const std::vector<RECTL> &rects, const std::vector<uint8_t> *marks = nullptr)
{
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh, kMarker);
    // The destination's lower-left corner in desktop coordinates: the window's position plus the
    // offset within the window.
    const long left = s.lScreenPosX + s.lDstPosX, bottom = s.lScreenPosY + s.lDstPosY;
    for (int row = 0; row < dh; ++row) {
        const long pm_y = dh - 1 - row;
        for (int x = 0; x < dw; ++x) {
            if (x < left || x >= left + static_cast<long>(s.ulDstWidth) || pm_y < bottom ||
                pm_y >= bottom + static_cast<long>(s.ulDstHeight))
                continue;
            bool visible = false;
            // Visible rectangles are relative to the window, not to the destination inside it, so
            // only the screen position is subtracted. One rectangle holding the pixel is enough.
            for (const RECTL &r : rects)
                visible |= x - s.lScreenPosX >= r.xLeft && x - s.lScreenPosX < r.xRight &&
                           pm_y - s.lScreenPosY >= r.yBottom && pm_y - s.lScreenPosY < r.yTop;
            if (!visible)
                continue;
            // i counts from the destination's left edge and j from its top row downward, so that j
            // = 0 takes the first source line.
            const long i = x - left, j = bottom + static_cast<long>(s.ulDstHeight) - 1 - pm_y;
            // Scaling rounds down: 7 source columns shown in 5 give offsets 0, 1, 2, 4 and 5. The
            // offset is taken within the source rectangle and its position is added afterwards.
            const uint32_t sx = s.ulSrcPosX + static_cast<uint32_t>(i * s.ulSrcWidth / s.ulDstWidth);
            uint32_t sy = static_cast<uint32_t>(j * s.ulSrcHeight / s.ulDstHeight);
            sy = s.fInvert ? s.ulSrcPosY + s.ulSrcHeight - 1 - sy : s.ulSrcPosY + sy;
            // Marks are indexed by the buffer's line, so they are looked up after the position and
            // the inversion have been applied.
            if (marks && !(*marks)[sy])
                continue;
            out[static_cast<size_t>(row) * dw + x] = img.At(sx, sy);
        }
    }
    return out;
}

void ExpectDesktop(const std::vector<uint32_t> &expected, int dw, int dh, const char *what)
{
    int wrong = 0;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const uint32_t got = os2emu_DisplayGetPixel(x, y), want = expected[static_cast<size_t>(y) * dw + x];
            // Every wrong pixel is counted but only the first five are printed, which keeps a
            // wholly wrong picture readable.
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", not "
                              << want;
        }
    EXPECT_EQ(wrong, 0) << what;
}

TEST_F(Dive, CapsDescribeTheDesktop)
{
    FOURCC formats[100];
    DIVE_CAPS caps{};
    caps.ulStructLen = sizeof caps;
    caps.ulFormatLength = sizeof formats;
    caps.pFormatData = formats;
    ASSERT_EQ(DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(caps.ulDepth, 32u);
    EXPECT_EQ(caps.ulWidth, 1024u);
    EXPECT_EQ(caps.ulHeight, 768u);
    // 1024 pixels of 4 bytes.
    EXPECT_EQ(caps.ulScanLineBytes, 4096u);
    EXPECT_EQ(caps.fccColorEncoding, FOURCC_BGR4);
    ASSERT_EQ(caps.ulInputFormats, 6u);
    ASSERT_EQ(caps.ulOutputFormats, 1u);
    // Output formats follow the input formats in the same array, so the single one sits at index
    // 6.
    EXPECT_EQ(formats[caps.ulInputFormats], FOURCC_BGR4);

    ASSERT_EQ(os2emu_DisplayConfigure(640, 480, FOURCC_R555), 0);
    ASSERT_EQ(DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    // Depth counts the colour bits, 15, while a line still takes 2 bytes a pixel: 640 * 2 = 1280.
    EXPECT_EQ(caps.ulDepth, 15u);
    EXPECT_EQ(caps.ulScanLineBytes, 1280u);
    EXPECT_EQ(caps.fccColorEncoding, FOURCC_R555);

    caps.ulFormatLength = 8;
    EXPECT_EQ(DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN), DIVE_ERR_INSUFFICIENT_LENGTH);
    // The refused call writes back the length it needs: seven codes of 4 bytes.
    EXPECT_EQ(caps.ulFormatLength, 28u);
    caps.ulStructLen = 20;
    EXPECT_EQ(DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN), DIVE_ERR_INSUFFICIENT_LENGTH);

    os2emu_DiveSetPresent(0);
    // Both lengths are made valid again, so that the missing DIVE is the only reason left to
    // refuse.
    caps.ulStructLen = sizeof caps;
    caps.ulFormatLength = sizeof formats;
    EXPECT_EQ(DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN), DIVE_ERR_NO_DIVE);
    HDIVE h = 0;
    EXPECT_EQ(DiveOpen(&h, FALSE, nullptr), DIVE_ERR_NO_DIVE);
}

// The source's top line shows at the top of the window: a 2 x 2 image
// doubled into a window at (10, 20) of a 64 x 48 desktop.
TEST_F(Dive, DoublesTheImageRightSideUp)
{
    Desktop(64, 48, FOURCC_BGR4);
    Image img(2, 2, dt::Encoding::BGR4);
    img.Set(0, 0, 0xFF0000);
    img.Set(1, 0, 0x00FF00);
    img.Set(0, 1, 0x0000FF);
    img.Set(1, 1, 0xFFFFFF);
    const HDIVE h = Open();
    const ULONG n = Alloc(h, img);
    std::vector<RECTL> rects = {{0, 0, 4, 4}};
    SETUP_BLITTER s = Setup(img, 10, 20, 0, 0, 4, 4, rects);
    ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    // PM rows 20..23 are framebuffer rows 24..27 (48 - 1 - 23 = 24).
    EXPECT_EQ(os2emu_DisplayGetPixel(10, 24), 0xFF0000u);
    EXPECT_EQ(os2emu_DisplayGetPixel(11, 25), 0xFF0000u);
    EXPECT_EQ(os2emu_DisplayGetPixel(13, 24), 0x00FF00u);
    EXPECT_EQ(os2emu_DisplayGetPixel(10, 27), 0x0000FFu);
    EXPECT_EQ(os2emu_DisplayGetPixel(13, 27), 0xFFFFFFu);
    // This and the next two probes lie one pixel to the right of, above and below the 4 x 4
    // picture.
    EXPECT_EQ(os2emu_DisplayGetPixel(14, 27), kMarker);
    EXPECT_EQ(os2emu_DisplayGetPixel(10, 23), kMarker);
    EXPECT_EQ(os2emu_DisplayGetPixel(10, 28), kMarker);

    os2emu_DiveBlit b{};
    ASSERT_EQ(os2emu_DiveGetBlit(0, &b), 1);
    EXPECT_EQ(b.lines, 0);
    EXPECT_EQ(b.dst_x, 10);
    // The record counts rows from the top, unlike the set-up: PM rows 20 to 23 start at
    // framebuffer row 24.
    EXPECT_EQ(b.dst_y, 24);
    EXPECT_EQ(b.dst_w, 4);
    EXPECT_EQ(b.pixels_written, 16u);
    EXPECT_EQ(b.marked_lines, 2);
}

// Scaling up and down, with a source rectangle inside the buffer, into each
// encoding of the desktop: from an image in the desktop's own encoding (as
// the display driver blits) and from one in another encoding.
TEST_F(Dive, ScalesAndClipsIntoEachEncoding)
{
    struct Case {
        uint32_t desktop;
        dt::Encoding source;
    };
    const Case cases[] = {
        {FOURCC_LUT8, dt::Encoding::LUT8}, {FOURCC_R555, dt::Encoding::R555}, {FOURCC_R565, dt::Encoding::R565},
        {FOURCC_RGB3, dt::Encoding::RGB3}, {FOURCC_BGR3, dt::Encoding::BGR3}, {FOURCC_BGR4, dt::Encoding::BGR4},
        {FOURCC_R565, dt::Encoding::BGR4}, {FOURCC_BGR4, dt::Encoding::LUT8}, {FOURCC_LUT8, dt::Encoding::RGB3},
        {FOURCC_R555, dt::Encoding::BGR3}, {FOURCC_RGB3, dt::Encoding::R565}, {FOURCC_BGR3, dt::Encoding::R555},
        {FOURCC_BGR4, dt::Encoding::RGB3},
    };
    constexpr int kW = 80, kH = 60;
    for (const Case &c : cases) {
        // The desktop comes before the image, so the palette is already loaded when the image
        // packs its colours.
        Desktop(kW, kH, c.desktop);
        Image img(9, 7, c.source);
        const HDIVE h = Open();
        const ULONG n = Alloc(h, img);
        // Two visible pieces of the window: its lower-left part and a strip
        // on the right; the window hangs over the desktop's left edge.
        std::vector<RECTL> rects = {{0, 0, 20, 15}, {25, 5, 60, 40}};
        struct Geometry {
            LONG sx, sy, dx, dy;
            ULONG dw, dh, src_x, src_y, src_w, src_h;
            BOOL invert;
        };
        const Geometry geometries[] = {
            {-6, 10, 2, 3, 27, 21, 0, 0, 9, 7, FALSE},  // enlarged 3x
            {5, 4, 0, 0, 5, 4, 1, 2, 7, 5, FALSE},      // reduced, from a part of the buffer
            {12, 8, 1, 1, 40, 30, 2, 1, 6, 5, TRUE},    // enlarged, upside down
            {-3, 5, 1, 0, 6, 5, 2, 1, 6, 5, FALSE},     // 1:1 from a part, over the left edge
        };
        // In the first geometry the destination spans columns -4 to 22. The visible pieces, moved
        // by the window's -6, leave columns 0 to 13 and 19 to 22, so the gap from 14 to 18 must
        // keep the marker.
        for (const Geometry &geo : geometries) {
            os2emu_DisplayFill(kMarker);
            SETUP_BLITTER s = Setup(img, geo.sx, geo.sy, geo.dx, geo.dy, geo.dw, geo.dh, rects);
            s.ulSrcPosX = geo.src_x;
            s.ulSrcPosY = geo.src_y;
            s.ulSrcWidth = geo.src_w;
            s.ulSrcHeight = geo.src_h;
            s.fInvert = geo.invert;
            ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
            ASSERT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
            // The code's four bytes spell its name in memory and have no terminator, hence the
            // explicit length.
            const std::string what = "desktop " + std::string(reinterpret_cast<const char *>(&c.desktop), 4) +
                                     ", source " + std::to_string(static_cast<int>(c.source)) + ", window at " +
                                     std::to_string(geo.sx);
            ExpectDesktop(Expected(kW, kH, img, s, rects), kW, kH, what.c_str());
        }
        EXPECT_EQ(DiveClose(h), DIVE_SUCCESS);
    }
}

TEST_F(Dive, LineBlitsDrawOnlyMarkedLines)
{
    constexpr int kW = 40, kH = 40;
    Desktop(kW, kH, FOURCC_R565);
    Image img(10, 30, dt::Encoding::R565);
    const HDIVE h = Open();
    const ULONG n = Alloc(h, img);
    std::vector<RECTL> rects = {{0, 0, 10, 30}};
    SETUP_BLITTER s = Setup(img, 5, 5, 0, 0, 10, 30, rects);
    ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
    // One byte for each source line, nonzero where the line is to be drawn.
    std::vector<uint8_t> marks(30, 0);
    for (int y = 10; y < 30; ++y)
        marks[y] = 1;
    ASSERT_EQ(DiveBlitImageLines(h, n, DIVE_BUFFER_SCREEN, marks.data()), DIVE_SUCCESS);
    ExpectDesktop(Expected(kW, kH, img, s, rects, &marks), kW, kH, "lines 10-29");
    os2emu_DiveBlit b{};
    ASSERT_EQ(os2emu_DiveGetBlit(0, &b), 1);
    EXPECT_EQ(b.lines, 1);
    EXPECT_EQ(b.first_line, 10);
    EXPECT_EQ(b.last_line, 29);
    EXPECT_EQ(b.marked_lines, 20);
    EXPECT_EQ(b.pixels_written, 200u);

    // Doubled vertically, each marked source line fills two rows.
    os2emu_DisplayFill(kMarker);
    SETUP_BLITTER tall = Setup(img, 0, 0, 0, 0, 10, 60, rects);
    // The window is now 60 rows high, so the visible rectangle has to grow before the set-up is
    // passed on; at 30 it would hide the upper half.
    rects[0].yTop = 60;
    tall.pVisDstRects = rects.data();
    ASSERT_EQ(DiveSetupBlitter(h, &tall), DIVE_SUCCESS);
    std::fill(marks.begin(), marks.end(), 0);
    marks[29] = 1; // the bottom line: the desktop's two lowest rows of the window
    ASSERT_EQ(DiveBlitImageLines(h, n, DIVE_BUFFER_SCREEN, marks.data()), DIVE_SUCCESS);
    // Index 0 is the latest blit: it now reports 20 pixels, two rows of 10, instead of the 200 of
    // the blit before.
    ASSERT_EQ(os2emu_DiveGetBlit(0, &b), 1);
    EXPECT_EQ(b.pixels_written, 20u);
    EXPECT_EQ(os2emu_DisplayGetPixel(0, kH - 1), img.At(0, 29));
    EXPECT_EQ(os2emu_DisplayGetPixel(0, kH - 2), img.At(0, 29));
    EXPECT_EQ(os2emu_DisplayGetPixel(0, kH - 3), kMarker);
}

// A window far off the desktop, or covering it many times over, writes only
// the desktop's own pixels (the sanitizer build watches the rest).
TEST_F(Dive, ClipsToTheDesktopEdges)
{
    constexpr int kW = 16, kH = 12;
    Desktop(kW, kH, FOURCC_BGR3);
    Image img(3, 3, dt::Encoding::BGR3);
    const HDIVE h = Open();
    const ULONG n = Alloc(h, img);
    // Large enough to hide nothing of the ordinary places, which leaves the desktop's edges to do
    // the clipping.
    std::vector<RECTL> rects = {{-100000, -100000, 100000, 100000}};
    struct Place {
        LONG sx, sy;
        ULONG w, h;
    };
    // The third place runs from -2000000000 to 2000000000: its width does not fit a signed 32-bit
    // number, nor does a column offset near the desktop multiplied by the 3 source columns. The
    // last two places miss the desktop entirely.
    const Place places[] = {
        {-5, -5, 10, 10}, {10, 8, 30, 30}, {-2000000000, 0, 4000000000u, 5}, {100, 100, 5, 5}, {-40, 3, 20, 2},
    };
    for (const Place &p : places) {
        os2emu_DisplayFill(kMarker);
        SETUP_BLITTER s = Setup(img, p.sx, p.sy, 0, 0, p.w, p.h, rects);
        ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
        ASSERT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
        // The huge place is not compared with the model; for it the test asks only that both calls
        // succeed.
        if (p.w < 100000)
            ExpectDesktop(Expected(kW, kH, img, s, rects), kW, kH, "off the edge");
    }
}

TEST_F(Dive, DestinationPaletteIsTheDesktopPalette)
{
    Desktop(8, 8, FOURCC_LUT8);
    const HDIVE h = Open();
    const BYTE entries[2][4] = {{0x30, 0x20, 0x10, 0}, {0x60, 0x50, 0x40, 0}}; // blue, green, red, 0
    ASSERT_EQ(DiveSetDestinationPalette(h, 200, 2, &entries[0][0]), DIVE_SUCCESS);
    uint32_t pal[256];
    os2emu_DisplayGetPalette(pal);
    EXPECT_EQ(pal[200], 0x102030u);
    EXPECT_EQ(pal[201], 0x405060u);
    EXPECT_EQ(pal[1], kColours[1]);

    Image img(1, 1, dt::Encoding::LUT8);
    // Writes the index straight into the bytes, leaving colours behind, so this image is checked
    // by direct probes and not through Expected.
    img.bytes[0] = 201;
    const ULONG n = Alloc(h, img);
    std::vector<RECTL> rects = {{0, 0, 8, 8}};
    SETUP_BLITTER s = Setup(img, 0, 0, 0, 0, 8, 8, rects);
    ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    // Between two LUT8 surfaces the index itself is copied; the colour seen comes from the desktop
    // palette.
    EXPECT_EQ(os2emu_DisplayGetRawPixel(3, 3), 201u);
    EXPECT_EQ(os2emu_DisplayGetPixel(3, 3), 0x405060u);

    EXPECT_EQ(DiveSetDestinationPalette(h, 0, 0, nullptr), DIVE_SUCCESS); // taken from the screen: no change
    os2emu_DisplayGetPalette(pal);
    EXPECT_EQ(pal[200], 0x102030u);
    // Two entries from 255 would run past the last of the 256.
    EXPECT_EQ(DiveSetDestinationPalette(h, 255, 2, &entries[0][0]), DIVE_ERR_INVALID_PARAMETER);
    // Of the three calls two succeeded, and the count is two.
    EXPECT_EQ(os2emu_DivePaletteCount(), 2u);
}

TEST_F(Dive, RefusesWhatWouldReadOutsideItsBuffers)
{
    const HDIVE h = Open();
    Image img(4, 4, dt::Encoding::BGR4);
    ULONG n = 0;
    EXPECT_EQ(DiveAllocImageBuffer(h, &n, MAKEFOURCC('Y', 'U', 'V', '9'), 4, 4, 16, img.bytes.data()),
              DIVE_ERR_SOURCE_FORMAT);
    // Four pixels of 4 bytes need 16 bytes a line, one more than given.
    EXPECT_EQ(DiveAllocImageBuffer(h, &n, FOURCC_BGR4, 4, 4, 15, img.bytes.data()), DIVE_ERR_INVALID_LINESIZE);
    EXPECT_EQ(DiveAllocImageBuffer(h, &n, FOURCC_BGR4, 0, 4, 16, img.bytes.data()), DIVE_ERR_INVALID_PARAMETER);
    n = Alloc(h, img);
    EXPECT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_ERR_BLITTER_NOT_SETUP);

    std::vector<RECTL> rects = {{0, 0, 4, 4}};
    SETUP_BLITTER s = Setup(img, 0, 0, 0, 0, 4, 4, rects);
    s.ulSrcPosX = 1; // a 4-wide rectangle from column 1 of a 4-wide buffer
    // The set-up names no buffer, so a source rectangle too large for one is accepted here and
    // refused only by the blit.
    ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_ERR_SOURCE_RECTANGLE);
    s.ulSrcPosX = 0;
    // 0xFFFFFFFF + 4 wraps to 3, which would look as if it lay within the 4 lines.
    s.ulSrcPosY = 0xFFFFFFFFu; // would wrap in 32 bits
    ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_ERR_SOURCE_RECTANGLE);
    s.ulSrcPosY = 0;
    s.fccSrcColorFormat = FOURCC_R565; // not the buffer's encoding
    ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_ERR_SOURCE_FORMAT);
    s.fccSrcColorFormat = FOURCC_BGR4;

    std::vector<RECTL> many(51, RECTL{0, 0, 1, 1});
    SETUP_BLITTER crowded = Setup(img, 0, 0, 0, 0, 4, 4, many);
    EXPECT_EQ(DiveSetupBlitter(h, &crowded), DIVE_ERR_INVALID_PARAMETER);
    // Fifty rectangles are accepted where 51 were refused; the vector still holds 51.
    crowded.ulNumDstRects = 50;
    EXPECT_EQ(DiveSetupBlitter(h, &crowded), DIVE_SUCCESS);
    // The desktop is in its default BGR4, so asking for R565 output is refused, while 0 passes in
    // the other set-ups.
    s.fccDstColorFormat = FOURCC_R565;
    EXPECT_EQ(DiveSetupBlitter(h, &s), DIVE_ERR_DESTINATION_FORMAT);
    s.fccDstColorFormat = 0;
    s.ulStructLen = 40;
    EXPECT_EQ(DiveSetupBlitter(h, &s), DIVE_ERR_INSUFFICIENT_LENGTH);
    EXPECT_EQ(DiveBlitImageLines(h, n, DIVE_BUFFER_SCREEN, nullptr), DIVE_ERR_INVALID_PARAMETER);
    EXPECT_EQ(DiveBlitImage(h, n, 3), DIVE_ERR_INVALID_BUFFER_NUMBER);

    // Buffers belong to their instance; a closed instance is gone with them.
    const HDIVE other = Open();
    EXPECT_EQ(DiveBlitImage(other, n, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_BUFFER_NUMBER);
    EXPECT_EQ(DiveFreeImageBuffer(other, n), DIVE_ERR_INVALID_BUFFER_NUMBER);
    EXPECT_EQ(os2emu_DiveImageBuffers(), 1);
    EXPECT_EQ(DiveClose(h), DIVE_SUCCESS);
    EXPECT_EQ(os2emu_DiveImageBuffers(), 0);
    EXPECT_EQ(DiveClose(h), DIVE_ERR_INVALID_INSTANCE);
    EXPECT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_INSTANCE);
    // Only the second instance is left, and the reset below removes it without a close.
    EXPECT_EQ(os2emu_DiveInstances(), 1);
    os2emu_DisplayReset();
    EXPECT_EQ(DiveClose(other), DIVE_ERR_INVALID_INSTANCE);
}

TEST_F(Dive, NullSetupStopsBlitsAndFailuresAreInjected)
{
    const HDIVE h = Open();
    Image img(2, 2, dt::Encoding::BGR4);
    const ULONG n = Alloc(h, img);
    std::vector<RECTL> rects = {{0, 0, 2, 2}};
    SETUP_BLITTER s = Setup(img, 0, 0, 0, 0, 2, 2, rects);
    ASSERT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
    rects[0] = RECTL{9, 9, 9, 9}; // the copy taken at set-up is what counts
    ASSERT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    os2emu_DiveBlit b{};
    ASSERT_EQ(os2emu_DiveGetBlit(0, &b), 1);
    EXPECT_EQ(b.pixels_written, 4u);
    RECTL kept[2];
    // Returns the number of rectangles kept, 1, although there is room for two.
    EXPECT_EQ(os2emu_DiveLastSetup(nullptr, kept, 2), 1);
    EXPECT_EQ(kept[0].xRight, 2);

    ASSERT_EQ(DiveSetupBlitter(h, nullptr), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(h, n, DIVE_BUFFER_SCREEN), DIVE_ERR_BLITTER_NOT_SETUP);
    EXPECT_EQ(os2emu_DiveLastSetup(nullptr, nullptr, 0), -1);

    // The last argument is how many calls fail: one here, so the next set-up works again.
    os2emu_DiveFail(OS2EMU_DIVE_SETUPBLITTER, 0x1234, 1);
    EXPECT_EQ(DiveSetupBlitter(h, &s), 0x1234u);
    EXPECT_EQ(DiveSetupBlitter(h, &s), DIVE_SUCCESS);
    // With -1 the failure lasts until the call with a count of 0 clears it.
    os2emu_DiveFail(OS2EMU_DIVE_OPEN, 77, -1);
    HDIVE again = 0;
    EXPECT_EQ(DiveOpen(&again, FALSE, nullptr), 77u);
    EXPECT_EQ(DiveOpen(&again, FALSE, nullptr), 77u);
    os2emu_DiveFail(OS2EMU_DIVE_OPEN, 0, 0);
    EXPECT_EQ(DiveOpen(&again, FALSE, nullptr), DIVE_SUCCESS);
    // The blit refused for want of a set-up is not counted.
    EXPECT_EQ(os2emu_DiveBlitCount(), 1u);
    // Four set-ups were passed, the null one included; the one made to fail is left out.
    EXPECT_EQ(os2emu_DiveSetupCount(), 3u);
}

} // namespace

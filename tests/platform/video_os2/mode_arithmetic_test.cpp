// Pure arithmetic of the display driver: colour encodings, the choice of a
// back-end mode, depth lists, the key map and the layout of the surface in
// its window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/video/os2/keymap.h"
#include "platform/video/os2/layout.h"
#include "platform/video/os2/os2_mode.h"

namespace {

TEST(Os2Fourcc, MasksByEncoding)
{
    struct Case {
        const char *code;
        int bpp;
        uint32_t r, g, b;
        int bytes;
    };
    // The byte count is the depth rounded up to whole bytes, so 15 bits take 2 and 18 bits take 3.
    // LUT8 has no masks because its pixels are palette indices. XYZW stands for an unknown code,
    // which is given the masks of BGR4.
    const Case cases[] = {
        {"R565", 16, 0xF800, 0x07E0, 0x001F, 2},   {"R555", 15, 0x7C00, 0x03E0, 0x001F, 2},
        {"R664", 16, 0xFC00, 0x03F0, 0x000F, 2},   {"R666", 18, 0x3F000, 0x0FC0, 0x003F, 3},
        {"LUT8", 8, 0, 0, 0, 1},                   {"RGB3", 24, 0xFF, 0xFF00, 0xFF0000, 3},
        {"RGB4", 32, 0xFF, 0xFF00, 0xFF0000, 4},   {"BGR3", 24, 0xFF0000, 0xFF00, 0xFF, 3},
        {"BGR4", 32, 0xFF0000, 0xFF00, 0xFF, 4},   {"XYZW", 32, 0xFF0000, 0xFF00, 0xFF, 4},
    };
    for (const auto &c : cases) {
        QEL_Os2Mode m{};
        m.bpp = c.bpp;
        // The first character goes into the lowest byte, so R565 becomes 0x35363552. The cast to
        // uint8_t comes first so that a negative char cannot spread its sign into the higher
        // bytes.
        m.fourcc = uint32_t(uint8_t(c.code[0])) | uint32_t(uint8_t(c.code[1])) << 8 |
                   uint32_t(uint8_t(c.code[2])) << 16 | uint32_t(uint8_t(c.code[3])) << 24;
        QEL_PixelFormat f{};
        // Starts out non-zero so that the function has to clear it; a mask left untouched would
        // fail below.
        f.Amask = 0xDEAD;
        QEL_Os2FormatFromFourcc(&f, &m);
        EXPECT_EQ(f.BitsPerPixel, c.bpp) << c.code;
        EXPECT_EQ(f.BytesPerPixel, c.bytes) << c.code;
        EXPECT_EQ(f.Rmask, c.r) << c.code;
        EXPECT_EQ(f.Gmask, c.g) << c.code;
        EXPECT_EQ(f.Bmask, c.b) << c.code;
        EXPECT_EQ(f.Amask, 0u) << c.code;
    }
}

// A mode list in list order, linked.
struct ModeList {
    // The links point into the vector's own storage, so v must not grow afterwards, and a copied
    // ModeList would still point into the original. The last link stays null as M made it. Writing
    // i + 1 < size keeps an empty list from wrapping round.
    explicit ModeList(std::initializer_list<QEL_Os2Mode> modes) : v(modes)
    {
        for (size_t i = 0; i + 1 < v.size(); ++i)
            v[i].next = &v[i + 1];
        // The id is the position in the list, so an expected id in a table can be read as an
        // index.
        for (size_t i = 0; i < v.size(); ++i)
            v[i].id = static_cast<uint32_t>(i);
    }
    const QEL_Os2Mode *head() const { return v.empty() ? nullptr : &v[0]; }
    std::vector<QEL_Os2Mode> v;
};

// Link and id stay empty here because ModeList fills them in. Width and height are cut to 16 bits.
QEL_Os2Mode M(int w, int h, int bpp) { return QEL_Os2Mode{nullptr, 0, {0, 0, uint16_t(w), uint16_t(h)}, bpp, 0, 0}; }

TEST(Os2ChooseMode, ExactSizeThenClosestLargerThenDesktop)
{
    const ModeList list{M(640, 480, 8),  M(640, 480, 16), M(640, 480, 32), M(800, 600, 32), M(1024, 768, 32),
                        M(640, 480, 24), M(800, 600, 8),  M(1280, 1024, 8), M(640, 480, 32)};
    // Entry 4, 1024 x 768 at 32 bits, so an expected id of 4 below is the fallback.
    const QEL_Os2Mode *desktop = &list.v[4];
    struct Case {
        const char *what;
        int w, h, bpp;
        bool fullscreen;
        uint32_t expect_id;
    };
    // Full screen at 640 x 480 and 15 bits starts with entry 0 (8 bits), moves on to 1 (16) and 2
    // (32), and stays there since nothing later is deeper. For 700 x 500 at 32 bits entries 3 and
    // 4 are both large enough, and 800 x 600 is the closer one.
    const Case cases[] = {
        {"window: last exact mode of the depth", 640, 480, 32, false, 8},
        {"window: exact mode of the depth", 640, 480, 24, false, 5},
        {"window: exact size only at other depths -> desktop", 640, 480, 15, false, 4},
        {"full screen: first exact mode held when it has the depth", 640, 480, 8, true, 0},
        {"full screen: deeper exact modes until the depth is held", 640, 480, 16, true, 1},
        {"full screen: deepest reached when the depth is missing", 640, 480, 15, true, 2},
        {"closest larger of the depth", 700, 500, 32, true, 3},
        {"full screen: exact size of a greater depth is kept", 800, 600, 24, true, 3},
        {"closest larger: 8 bits", 700, 500, 8, true, 6},
        {"nothing large enough -> desktop", 2000, 2000, 32, true, 4},
        {"no mode of the depth -> desktop", 320, 200, 12, false, 4},
    };
    for (const auto &c : cases) {
        const QEL_Os2Mode *m = QEL_Os2ChooseMode(list.head(), desktop, c.w, c.h, c.bpp, c.fullscreen);
        ASSERT_NE(m, nullptr) << c.what;
        EXPECT_EQ(m->id, c.expect_id) << c.what;
    }
}

TEST(Os2DepthLists, LargestAreaFirstAndEqualAreasInListOrder)
{
    // a and c both cover 307200 pixels, so their order in the result shows that equal areas keep
    // the order of insertion.
    QEL_Rect a{0, 0, 640, 480}, b{0, 0, 1024, 768}, c{0, 0, 480, 640}, d{0, 0, 320, 200}, e{0, 0, 1280, 1024};
    // The list starts as null and is passed by address, because an insertion may have to move it.
    // It holds the rectangles' addresses, not copies, so they must outlive it.
    QEL_Rect **list = nullptr;
    for (QEL_Rect *r : {&a, &b, &c, &d, &e})
        ASSERT_TRUE(QEL_Os2InsertByArea(&list, r));
    // The closing null is part of the contract: readers of the list find its end by it.
    const QEL_Rect *expect[] = {&e, &b, &a, &c, &d, nullptr};
    for (size_t i = 0; i < std::size(expect); ++i)
        EXPECT_EQ(list[i], expect[i]) << i;
    // Releases the array alone; the rectangles are locals.
    std::free(list);
    EXPECT_EQ(QEL_Os2DepthListIndex(15), 0);
    EXPECT_EQ(QEL_Os2DepthListIndex(8), 1);
    EXPECT_EQ(QEL_Os2DepthListIndex(32), 4);
    // An unknown depth gives -1, which must be ruled out before the result is used as an index.
    EXPECT_EQ(QEL_Os2DepthListIndex(12), -1);
}

TEST(Os2Keymap, ScanCodesAndShiftedKeys)
{
    // The table is filled at run time, so this has to come before any look at it.
    QEL_Os2FillKeymap();
    int filled = 0;
    // Zero means that a scan code has no key, so the sum notices an entry that was lost or added
    // by mistake.
    for (uint16_t k : QEL_Os2Keymap)
        filled += k != 0;
    EXPECT_EQ(filled, 105);
    EXPECT_EQ(QEL_Os2Keymap[1], 27);    // escape
    EXPECT_EQ(QEL_Os2Keymap[30], 97);   // a
    EXPECT_EQ(QEL_Os2Keymap[90], 271);  // keypad enter
    EXPECT_EQ(QEL_Os2Keymap[127], 312); // right super
    EXPECT_EQ(QEL_Os2Keymap[255], 0);
    EXPECT_EQ(QEL_Os2ShiftedKey(49), 33);  // 1 -> !
    EXPECT_EQ(QEL_Os2ShiftedKey(61), 43);  // = -> +
    EXPECT_EQ(QEL_Os2ShiftedKey(47), 63);  // / -> ?
    EXPECT_EQ(QEL_Os2ShiftedKey(97), 97);  // letters stay
}

TEST(Os2Layout, CentredAndScaledKeepingTheAspectRatio)
{
    struct Case {
        bool scales;
        QEL_Os2Size surface, win;
        QEL_Rect expect;
    };
    // Unscaled, the surface is centred: (400 - 320) / 2 = 40, and a smaller window gives negative
    // offsets. Scaled into 640 x 600, the width decides: 640 * 200 / 320 = 400 rows, leaving (600
    // - 400) / 2 = 100 above. At 333 x 250 the height is 249.75, cut to 249, and the odd row left
    // over gives an offset of 0.
    const Case cases[] = {
        {false, {320, 200}, {400, 300}, {40, 50, 320, 200}},
        {false, {320, 200}, {300, 100}, {-10, -50, 320, 200}},
        {true, {320, 200}, {640, 400}, {0, 0, 640, 400}},
        {true, {320, 200}, {640, 600}, {0, 100, 640, 400}},   // wide window: bars above and below
        {true, {320, 200}, {1000, 400}, {180, 0, 640, 400}},  // tall surface: bars left and right
        {true, {320, 240}, {333, 250}, {0, 0, 333, 249}},     // truncating
        {true, {320, 200}, {0, 0}, {0, 0, 0, 0}},             // minimised
    };
    for (const auto &c : cases) {
        const QEL_Rect r = QEL_Os2Layout(c.scales, c.surface, c.win);
        EXPECT_EQ(r.x, c.expect.x);
        EXPECT_EQ(r.y, c.expect.y);
        EXPECT_EQ(r.w, c.expect.w);
        EXPECT_EQ(r.h, c.expect.h);
    }
}

TEST(Os2Layout, PointsBetweenWindowAndSurface)
{
    const QEL_Rect layout{0, 100, 640, 400}; // 320 x 200 doubled in a 640 x 600 window
    int32_t x = 20, y = 600 - 100 - 60;      // PM point 60 rows below the layout's top
    // PM counts y from the bottom, so y = 440 is 600 - 440 = 160 from the top, 60 below the
    // layout's edge and 30 once halved.
    QEL_Os2MapWindowToSurface(layout, {320, 200}, 600, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 30);
    QEL_Os2MapSurfaceToWindow(layout, {320, 200}, 600, 10, 30, &x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 440);
    // Left of the window and below it, as a captured pointer reports.
    x = -40;
    y = -20;
    // Points outside are not clamped: -20 becomes 200 + 20 = 220, beyond the surface's 200 rows.
    QEL_Os2MapWindowToSurface(QEL_Rect{0, 0, 320, 200}, {320, 200}, 200, &x, &y);
    EXPECT_EQ(x, -40);
    EXPECT_EQ(y, 220);
}

TEST(Os2Layout, SurfaceRectanglesScaleOutwardAndBack)
{
    // 320 x 240 shown at 2x in a 640 x 480 client: surface lines 200-239
    // are the window's bottom rows 0-79 (PM), not rows 200-239 from the top.
    const QEL_Rect layout{0, 0, 640, 480};
    // Top and right are exclusive: surface rows 200 up to 240 double to 400 up to 480 from the
    // top, which is 80 down to 0 from the bottom.
    const QEL_Os2WinRect w = QEL_Os2SurfaceRectToWindow(layout, {320, 240}, 480, QEL_Rect{10, 200, 20, 40});
    EXPECT_EQ(w.left, 20);
    EXPECT_EQ(w.right, 60);
    EXPECT_EQ(w.bottom, 0);
    EXPECT_EQ(w.top, 80);
    const QEL_Rect back = QEL_Os2WindowRectToSurface(layout, {320, 240}, 480, w);
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.y, 200);
    EXPECT_EQ(back.w, 20);
    EXPECT_EQ(back.h, 40);
    // A reduction (3:2) rounds outward so that no touched line is missed.
    const QEL_Rect small{0, 0, 200, 160};
    const QEL_Os2WinRect s = QEL_Os2SurfaceRectToWindow(small, {300, 240}, 160, QEL_Rect{0, 1, 300, 1});
    EXPECT_EQ(s.top - s.bottom, 2);
    // The window row is 59 to 60 from the top, or 88.5 to 90 in surface lines, so it starts at 88
    // and takes two.
    const QEL_Rect part = QEL_Os2WindowRectToSurface(small, {300, 240}, 160, QEL_Os2WinRect{0, 100, 200, 101});
    EXPECT_EQ(part.y, 88);
    EXPECT_EQ(part.h, 2);
    // Nothing comes back from a window area outside the layout.
    const QEL_Rect none = QEL_Os2WindowRectToSurface(QEL_Rect{100, 0, 320, 240}, {320, 240}, 240,
                                                     QEL_Os2WinRect{0, 0, 100, 240});
    // The area ends at x = 100, exactly where the layout begins, so the overlap is empty and its
    // width is 0.
    EXPECT_EQ(none.w, 0);
}

} // namespace

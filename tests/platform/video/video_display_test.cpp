// The video core through the OS/2 display driver and the stand-in's window
// system and DIVE: what the desktop framebuffer shows after updates in every
// desktop encoding, windowed and full screen, with and without a shadow;
// palettes; the system pointer and the software cursor; and the
// window-manager requests as the window system sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_reference.h"
#include "os2/fourcc.h"
#include "os2emu/control.h"
#include "platform/events/events_internal.h"
#include "qel.h"
#include "support/eventually.h"

namespace {

// Time limit given to every os2emu_PmSync call. Sync accepts only an answer of 1, so any other
// answer fails the test.
constexpr uint32_t kSyncMs = 20000;

// One desktop encoding and the depth the library should report for it. bpp counts colour bits, not
// storage: R555 is 15 although each of its pixels takes two bytes.
struct Encoding {
    const char *name;
    uint32_t fourcc;
    int bpp;
};

constexpr Encoding kEncodings[] = {
    {"LUT8", FOURCC_LUT8, 8},  {"R555", FOURCC_R555, 15}, {"R565", FOURCC_R565, 16},
    {"RGB3", FOURCC_RGB3, 24}, {"BGR3", FOURCC_BGR3, 24}, {"BGR4", FOURCC_BGR4, 32},
};

// Runs each test against a freshly reset desktop. A test calls Start once per desktop, then
// SetMode, draws, asks for an update and calls Sync; only after that are the window's position and
// the framebuffer's pixels settled enough to read back.
class Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        os2emu_PmReset();
        os2emu_DisplayReset();
    }
    // QEL_VideoQuit goes first, so the driver shuts down while the window system it talks to is
    // still in place; the resets then clear what is left. Tests that quit video themselves reach
    // this call a second time.
    void TearDown() override
    {
        QEL_VideoQuit();
        os2emu_PmReset();
        os2emu_DisplayReset();
    }

    // Video over DIVE, or over VMAN where DIVE is made absent.
    void Start(uint32_t fourcc, int w = 800, int h = 600, bool vman = false)
    {
        os2emu_DiveSetPresent(vman ? 0 : 1);
        // The desktop and the presence of DIVE are settled before QEL_VideoInit, because the
        // driver finds its display there. A failed ASSERT leaves only this helper, and the test
        // body carries on.
        ASSERT_EQ(os2emu_DisplayConfigure(w, h, fourcc), 0);
        ASSERT_EQ(QEL_VideoInit("OS2", 0), 0) << QEL_GetError();
    }

    QEL_Surface *SetMode(int w, int h, int bpp, uint32_t flags)
    {
        QEL_Surface *s = QEL_SetVideoMode(w, h, bpp, flags);
        // EXPECT instead of ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value; callers check the pointer again. The window handles are looked up after
        // every mode change, so they never refer to a window of an earlier mode.
        EXPECT_NE(s, nullptr) << QEL_GetError();
        frame_ = os2emu_PmFrameAt(0);
        client_ = os2emu_PmClientOf(frame_);
        return s;
    }

    void Sync() { ASSERT_EQ(os2emu_PmSync(NULLHANDLE, kSyncMs), 1); }

    // The client's top-left corner in framebuffer coordinates.
    void ClientCorner(int *x, int *y) const
    {
        // On failure x and y keep what the caller put in them, which is why callers start them at
        // 0.
        os2emu_PmWindowState st{};
        ASSERT_EQ(os2emu_PmQueryWindow(client_, &st), 1);
        os2emu_DisplayFormat f{};
        // The window system counts y upwards from the bottom of the desktop, the framebuffer
        // downwards from the top. On a desktop 600 high, a client at y 100 that is 61 tall has its
        // top edge at row 600 - (100 + 61) = 439.
        os2emu_DisplayGetFormat(&f);
        *x = st.x;
        *y = f.height - (st.y + st.cy);
    }

    // Both stay NULLHANDLE until SetMode fills them in, so ClientCorner needs a mode to have been
    // set.
    HWND frame_ = NULLHANDLE, client_ = NULLHANDLE;
};

// The desktop shows the screen surface's pixels at (ox, oy): raw values where
// the desktop has the screen's encoding, colours through the palette for LUT8.
::testing::AssertionResult DesktopShowsScreen(QEL_Surface *screen, int ox, int oy)
{
    os2emu_DisplayFormat f{};
    os2emu_DisplayGetFormat(&f);
    // In direct-colour encodings the mask drops bits that carry no colour, such as the fourth byte
    // of BGR4, whose content may differ without being visible.
    const uint32_t used = f.fourcc == FOURCC_LUT8 ? 0xFF : f.red_mask | f.green_mask | f.blue_mask;
    // Pixels may only be read between lock and unlock, so each way out of this function, the early
    // failure included, unlocks first.
    QEL_LockSurface(screen);
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x) {
            const uint32_t p = qeltest::Get(screen, x, y);
            uint32_t want, got;
            // With a palette on both sides the same colour may sit at different indices, so
            // colours are compared and not indices. Both are packed as 0xRRGGBB: red 0x12, green
            // 0x34, blue 0x56 gives 0x123456.
            if (f.fourcc == FOURCC_LUT8) {
                const QEL_Color c = screen->format->palette->colors[p];
                want = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
                got = os2emu_DisplayGetPixel(ox + x, oy + y);
            } else {
                want = p & used;
                got = os2emu_DisplayGetRawPixel(ox + x, oy + y) & used;
            }
            // The first difference ends the comparison. Its coordinates are reported within the
            // screen surface, without ox and oy.
            if (want != got) {
                QEL_UnlockSurface(screen);
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") shows 0x" << std::hex << got
                                                     << ", should show 0x" << want;
            }
        }
    QEL_UnlockSurface(screen);
    return ::testing::AssertionSuccess();
}

TEST_F(Display, TheDesktopsFormatIsReportedForEveryEncoding)
{
    for (const Encoding &e : kEncodings) {
        SCOPED_TRACE(e.name);
        Start(e.fourcc, 640, 400);
        const QEL_VideoInfo *info = QEL_GetVideoInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->current_w, 640);
        EXPECT_EQ(info->current_h, 400);
        EXPECT_EQ(info->vfmt->BitsPerPixel, e.bpp);
        // The value -1 is a marker for "any size", not a list, and must not be dereferenced. The
        // odd 123x45 window below is accepted for the same reason, at the depth asked for, even on
        // the 8-bit desktop.
        EXPECT_EQ(QEL_ListModes(nullptr, 0), reinterpret_cast<QEL_Rect **>(-1));
        EXPECT_EQ(QEL_VideoModeOK(123, 45, 16, 0), 16);
        // Each encoding needs its own QEL_VideoInit, so video is closed inside the loop; TearDown
        // would only come after the last one.
        QEL_VideoQuit();
    }
}

// Windows in every desktop encoding at every requested depth: the screen
// surface (made from a shadow where the depth differs) reaches the desktop
// pixel for pixel, in the client window.
TEST_F(Display, WindowedUpdatesPutExactlyTheScreensPixelsOnTheDesktop)
{
    // Six encodings over DIVE and three over VMAN, each at three depths, make 27 windows.
    for (bool vman : {false, true}) {
        for (const Encoding &e : kEncodings) {
            // The video manager runs only on a desktop in one of its modes.
            if (vman && e.fourcc != FOURCC_LUT8 && e.fourcc != FOURCC_R565 && e.fourcc != FOURCC_BGR4)
                continue;
            SCOPED_TRACE(std::string(vman ? "VMAN " : "DIVE ") + e.name);
            Start(e.fourcc, 800, 600, vman);
            for (int bpp : {8, 16, 32}) {
                SCOPED_TRACE(bpp);
                QEL_Surface *s = SetMode(97, 61, bpp, 0);
                ASSERT_NE(s, nullptr);
                QEL_Surface *screen = QEL_CurrentVideo->screen;
                EXPECT_EQ(screen->format->BitsPerPixel, e.bpp);
                // A surface of the desktop's own depth is the screen itself; any other depth is
                // drawn into a shadow and converted. On the 15-bit and 24-bit desktops none of the
                // three depths matches, so each of them takes the shadow path.
                EXPECT_EQ(s == screen, bpp == e.bpp);
                // The seed changes with every mode, so a picture left over from the mode before
                // cannot pass for the new one.
                qeltest::FillRandom(s, static_cast<uint32_t>(bpp * 7 + e.bpp));
                // A rectangle of all zeros stands for the whole surface.
                QEL_UpdateRect(s, 0, 0, 0, 0);
                Sync();
                int ox = 0, oy = 0;
                ClientCorner(&ox, &oy);
                // The comparison takes screen and not s: with a shadow, s has another depth and
                // its raw values would not match the desktop's.
                EXPECT_TRUE(DesktopShowsScreen(screen, ox, oy));
            }
            QEL_VideoQuit();
        }
    }
}

TEST_F(Display, AnyFormatTakesTheDesktopsDepthAndAFullScreenPictureCoversTheDesktop)
{
    Start(FOURCC_R565, 640, 480);
    // With ANYFORMAT the caller accepts whatever depth the desktop has, so the 8-bit request
    // yields the 16-bit screen directly, with no shadow in between.
    QEL_Surface *s = SetMode(200, 100, 8, QEL_SURFACE_ANYFORMAT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, QEL_CurrentVideo->screen);
    EXPECT_EQ(s->format->BitsPerPixel, 16);

    // The mode change replaces the surface, so s is taken anew and the earlier pointer is not used
    // again. The picture is as large as the desktop, hence the comparison at (0, 0) without
    // ClientCorner.
    s = SetMode(640, 480, 16, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->flags & QEL_SURFACE_FULLSCREEN);
    qeltest::FillRandom(s, 3);
    QEL_Flip(s);
    Sync();
    EXPECT_TRUE(DesktopShowsScreen(s, 0, 0));
}

TEST_F(Display, AnEmulatedPaletteRedrawsTheWindowWithItsNewColours)
{
    Start(FOURCC_BGR4);
    QEL_Surface *s = SetMode(64, 40, 8, 0);
    ASSERT_NE(s, nullptr);
    // The test needs a shadow: the 32-bit desktop has no palette, so new colours can only appear
    // by converting the 8-bit picture again.
    ASSERT_NE(s, QEL_CurrentVideo->screen);
    qeltest::FillRandom(s, 9);
    // The picture is shown in its old colours first. No update follows QEL_SetColors, so the new
    // colours can only come from the redraw that call makes itself.
    QEL_Flip(s);
    // The three channels follow different formulas, so swapped channels would show. Entry 100 is
    // red 155, green 50 and blue 44, because 300 wraps round at 256.
    std::vector<QEL_Color> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[static_cast<size_t>(i)] = QEL_Color{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2),
                                                    static_cast<uint8_t>(i * 3), 0};
    ASSERT_EQ(QEL_SetColors(s, colours.data(), 0, 256), 1);
    Sync();
    int ox = 0, oy = 0;
    ClientCorner(&ox, &oy);
    QEL_LockSurface(s);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const QEL_Color c = colours[qeltest::Get(s, x, y)];
            ASSERT_EQ(os2emu_DisplayGetPixel(ox + x, oy + y), (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b)
                << x << "," << y;
        }
    QEL_UnlockSurface(s);
}

TEST_F(Display, AWindowShowsTheCursorAsTheSystemPointer)
{
    Start(FOURCC_BGR4);
    QEL_Surface *s = SetMode(100, 80, 32, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(QEL_GetCursor(), nullptr);
    EXPECT_NE(QEL_GetCursor()->wm_cursor, nullptr);
    os2emu_PmWindowState st{};
    os2emu_PmQueryWindow(client_, &st);
    // The pointer is moved in the window system's coordinates, to a spot 10 right of and 10 above
    // the client's lower left corner. Over the client it is the window that decides which pointer
    // is shown.
    os2emu_PmMovePointer(st.x + 10, st.y + 10);
    Sync();
    os2emu_PmPointerState ps{};
    os2emu_PmQueryPointerState(&ps);
    EXPECT_TRUE(ps.visible);
    os2emu_PmPointerInfo info{};
    ASSERT_EQ(os2emu_PmQueryPointer(ps.pointer, &info), 1);
    EXPECT_EQ(info.system, 0); // ours, not the system arrow
    EXPECT_EQ(info.hot_x, 0);
}

TEST_F(Display, AFullScreenCursorIsDrawnIntoThePictureAndTakenOutAgain)
{
    Start(FOURCC_BGR4, 320, 240);
    QEL_Surface *s = SetMode(320, 240, 32, QEL_SURFACE_FULLSCREEN);
    ASSERT_NE(s, nullptr);
    // The cursor is hidden before the picture is recorded, so that the recording holds the picture
    // alone and can serve as the reference for the restored one.
    QEL_ShowCursor(0);
    qeltest::FillRandom(s, 21);
    QEL_Flip(s);
    Sync();
    std::vector<uint32_t> picture;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            picture.push_back(os2emu_DisplayGetRawPixel(x, y) & 0xFFFFFF);
    // In full screen the window captures the pointer and turns its moves
    // into relative motion, so the position is set as the window would post it.
    QEL_QueueMotionEvent(0, 0, 50, 60);
    QEL_ShowCursor(1);
    Sync();
    // The arrow's tip (white outline) and a black pixel inside it.
    EXPECT_EQ(os2emu_DisplayGetRawPixel(50, 60) & 0xFFFFFF, 0xFFFFFFu);
    // One pixel right of and two below the tip at (50, 60). The next check, 20 pixels right of the
    // tip, lies beside the arrow and must still show the picture.
    EXPECT_EQ(os2emu_DisplayGetRawPixel(51, 62) & 0xFFFFFF, 0u);
    EXPECT_EQ(os2emu_DisplayGetRawPixel(70, 60) & 0xFFFFFF, picture[60 * 320 + 70]);
    // Hiding the cursor has to put back what it covered. All 76,800 pixels are compared, so a
    // trace left anywhere fails.
    QEL_ShowCursor(0);
    Sync();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(os2emu_DisplayGetRawPixel(x, y) & 0xFFFFFF, picture[static_cast<size_t>(y) * 320 + x])
                << x << "," << y;
}

TEST_F(Display, WindowManagerRequestsReachTheFrame)
{
    Start(FOURCC_BGR4);
    QEL_Surface *s = SetMode(120, 90, 32, 0);
    ASSERT_NE(s, nullptr);
    QEL_WM_SetCaption("qel test window", "icon");
    // Sync comes between a request and the look at its result, so that the window system has dealt
    // with the request by then.
    Sync();
    char title[64] = {};
    os2emu_PmWindowText(frame_, title, sizeof title);
    EXPECT_STREQ(title, "qel test window");

    qeltest::SurfacePtr icon(QEL_CreateRGBSurface(0, 16, 16, 8, 0, 0, 0, 0));
    QEL_SetColorKey(icon.get(), QEL_SURFACE_COLORKEY, 0);
    QEL_WM_SetIcon(icon.get(), nullptr);
    Sync();
    EXPECT_NE(os2emu_PmFrameIcon(frame_), NULLHANDLE);

    // The answer is the grab state after the call: 1 once grabbed, 1 again for a query, which
    // changes nothing, and 0 once released.
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_ON), 1);
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_QUERY), 1);
    EXPECT_EQ(QEL_WM_GrabInput(QEL_GRAB_OFF), 0);

    // Toggling changes the flags of the surface in hand, so s stays valid through both calls. The
    // second call returns to a window before it is minimized.
    EXPECT_EQ(QEL_WM_ToggleFullScreen(s), 1);
    Sync();
    EXPECT_TRUE(s->flags & QEL_SURFACE_FULLSCREEN);
    EXPECT_EQ(QEL_WM_ToggleFullScreen(s), 1);
    Sync();
    EXPECT_FALSE(s->flags & QEL_SURFACE_FULLSCREEN);

    EXPECT_EQ(QEL_WM_IconifyWindow(), 1);
    Sync();
    // The frame is asked here, not the client, as it is the frame that gets minimized.
    os2emu_PmWindowState st{};
    os2emu_PmQueryWindow(frame_, &st);
    EXPECT_TRUE(st.minimized);
}

// VMAN's full-screen modes, largest first, by depth; depths it has no mode of
// are asked for at the next depth of their row.
TEST_F(Display, FullScreenModeListsComeFromTheVideoManager)
{
    Start(FOURCC_BGR4, 1024, 768, true);
    struct Case {
        int bpp;
        std::vector<int> widths;
    } cases[] = {{8, {1024, 800, 640, 320}}, {16, {1024, 800, 640}}, {32, {1024, 800, 640}}, {24, {}}, {15, {}}};
    for (const Case &c : cases) {
        QEL_PixelFormat f{};
        f.BitsPerPixel = static_cast<uint8_t>(c.bpp);
        QEL_Rect **modes = QEL_ListModes(&f, QEL_SURFACE_FULLSCREEN);
        std::vector<int> widths;
        // The list ends with a null pointer. A depth without modes may give no list at all, and
        // both that and an empty list leave widths empty.
        for (int i = 0; modes && modes[i]; ++i)
            widths.push_back(modes[i]->w);
        EXPECT_EQ(widths, c.widths) << c.bpp;
    }
    // VMAN lists nothing at 24 bits, so the answer is the next depth that has the size, 32. A
    // width of 2000 exceeds the largest mode, 1024, and gets 0, meaning refused.
    EXPECT_EQ(QEL_VideoModeOK(640, 480, 24, QEL_SURFACE_FULLSCREEN), 32);
    EXPECT_EQ(QEL_VideoModeOK(2000, 480, 32, QEL_SURFACE_FULLSCREEN), 0);
}

TEST_F(Display, AFullScreenPaletteIsTheHardwaresAndTakesTheGammaRamp)
{
    Start(FOURCC_BGR4, 1024, 768, true);
    // 320 x 200 is listed only at 8 bits, so the request gets an 8-bit mode.
    QEL_Surface *s = SetMode(320, 200, 8, QEL_SURFACE_FULLSCREEN | QEL_SURFACE_HWPALETTE);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s, QEL_CurrentVideo->screen);
    Sync();
    // The mode change has switched the display itself: a 1024-wide BGR4 desktop is now 320 wide
    // with a palette.
    os2emu_DisplayFormat f{};
    os2emu_DisplayGetFormat(&f);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.fourcc, FOURCC_LUT8);
    // Without this the software cursor would be drawn into the picture and spoil the comparison.
    QEL_ShowCursor(0);
    qeltest::FillRandom(s, 17);
    QEL_Flip(s);
    Sync();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            QEL_LockSurface(s);
            const uint32_t index = qeltest::Get(s, x, y);
            QEL_UnlockSurface(s);
            // Here the raw framebuffer value is the palette index, so it equals the surface's
            // pixel with no conversion.
            ASSERT_EQ(os2emu_DisplayGetRawPixel(x, y), index) << x << "," << y;
        }
    std::vector<QEL_Color> shown(256);
    for (int i = 0; i < 256; ++i)
        shown[static_cast<size_t>(i)] = QEL_Color{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 77, 0};
    // QEL_PHYSPAL changes the colours the hardware shows. Entry 10 becomes red 10, green 255 - 10
    // = 245 and blue 77, the value checked below.
    ASSERT_EQ(QEL_SetPalette(s, QEL_PHYSPAL, shown.data(), 0, 256), 1);
    uint32_t palette[256];
    os2emu_DisplayGetPalette(palette);
    EXPECT_EQ(palette[10], (10u << 16) | (245u << 8) | 77u);
    // A gamma of 0 turns the red ramp to zero while 1 leaves green and blue as they are. The
    // palette is sent again at once, so entry 200 shows red 0, green 55 and blue 77.
    ASSERT_EQ(QEL_SetGamma(0.0f, 1.0f, 1.0f), 0);
    os2emu_DisplayGetPalette(palette);
    EXPECT_EQ(palette[10], (245u << 8) | 77u);
    EXPECT_EQ(palette[200], (55u << 8) | 77u);
}

} // namespace

// Both halves of the simulated display together: a window that follows its
// visible region into DIVE's blitter, as a program drawing straight to the
// screen does, gets its picture where the window shows and nowhere else.
#include <atomic>

#include "os2/dive.h"
#include "pm_fixture.h"

namespace {

using namespace pmtest;

class WindowAndDive : public PmTest {
protected:
    void SetUp() override
    {
        PmTest::SetUp();
        os2emu_DisplayReset();
        ASSERT_EQ(DiveOpen(&dive, FALSE, nullptr), DIVE_SUCCESS);
        ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_BGR4, 2, 2, 8, reinterpret_cast<BYTE *>(image)),
                  DIVE_SUCCESS);
    }
    void TearDown() override
    {
        DiveFreeImageBuffer(dive, buffer);
        DiveClose(dive);
        os2emu_DisplayReset();
        PmTest::TearDown();
    }

    // Top row red, green; bottom row blue, white.
    uint32_t image[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    HDIVE dive = 0;
    ULONG buffer = 0;
};

std::atomic<HDIVE> g_dive{0};
std::atomic<ULONG> g_buffer{0};

// What a window thread does when its visible region changes: stop the
// blitter first, then set it up again for what shows and draw.
bool FollowVisibleRegion(HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT &)
{
    if (msg == WM_VRNDISABLED) {
        DiveSetupBlitter(g_dive, nullptr);
        return true;
    }
    if (msg != WM_VRNENABLED)
        return false;
    HPS hps = WinGetPS(hwnd);
    HRGN rgn = GpiCreateRegion(hps, 0, nullptr);
    WinQueryVisibleRegion(hwnd, rgn);
    RECTL rects[DIVE_MAX_VISIBLE_RECTS];
    RGNRECT ctl{0, DIVE_MAX_VISIBLE_RECTS, 0, RECTDIR_LFRT_TOPBOT};
    GpiQueryRegionRects(hps, rgn, nullptr, &ctl, rects);
    GpiDestroyRegion(hps, rgn);
    WinReleasePS(hps);
    POINTL screen{0, 0};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &screen, 1);
    RECTL size;
    WinQueryWindowRect(hwnd, &size);

    SETUP_BLITTER s{};
    s.ulStructLen = sizeof s;
    s.fccSrcColorFormat = FOURCC_BGR4;
    s.ulSrcWidth = 2;
    s.ulSrcHeight = 2;
    s.ulDstWidth = static_cast<ULONG>(size.xRight);
    s.ulDstHeight = static_cast<ULONG>(size.yTop);
    s.lScreenPosX = screen.x;
    s.lScreenPosY = screen.y;
    s.ulNumDstRects = ctl.crcReturned;
    s.pVisDstRects = rects;
    if (DiveSetupBlitter(g_dive, &s) == DIVE_SUCCESS)
        DiveBlitImage(g_dive, g_buffer, DIVE_BUFFER_SCREEN);
    return true;
}

// The window system counts rows from the bottom, the framebuffer from the top.
uint32_t At(int x, int pm_y) { return os2emu_DisplayGetPixel(x, 767 - pm_y); }

TEST_F(WindowAndDive, APictureLandsWhereTheWindowShows)
{
    g_dive = dive;
    g_buffer = buffer;
    {
        std::lock_guard g(TheLog().m);
        TheLog().hook = FollowVisibleRegion;
    }
    WindowThread wt;
    WinSetVisibleRegionNotify(wt.client, TRUE);
    // Client at desktop (104, 104), 200 x 100: each image pixel becomes
    // 100 x 50.
    WinSetWindowPos(wt.frame, HWND_TOP, 100, 100, 208, 128, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_EQ(At(110, 200), 0xFF0000u) << "top left";
    EXPECT_EQ(At(300, 200), 0x00FF00u) << "top right";
    EXPECT_EQ(At(110, 110), 0x0000FFu) << "bottom left";
    EXPECT_EQ(At(300, 110), 0xFFFFFFu) << "bottom right";
    EXPECT_EQ(At(305, 110), 0xCCCCCCu) << "the frame's own border, not the picture";

    // Another program's window over the top right corner: redrawn on a
    // clean screen, the picture leaves it alone.
    os2emu_PmCover(250, 180, 400, 400);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    os2emu_DisplayFill(0x000000);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(At(300, 200), 0u) << "under the cover";
    EXPECT_EQ(At(300, 170), 0x00FF00u) << "below the cover";
    EXPECT_EQ(At(240, 200), 0x00FF00u) << "left of the cover";
    EXPECT_EQ(At(110, 200), 0xFF0000u);

    // Minimised, the blitter stays off.
    os2emu_PmMinimize(wt.frame);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_BLITTER_NOT_SETUP);
}

} // namespace

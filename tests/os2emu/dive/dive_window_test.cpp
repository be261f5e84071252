// A window of the window system drawn through DIVE, as a display driver
// does it: the client's visible region and screen position go into the
// blitter set-up, and the picture lands in the framebuffer only where the
// client is uncovered.
#include <gtest/gtest.h>

#include <vector>

#include "os2/dive.h"
#include "os2/pm_gpi.h"
#include "os2/pm_win.h"
#include "os2emu/control.h"

namespace {

constexpr uint32_t kPicture = 0x20C040;

class DiveWindow : public testing::Test {
protected:
    void SetUp() override
    {
        os2emu_PmReset();
        os2emu_DisplayReset();
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        ASSERT_NE(hmq_, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab_, "DiveWindowTest", WinDefWindowProc, 0, 8));
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab_);
        os2emu_PmReset();
        os2emu_DisplayReset();
    }

    // Lets this thread do what was queued for it (the covers' effects).
    void Pump()
    {
        QMSG msg;
        while (WinPeekMsg(hab_, &msg, NULLHANDLE, 0, 0, PM_REMOVE))
            WinDispatchMsg(hab_, &msg);
    }

    HAB hab_ = 0;
    HMQ hmq_ = 0;
};

TEST_F(DiveWindow, PictureShowsThroughTheUncoveredPartOfTheClient)
{
    ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER;
    HWND client = NULLHANDLE;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "DiveWindowTest", "dive", 0, 0, 1, &client);
    ASSERT_NE(frame, NULLHANDLE);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 100, 200, 326, 226, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER));
    // A window of another program over the client's right half.
    RECTL crect{};
    ASSERT_TRUE(WinQueryWindowRect(client, &crect));
    POINTL origin{0, 0};
    ASSERT_TRUE(WinMapWindowPoints(client, HWND_DESKTOP, &origin, 1));
    const LONG cw = crect.xRight, ch = crect.yTop;
    ASSERT_GT(os2emu_PmCover(origin.x + cw / 2, origin.y - 10, cw, ch + 20), 0);
    Pump();

    const HPS hps = WinGetPS(client);
    const HRGN region = GpiCreateRegion(hps, 0, nullptr);
    ASSERT_NE(WinQueryVisibleRegion(client, region), RGN_ERROR);
    std::vector<RECTL> rects(DIVE_MAX_VISIBLE_RECTS);
    RGNRECT control{0, DIVE_MAX_VISIBLE_RECTS, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(hps, region, nullptr, &control, rects.data()));
    rects.resize(control.crcReturned);
    ASSERT_FALSE(rects.empty());
    GpiDestroyRegion(hps, region);
    WinReleasePS(hps);

    // The screen surface: the client's size, the desktop's encoding.
    std::vector<uint32_t> pixels(static_cast<size_t>(cw) * ch, kPicture);
    HDIVE dive = 0;
    ASSERT_EQ(DiveOpen(&dive, FALSE, nullptr), DIVE_SUCCESS);
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_BGR4, cw, ch, cw * 4,
                                   reinterpret_cast<BYTE *>(pixels.data())),
              DIVE_SUCCESS);
    SETUP_BLITTER setup{};
    setup.ulStructLen = sizeof setup;
    setup.fccSrcColorFormat = FOURCC_BGR4;
    setup.ulSrcWidth = setup.ulDstWidth = cw;
    setup.ulSrcHeight = setup.ulDstHeight = ch;
    setup.lScreenPosX = origin.x;
    setup.lScreenPosY = origin.y;
    setup.ulNumDstRects = static_cast<ULONG>(rects.size());
    setup.pVisDstRects = rects.data();
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);

    os2emu_DisplayFormat f{};
    os2emu_DisplayGetFormat(&f);
    auto pixel = [&](LONG pm_x, LONG pm_y) { return os2emu_DisplayGetPixel(pm_x, f.height - 1 - pm_y); };
    EXPECT_EQ(pixel(origin.x, origin.y), kPicture);                       // bottom-left of the client
    EXPECT_EQ(pixel(origin.x + cw / 2 - 1, origin.y + ch - 1), kPicture); // top, just left of the cover
    EXPECT_NE(pixel(origin.x + cw / 2, origin.y + ch / 2), kPicture);     // under the cover
    EXPECT_NE(pixel(origin.x, origin.y + ch), kPicture);                  // the title bar above
    EXPECT_NE(pixel(origin.x - 1, origin.y), kPicture);                   // the border
    os2emu_DiveBlit b{};
    ASSERT_EQ(os2emu_DiveGetBlit(0, &b), 1);
    EXPECT_EQ(b.pixels_written, static_cast<uint32_t>(cw / 2 * ch));

    DiveClose(dive);
    WinDestroyWindow(frame);
}

} // namespace

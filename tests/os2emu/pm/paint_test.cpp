// Invalidation and painting: update rectangles, painting on demand from
// another thread, and the desktop, which repaints itself at once.
#include "desktop/desktop.h"
#include "pm_fixture.h"

namespace {

using namespace pmtest;
using Paint = PmTest;
namespace dt = os2emu::desktop;

// The y is PM's, counted from the bottom, and the result is 0xRRGGBB whatever the desktop's
// encoding.
uint32_t PixelAt(int x, int pm_y)
{
    dt::Pixels px;
    return dt::Unpack(px.geometry().encoding, px.Get(x, dt::PmRow(pm_y, px.geometry().height)));
}

TEST_F(Paint, TheUpdateRectangleBoundsWhatWasInvalidated)
{
    // Without border and title bar the client fills the frame, which goes to (0, 0), so client and
    // desktop coordinates are the same in this test.
    OwnWindow w(0, 0);
    const HWND frame = w.frame, client = w.client;
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 300, 200, SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    RECTL r;
    // An empty paint of each window clears what showing it invalidated, so that only the two
    // rectangles below count afterwards.
    WinEndPaint(WinBeginPaint(frame, 0, &r));
    WinEndPaint(WinBeginPaint(client, 0, &r));
    EXPECT_EQ(r.xRight, 300) << "showing invalidated the whole client";

    const RECTL a{10, 10, 20, 20}, b{50, 5, 60, 15};
    WinInvalidateRect(client, &a, FALSE);
    WinInvalidateRect(client, &b, FALSE);
    HPS hps = WinBeginPaint(client, 0, &r);
    // One rectangle around both: left min(10, 50) = 10, bottom min(10, 5) = 5, right max(20, 60) =
    // 60, top max(20, 15) = 20.
    EXPECT_EQ((std::vector<LONG>{r.xLeft, r.yBottom, r.xRight, r.yTop}), (std::vector<LONG>{10, 5, 60, 20}));
    // The paint space clips to that rectangle.
    const RECTL all{0, 0, 300, 200};
    ASSERT_TRUE(WinFillRect(hps, &all, CLR_GREEN));
    WinEndPaint(hps);
    // This point is in neither a nor b, only in the rectangle around them, so painting isn't
    // clipped to the two separately.
    EXPECT_EQ(PixelAt(30, 10), 0x00FF00u);
    EXPECT_EQ(PixelAt(70, 10), 0u);
    EXPECT_FALSE(WinFillRect(hps, &all, CLR_GREEN)) << "the paint space is gone";
    EXPECT_FALSE(WinFillRect(WinGetPS(client), &all, 12345)) << "no such colour";

    HPS own = WinGetPS(client);
    WinInvalidateRect(client, &a, FALSE);
    // Painting in a space from WinGetPS hands back the same handle, and ending the paint doesn't
    // destroy it.
    ASSERT_EQ(WinBeginPaint(client, own, &r), own) << "a space of the caller's";
    WinEndPaint(own);
    EXPECT_TRUE(WinReleasePS(own)) << "still the caller's to release";

    QMSG m;
    EXPECT_FALSE(WinPeekMsg(w.hab, &m, 0, 0, 0, PM_REMOVE)) << "valid again: no WM_PAINT";
}

TEST_F(Paint, UpdateWindowPaintsOnTheWindowsThreadBeforeItReturns)
{
    WindowThread wt;
    WinSetWindowPos(wt.frame, HWND_TOP, 0, 0, 300, 200, SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    // The sync has let earlier messages finish, so from here on the log should hold nothing but
    // paints.
    TheLog().Clear();
    WinInvalidateRect(wt.frame, nullptr, TRUE);
    ASSERT_TRUE(WinUpdateWindow(wt.frame));
    // Done when it returns (the window thread may have painted some of it
    // from its queue meanwhile).
    os2emu_PmWindowState st;
    for (HWND h : {wt.frame, wt.client}) {
        ASSERT_EQ(os2emu_PmQueryWindow(h, &st), 1);
        EXPECT_EQ(st.invalid, 0);
    }
    const auto log = TheLog().Take();
    ASSERT_FALSE(log.empty());
    for (const Logged &e : log) {
        EXPECT_EQ(e.msg, WM_PAINT);
        EXPECT_EQ(e.thread, wt.id);
    }
}

TEST_F(Paint, TheDesktopRepaintsItselfAroundTheWindows)
{
    {
        dt::Pixels px;
        for (int y = 0; y < px.geometry().height; ++y)
            for (int x = 0; x < px.geometry().width; ++x)
                px.Put(x, y, dt::Pack(px.geometry().encoding, 0x123456));
    }
    WindowThread wt;
    WinSetWindowPos(wt.frame, HWND_TOP, 100, 100, 200, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    const int cover = os2emu_PmCover(0, 0, 50, 50);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    TheLog().Clear();
    // TRUE takes the windows on the desktop along. The desktop's own part is painted before the
    // call returns, and the frame's only when its thread gets to it, hence the sync before its
    // border is checked.
    ASSERT_TRUE(WinInvalidateRect(HWND_DESKTOP, nullptr, TRUE));
    EXPECT_EQ(PixelAt(60, 60), 0u) << "uncovered desktop";
    EXPECT_EQ(PixelAt(20, 20), 0x123456u) << "another program's window";
    EXPECT_EQ(PixelAt(150, 150), 0x123456u) << "ours, which it paints itself";
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_EQ(TheLog().Messages({WM_PAINT}), std::vector<ULONG>{WM_PAINT}) << "children included";
    EXPECT_EQ(PixelAt(101, 101), 0xCCCCCCu) << "the frame's border";

    // Moving the frame away shows the desktop where it was.
    WinSetWindowPos(wt.frame, 0, 500, 100, 0, 0, SWP_MOVE);
    EXPECT_EQ(PixelAt(150, 150), 0u);
    os2emu_PmUncover(cover);
}

} // namespace

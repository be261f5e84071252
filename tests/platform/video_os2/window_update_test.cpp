// What reaches the back end when the surface is updated: only the visible
// parts of a covered window, scaled through the layout when the back end
// scales, the whole surface in full screen; and the window's own changes
// (resizes, full screen, minimising, icon).
#include "platform/video_os2/driver_fixture.h"

namespace qeltest {
namespace {

bool Same(const QEL_Rect &a, const QEL_Rect &b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

std::string Show(const std::vector<QEL_Rect> &rects)
{
    std::string s;
    // Appended piece by piece: g++ 12's Release optimiser misreads a chain of
    // string additions as an overlapping copy.
    for (const QEL_Rect &r : rects) {
        s += '(';
        s += std::to_string(r.x);
        s += ',';
        s += std::to_string(r.y);
        s += ' ';
        s += std::to_string(r.w);
        s += 'x';
        s += std::to_string(r.h);
        s += ')';
    }
    return s;
}

class Os2Update : public Os2Driver {};

TEST_F(Os2Update, CoveredWindowDrawsOnlyItsVisibleParts)
{
    StartVideo(&kModeSwitchingBackend);
    QEL_Surface *s = SetMode(320, 200, 32, 0);
    const os2emu_PmWindowState c = Client();
    // Another window over the client's right half and its bottom 50 rows.
    const int cover = os2emu_PmCover(c.x + 160, c.y, 400, 50);
    ASSERT_GT(cover, 0);
    Sync();
    Log().Clear();
    QEL_UpdateRect(s, 0, 0, 0, 0);
    const auto updates = Log().Updates();
    ASSERT_EQ(updates.size(), 1u);
    // Visible: the top 150 rows whole, then the bottom rows' left half.
    const std::vector<QEL_Rect> expect = {{0, 0, 320, 150}, {0, 150, 160, 50}};
    ASSERT_EQ(updates[0].rects.size(), expect.size()) << Show(updates[0].rects);
    for (size_t i = 0; i < expect.size(); ++i)
        EXPECT_TRUE(Same(updates[0].rects[i], expect[i])) << Show(updates[0].rects);
    // The origin is the client's top-left corner, downward from the top.
    EXPECT_EQ(updates[0].origin.x, c.x);
    EXPECT_EQ(updates[0].origin.y, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - c.y - c.cy);

    // A rectangle wholly under the cover is not drawn at all.
    Log().Clear();
    QEL_UpdateRect(s, 200, 160, 50, 30);
    EXPECT_TRUE(Log().Updates().empty());
    os2emu_PmUncover(cover);
}

TEST_F(Os2Update, ScaledWindowClipsTheScaledArea)
{
    StartVideo(&kScalingBackend);
    QEL_Surface *s = SetMode(160, 120, 32, 0);
    ASSERT_EQ(os2emu_PmUserResize(frame_, 320, 240), 1);
    Sync();
    const os2emu_PmWindowState c = Client();
    ASSERT_EQ(c.cx, 320);
    ASSERT_EQ(c.cy, 240);
    // Cover the client's top half: the surface's top half is hidden, its
    // bottom half (rows 60-119, drawn at twice the size) is visible.
    const int cover = os2emu_PmCover(c.x, c.y + 120, 320, 120);
    Sync();
    Log().Clear();
    QEL_UpdateRect(s, 0, 60, 160, 60);
    auto updates = Log().Updates();
    ASSERT_EQ(updates.size(), 1u);
    ASSERT_EQ(updates[0].rects.size(), 1u);
    EXPECT_TRUE(Same(updates[0].rects[0], QEL_Rect{0, 60, 160, 60})) << Show(updates[0].rects);
    EXPECT_TRUE(Same(updates[0].layout, QEL_Rect{0, 0, 320, 240}));

    // Rows under the cover are not handed on.
    Log().Clear();
    QEL_UpdateRect(s, 0, 0, 160, 50);
    EXPECT_TRUE(Log().Updates().empty());
    os2emu_PmUncover(cover);
}

TEST_F(Os2Update, FullScreenDrawsTheWholeSurfaceAndComesBack)
{
    StartVideo(&kModeSwitchingBackend);
    QEL_Surface *s = SetMode(640, 480, 32, 0);
    SWP before{};
    WinQueryWindowPos(frame_, &before);
    ASSERT_EQ(QEL_WM_ToggleFullScreen(s), 1);
    Sync();
    EXPECT_EQ(Data()->state, kOs2FullScreen);
    auto modes = Log().SetModes();
    ASSERT_EQ(modes.size(), 1u);
    ASSERT_NE(modes[0], nullptr);
    EXPECT_EQ(modes[0]->rect.w, 640);
    EXPECT_EQ(modes[0]->bpp, 32);
    // The client covers the screen's top-left corner.
    const os2emu_PmWindowState c = Client();
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y + c.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    Log().Clear();
    QEL_UpdateRect(s, 10, 20, 30, 40);
    auto updates = Log().Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].origin.x, 0);
    EXPECT_EQ(updates[0].origin.y, 0);
    ASSERT_EQ(updates[0].rects.size(), 1u);
    EXPECT_TRUE(Same(updates[0].rects[0], QEL_Rect{10, 20, 30, 40}));
    // Minimising is declined in full screen.
    EXPECT_EQ(QEL_WM_IconifyWindow(), 0);

    ASSERT_EQ(QEL_WM_ToggleFullScreen(s), 1);
    Sync();
    EXPECT_EQ(Data()->state, kOs2Windowed);
    modes = Log().SetModes();
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], nullptr);
    SWP after{};
    WinQueryWindowPos(frame_, &after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.cx, before.cx);
}

TEST_F(Os2Update, UserResizePostsOneResizeAfterThePollOnlyWithoutScaling)
{
    for (const QEL_Os2Backend *backend : {&kModeSwitchingBackend, &kScalingBackend}) {
        SCOPED_TRACE(backend->scales ? "scaling" : "not scaling");
        StartVideo(backend);
        SetMode(320, 200, 32, QEL_SURFACE_RESIZABLE);
        // A size not posted before: the event code drops a repeat of the
        // last size it posted.
        static int round = 0;
        const int w = 400 + round++;
        ASSERT_EQ(os2emu_PmUserResize(frame_, w, 300), 1);
        Sync();
        // The pump looks at a noted resize once a second of the stand-in's
        // clock, on the event thread.
        os2emu_ClockAdvanceMs(1500);
        if (backend->scales) {
            // A pump of our own after that second: a scaling window never
            // posts a resize.
            QEL_CurrentVideo->PumpEvents(QEL_CurrentVideo);
            EXPECT_TRUE(OfType(Drain(), QEL_VIDEORESIZE).empty());
        } else {
            std::vector<QEL_Event> resizes;
            ASSERT_TRUE(Eventually([&] {
                for (const QEL_Event &e : OfType(Drain(), QEL_VIDEORESIZE))
                    resizes.push_back(e);
                return !resizes.empty();
            }));
            ASSERT_EQ(resizes.size(), 1u);
            EXPECT_EQ(resizes[0].resize.w, w);
            EXPECT_EQ(resizes[0].resize.h, 300);
            os2emu_ClockAdvanceMs(1500);
            QEL_CurrentVideo->PumpEvents(QEL_CurrentVideo);
            EXPECT_TRUE(OfType(Drain(), QEL_VIDEORESIZE).empty()) << "posted twice";
        }
        TearDown();
    }
}

TEST_F(Os2Update, IconCaptionAndMinimise)
{
    StartVideo(&kModeSwitchingBackend);
    SetMode(320, 200, 32, 0);
    QEL_Surface *icon = QEL_CreateRGBSurface(0, 16, 16, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    QEL_FillRect(icon, nullptr, 0x123456);
    QEL_WM_SetIcon(icon, nullptr);
    Sync();
    const HPOINTER shown = os2emu_PmFrameIcon(frame_);
    ASSERT_NE(shown, NULLHANDLE);
    os2emu_PmPointerInfo info{};
    ASSERT_EQ(os2emu_PmQueryPointer(shown, &info), 1);
    EXPECT_EQ(info.is_pointer, 0);
    EXPECT_EQ(info.cx, 16);
    EXPECT_EQ(info.cy, 32);
    EXPECT_EQ(info.bit_count, 32);
    QEL_FreeSurface(icon);

    QEL_WM_SetCaption("qel test", "icon title");
    char text[32];
    os2emu_PmWindowText(frame_, text, sizeof text);
    EXPECT_STREQ(text, "qel test");

    EXPECT_EQ(QEL_WM_IconifyWindow(), 1);
    Sync();
    os2emu_PmWindowState f{};
    os2emu_PmQueryWindow(frame_, &f);
    EXPECT_EQ(f.minimized, 1);
}

} // namespace
} // namespace qeltest

// What the window procedure makes of the window system's input: keys through
// the scan-code map, buttons, motion (absolute and captured), focus and
// activation, close and the hot keys.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/video_os2/driver_fixture.h"

namespace qeltest {
namespace {

class Os2Input : public Os2Driver {
protected:
    void SetUp() override
    {
        StartVideo(&kModeSwitchingBackend);
        SetMode(320, 200, 32, 0);
    }
    // The pointer at (x, y) of the client, y counted upward from its bottom.
    void MoveInClient(int x, int y)
    {
        const os2emu_PmWindowState c = Client();
        os2emu_PmMovePointer(c.x + x, c.y + y);
    }
};

TEST_F(Os2Input, KeysComeThroughTheScanCodeMap)
{
    struct Step {
        int scan, pressed;
    };
    const Step steps[] = {{30, 1}, {30, 0}, {1, 1}, {1, 0}, {90, 1}, {90, 0}};
    for (const Step &s : steps)
        ASSERT_EQ(os2emu_PmKey(s.scan, s.pressed), 1);
    const auto keys = SyncAndDrain();
    const auto downs = OfType(keys, QEL_KEYDOWN), ups = OfType(keys, QEL_KEYUP);
    ASSERT_EQ(downs.size(), 3u);
    ASSERT_EQ(ups.size(), 3u);
    const uint32_t expect[] = {97, 27, 271}; // a, escape, keypad enter
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(downs[i].key.info.code, expect[i]);
        EXPECT_EQ(downs[i].key.info.scancode, steps[2 * i].scan);
        EXPECT_EQ(ups[i].key.info.code, expect[i]);
    }
}

TEST_F(Os2Input, ShiftMakesShiftedKeysAndCharactersOnlyWithTranslation)
{
    struct Case {
        int unicode;
        int scan;
        uint32_t key;
        uint16_t ch;
    };
    const Case cases[] = {{1, 2, 33, '!'}, {0, 2, 49, 0}, {1, 13, 43, '+'}, {1, 30, 97, 'A'}};
    for (const Case &c : cases) {
        QEL_EnableUNICODE(c.unicode);
        os2emu_PmKey(42, 1);
        os2emu_PmKey(c.scan, 1);
        os2emu_PmKey(c.scan, 0);
        os2emu_PmKey(42, 0);
        const auto events = SyncAndDrain();
        const auto downs = OfType(events, QEL_KEYDOWN), ups = OfType(events, QEL_KEYUP);
        ASSERT_EQ(downs.size(), 2u);
        ASSERT_EQ(ups.size(), 2u);
        EXPECT_EQ(downs[0].key.info.code, 304u); // left shift
        EXPECT_EQ(downs[1].key.info.code, c.key) << c.scan << " unicode " << c.unicode;
        EXPECT_EQ(downs[1].key.info.unicode, c.ch) << c.scan << " unicode " << c.unicode;
        EXPECT_NE(downs[1].key.info.mod & QEL_MOD_LSHIFT, 0u);
        EXPECT_EQ(ups[0].key.info.unicode, 0); // releases carry no character
    }
    QEL_EnableUNICODE(0);
}

TEST_F(Os2Input, UnknownScanCodeIsNoKey)
{
    // Scan code 255 in the top byte of the first parameter, a key press.
    ASSERT_EQ(os2emu_PmRawChar(0xFF000004u, 0), 1);
    const auto downs = OfType(SyncAndDrain(), QEL_KEYDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].key.info.code, 0u);
    EXPECT_EQ(downs[0].key.info.scancode, 255);
}

TEST_F(Os2Input, SecondAndThirdButtonsAreRightAndMiddle)
{
    MoveInClient(10, 10);
    struct Case {
        int pm_button;
        uint8_t expect;
    };
    for (const Case c : {Case{1, QEL_BUTTON_LEFT}, Case{2, QEL_BUTTON_RIGHT}, Case{3, QEL_BUTTON_MIDDLE}}) {
        os2emu_PmButton(c.pm_button, 1);
        os2emu_PmButton(c.pm_button, 0);
        const auto events = SyncAndDrain();
        const auto down = OfType(events, QEL_MOUSEBUTTONDOWN), up = OfType(events, QEL_MOUSEBUTTONUP);
        ASSERT_EQ(down.size(), 1u);
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(down[0].button.button, c.expect);
        EXPECT_EQ(up[0].button.button, c.expect);
    }
}

TEST_F(Os2Input, MotionIsInSurfaceCoordinatesFromTheTop)
{
    MoveInClient(20, 200 - 1 - 30);
    const auto motion = OfType(SyncAndDrain(), QEL_MOUSEMOTION);
    ASSERT_FALSE(motion.empty());
    EXPECT_EQ(motion.back().motion.x, 20);
    // The window system's row 169 of 200 (from the bottom) is the surface's
    // row 31 by the driver's mapping (height - y).
    EXPECT_EQ(motion.back().motion.y, 31);
}

TEST_F(Os2Input, PointerIsHiddenOncePerCapture)
{
    ASSERT_EQ(QEL_WM_GrabInput(1), 1);
    Sync();
    const os2emu_PmWindowState c = Client();
    for (int i = 0; i < 20; ++i)
        os2emu_PmMovePointer(c.x + 10 + i, c.y + 10);
    SyncAndDrain();
    os2emu_PmPointerState p{};
    os2emu_PmQueryPointerState(&p);
    EXPECT_EQ(p.show_count, 0);
    EXPECT_EQ(p.capture, client_);
    ASSERT_EQ(QEL_WM_GrabInput(0), 0);
    Sync();
    os2emu_PmQueryPointerState(&p);
    EXPECT_EQ(p.show_count, 1);
    EXPECT_EQ(p.visible, 1);
    EXPECT_EQ(p.capture, NULLHANDLE);
}

TEST_F(Os2Input, GrabWithoutFocusWaitsForTheFirstClick)
{
    ASSERT_EQ(os2emu_PmLoseFocus(), 1);
    Sync();
    ASSERT_EQ(QEL_WM_GrabInput(1), 1);
    os2emu_PmPointerState p{};
    os2emu_PmQueryPointerState(&p);
    EXPECT_EQ(p.capture, NULLHANDLE);
    MoveInClient(5, 5);
    os2emu_PmButton(1, 1);
    Sync();
    os2emu_PmQueryPointerState(&p);
    EXPECT_EQ(p.capture, client_);
}

TEST_F(Os2Input, FocusLossAndMinimisingPostActiveEvents)
{
    ASSERT_EQ(os2emu_PmLoseFocus(), 1);
    auto active = OfType(SyncAndDrain(), QEL_ACTIVEEVENT);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].active.gain, 0);
    EXPECT_EQ(active[0].active.state, QEL_APPINPUTFOCUS);

    ASSERT_EQ(os2emu_PmActivate(frame_), 1);
    SyncAndDrain();
    ASSERT_EQ(os2emu_PmMinimize(frame_), 1);
    active = OfType(SyncAndDrain(), QEL_ACTIVEEVENT);
    bool lost_active = false;
    for (const QEL_Event &e : active)
        lost_active = lost_active || (e.active.gain == 0 && (e.active.state & QEL_APPACTIVE));
    EXPECT_TRUE(lost_active);
}

TEST_F(Os2Input, CloseAndAltEndPostQuit)
{
    ASSERT_EQ(os2emu_PmClose(frame_), 1);
    EXPECT_EQ(OfType(SyncAndDrain(), QEL_QUIT).size(), 1u);
    EXPECT_EQ(os2emu_PmFrameCount(), 1); // the window stays open

    os2emu_PmKey(56, 1);  // left alt
    os2emu_PmKey(101, 1); // end
    os2emu_PmKey(101, 0);
    os2emu_PmKey(56, 0);
    const auto events = SyncAndDrain();
    EXPECT_EQ(OfType(events, QEL_QUIT).size(), 1u);
    for (const QEL_Event &e : OfType(events, QEL_KEYDOWN))
        EXPECT_NE(e.key.info.code, 279u) << "End reached the application";
}

TEST_F(Os2Input, AltHomeTogglesFullScreenWithoutAKeyEvent)
{
    os2emu_PmKey(56, 1);
    os2emu_PmKey(96, 1); // home
    os2emu_PmKey(96, 0);
    os2emu_PmKey(56, 0);
    const auto events = SyncAndDrain();
    for (const QEL_Event &e : OfType(events, QEL_KEYDOWN))
        EXPECT_NE(e.key.info.code, 278u);
    EXPECT_EQ(Data()->state, kOs2FullScreen);
    const auto modes = Log().SetModes();
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], Data()->mode);
}

// The caption is set with a send to the window thread; motion injected
// meanwhile makes that thread take the driver mutex in its procedure.  If the
// caption were set with the mutex held, the two would wait for each other.
TEST_F(Os2Input, CaptionsWhileThePointerMovesDoNotDeadlock)
{
    std::atomic<bool> stop{false};
    const os2emu_PmWindowState c = Client();
    std::thread mover([&] {
        for (int i = 0; !stop; ++i)
            os2emu_PmMovePointer(c.x + 5 + i % 100, c.y + 5 + i % 50);
    });
    std::atomic<int> done{0};
    std::thread setter([&] {
        for (int i = 0; i < 300; ++i)
            QEL_WM_SetCaption(i % 2 ? "odd" : "even", nullptr);
        done = 1;
    });
    const bool finished = Eventually([&] { return done.load() == 1; });
    stop = true;
    mover.join();
    if (!finished) {
        // Nothing can stop the threads that wait for each other, and video
        // cannot be shut down past them: end the program with the failure.
        ADD_FAILURE() << "setting captions deadlocked with the window thread";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    setter.join();
    char text[16];
    os2emu_PmWindowText(frame_, text, sizeof text);
    EXPECT_STREQ(text, "odd");
}

// A captured pointer left of and below the window has negative window
// coordinates; through a scaled layout they must stay negative.
TEST_F(Os2Driver, CapturedPointerOutsideAScaledWindowMovesNegatively)
{
    StartVideo(&kScalingBackend);
    SetMode(160, 100, 32, 0);
    ASSERT_EQ(os2emu_PmUserResize(frame_, 320, 200), 1);
    Sync();
    ASSERT_EQ(QEL_WM_GrabInput(1), 1);
    Sync();
    Drain();
    // The grab captured and centred the pointer; later moves come back as
    // motion relative to the centre, however far outside the window.
    os2emu_PmWindowState c{};
    ASSERT_EQ(os2emu_PmQueryWindow(client_, &c), 1);
    ASSERT_GE(c.x, 20);
    ASSERT_GE(c.y, 30);
    os2emu_PmMovePointer(c.x - 20, c.y - 30);
    const auto motion = OfType(SyncAndDrain(), QEL_MOUSEMOTION);
    ASSERT_EQ(motion.size(), 1u);
    // Window (-20, -30) is surface (-10, (200 + 30) / 2), the centre (80, 50).
    EXPECT_EQ(motion[0].motion.xrel, -10 - 80);
    EXPECT_EQ(motion[0].motion.yrel, 115 - 50);
    // The centring move that followed made no event.
    EXPECT_TRUE(OfType(SyncAndDrain(), QEL_MOUSEMOTION).empty());
}

} // namespace
} // namespace qeltest

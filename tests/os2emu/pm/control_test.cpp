// The test control: keys through the US table, pointer buttons, the user's
// actions carried out on the window's own thread, covers that the window
// hears of and that clip what it draws, and the wait for a window thread.
#include <atomic>

#include "desktop/desktop.h"
#include "pm_fixture.h"
#include "support/eventually.h"

namespace {

using namespace pmtest;
using Control = PmTest;
namespace dt = os2emu::desktop;

// Matching entries are copied out in the order they were logged, so the result stays valid after
// the log, often a temporary from Take(), is gone.
std::vector<Logged> Only(const std::vector<Logged> &log, ULONG msg)
{
    std::vector<Logged> out;
    for (const Logged &e : log)
        if (e.msg == msg)
            out.push_back(e);
    return out;
}

// The result follows the order of the log, not that of wanted, which is what lets a test compare
// it with an expected order while other messages fall away. List an id once in wanted: the inner
// loop has no break, so a repeated id would count one entry twice.
std::vector<ULONG> Sequence(const std::vector<Logged> &log, std::initializer_list<ULONG> wanted)
{
    std::vector<ULONG> out;
    for (const Logged &e : log)
        for (ULONG w : wanted)
            if (e.msg == w)
                out.push_back(e.msg);
    return out;
}

TEST_F(Control, KeysGiveTheCharParametersOfAUsKeyboard)
{
    FrameSpec spec;
    // The frame has to be visible from the start, as nothing later in the test shows or activates
    // it and the keys go to the window with the focus. The constructor returns only once the frame
    // exists, so the focus can be checked at once.
    spec.frame_style = WS_VISIBLE;
    WindowThread wt(spec);
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), wt.client);
    struct Step {
        int scan;
        int pressed;
        ULONG flags; // beyond KC_SCANCODE
        USHORT ch;
        USHORT vk;
    };
    // The steps share one keyboard and can't be reordered or dropped singly. Caps lock goes on at
    // index 8 and stays on, so scan 30 gives 'A' plain and 'a' with shift. Scan 2 is pressed twice
    // with no release between, which is what sets KC_PREVDOWN on the second press. Num lock at
    // index 20 is why scan 71 before it is VK_HOME and scan 72 after it is '8'.
    const Step steps[] = {
        {2, 1, KC_CHAR, '1', 0},
        {2, 0, KC_CHAR | KC_KEYUP, '1', 0},
        {42, 1, KC_VIRTUALKEY | KC_SHIFT, 0, VK_SHIFT},
        {2, 1, KC_CHAR | KC_SHIFT, '!', 0},
        {2, 1, KC_CHAR | KC_SHIFT | KC_PREVDOWN, '!', 0},
        {13, 1, KC_CHAR | KC_SHIFT, '+', 0},
        {42, 0, KC_VIRTUALKEY | KC_KEYUP, 0, VK_SHIFT},
        {2, 0, KC_CHAR | KC_KEYUP, '!', 0}, // a release says what its press said
        {58, 1, KC_VIRTUALKEY, 0, VK_CAPSLOCK},
        {58, 0, KC_VIRTUALKEY | KC_KEYUP, 0, VK_CAPSLOCK},
        {30, 1, KC_CHAR, 'A', 0},
        {54, 1, KC_VIRTUALKEY | KC_SHIFT, 0, VK_SHIFT},
        {30, 0, KC_CHAR | KC_SHIFT | KC_KEYUP, 'A', 0},
        {30, 1, KC_CHAR | KC_SHIFT, 'a', 0},
        {54, 0, KC_VIRTUALKEY | KC_KEYUP, 0, VK_SHIFT},
        {56, 1, KC_VIRTUALKEY | KC_ALT, 0, VK_ALT},
        {96, 1, KC_VIRTUALKEY | KC_ALT, 0, VK_HOME},
        {16, 1, KC_ALT, 'Q', 0}, // caps lock is on; a character, but not a typed one
        {56, 0, KC_VIRTUALKEY | KC_KEYUP, 0, VK_ALT},
        {71, 1, KC_VIRTUALKEY, 0, VK_HOME},
        {69, 1, KC_VIRTUALKEY, 0, VK_NUMLOCK},
        {72, 1, KC_CHAR, '8', 0},
        {28, 1, KC_CHAR | KC_VIRTUALKEY, 13, VK_NEWLINE},
        {90, 1, KC_CHAR | KC_VIRTUALKEY, 13, VK_ENTER},
    };
    for (const Step &s : steps)
        ASSERT_EQ(os2emu_PmKey(s.scan, s.pressed), 1) << s.scan;
    // A refused key must leave no WM_CHAR behind either; the count below has no room for one.
    EXPECT_EQ(os2emu_PmKey(255, 1), 0) << "not on the keyboard";
    // Both words bypass the key table and must arrive bit for bit, including a high half that no
    // key above would produce.
    ASSERT_EQ(os2emu_PmRawChar(0x12340005u, 0xABCD0041u), 1);
    // The keys are handled on the window's thread, so the log is complete only after the sync.
    ASSERT_EQ(os2emu_PmSync(wt.client, kTimeoutMs), 1);

    const auto chars = Only(TheLog().Take(), WM_CHAR);
    // One message for each step, plus the raw one at the end.
    ASSERT_EQ(chars.size(), std::size(steps) + 1);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &s = steps[i];
        const Logged &e = chars[i];
        // The first parameter packs flags in the low 16 bits, the repeat count in the next 8 and
        // the scan code in the top 8. Step 0 has KC_CHAR (1) and KC_SCANCODE (4) with scan 2, so
        // it arrives as 0x02010005.
        EXPECT_EQ(e.mp1 & 0xFFFF, s.flags | KC_SCANCODE) << "step " << i;
        EXPECT_EQ((e.mp1 >> 16) & 0xFF, 1u) << "repeat count, step " << i;
        EXPECT_EQ(e.mp1 >> 24, static_cast<ULONG>(s.scan)) << "step " << i;
        // The second parameter has the character in its low half and the virtual key in its high
        // half: 0x00000031 for the '1' of step 0.
        EXPECT_EQ(e.mp2 & 0xFFFF, s.ch) << "step " << i;
        EXPECT_EQ(e.mp2 >> 16, s.vk) << "step " << i;
        EXPECT_EQ(e.thread, wt.id);
    }
    EXPECT_EQ(chars.back().mp1, 0x12340005u);
    EXPECT_EQ(chars.back().mp2, 0xABCD0041u);
}

TEST_F(Control, UserActionsHappenOnTheWindowThread)
{
    WindowThread wt;
    // The frame adds 4 pixels of border at the left and right, so a width of 208 leaves a client
    // of 200.
    WinSetWindowPos(wt.frame, HWND_TOP, 10, 10, 208, 128, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    ASSERT_EQ(os2emu_PmActivate(wt.frame), 1);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), wt.client);
    // Sizing and activating have logged messages of their own; without this the single WM_SIZE
    // expected below would not be single.
    TheLog().Clear();

    // The size asked for is the client's, not the frame's. WM_SIZE then carries 200 << 16 | 320,
    // or 0x00C80140, and the frame itself becomes 320 + 2 * 4 = 328 wide.
    ASSERT_EQ(os2emu_PmUserResize(wt.frame, 320, 200), 1);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    auto sizes = Only(TheLog().Take(), WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].mp2, static_cast<ULONG>(200 << 16 | 320));
    EXPECT_EQ(sizes[0].thread, wt.id);
    os2emu_PmWindowState st;
    ASSERT_EQ(os2emu_PmQueryWindow(wt.frame, &st), 1);
    EXPECT_EQ(st.x, 10) << "the bottom-left corner stays";
    EXPECT_EQ(st.cx, 328);

    ASSERT_EQ(os2emu_PmLoseFocus(), 1);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    auto log = TheLog().Take();
    // Losing the focus alone sends no WM_ACTIVATE, and the zero second parameter says the client
    // is losing the focus, not gaining it.
    EXPECT_EQ(Sequence(log, {WM_ACTIVATE, WM_SETFOCUS}), std::vector<ULONG>{WM_SETFOCUS});
    EXPECT_EQ(Only(log, WM_SETFOCUS).at(0).mp2, 0u);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), wt.frame) << "still active";

    ASSERT_EQ(os2emu_PmActivate(wt.frame), 1);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), wt.client) << "already active, the focus comes back";
    // Getting the focus back logged a WM_SETFOCUS that must not mix with those of the
    // deactivation.
    TheLog().Clear();
    ASSERT_EQ(os2emu_PmDeactivate(), 1);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    log = TheLog().Take();
    // Here both messages come, and in this order: the activation is withdrawn before the focus.
    EXPECT_EQ(Sequence(log, {WM_ACTIVATE, WM_SETFOCUS}), (std::vector<ULONG>{WM_ACTIVATE, WM_SETFOCUS}));
    for (const Logged &e : log)
        EXPECT_EQ(e.thread, wt.id);
    EXPECT_EQ(os2emu_PmDeactivate(), 0) << "nothing active any more";

    ASSERT_EQ(os2emu_PmMinimize(wt.frame), 1);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    // The frame is what gets minimized, but the query is on the client, which has to report the
    // state of its frame.
    ASSERT_EQ(os2emu_PmQueryWindow(wt.client, &st), 1);
    EXPECT_EQ(st.minimized, 1);
    ASSERT_EQ(os2emu_PmRestore(wt.frame), 1);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    ASSERT_EQ(os2emu_PmQueryWindow(wt.client, &st), 1);
    EXPECT_EQ(st.minimized, 0);
    // The window was deactivated before it was minimized, so the restore itself must have made it
    // active and given it the focus.
    EXPECT_EQ(st.active, 1);
    EXPECT_EQ(st.focus, 1);

    EXPECT_EQ(os2emu_PmUserResize(wt.client, 1, 1), 0) << "a client is no frame";
    // A close reaches the client, whose default procedure ends the loop.
    ASSERT_EQ(os2emu_PmClose(wt.frame), 1);
    // A close ends the window and its loop, so there may be no window left to sync with; the frame
    // count is watched instead. The log is read only after that.
    EXPECT_TRUE(qeltest::Eventually([] { return os2emu_PmFrameCount() == 0; }));
    EXPECT_EQ(Only(TheLog().Take(), WM_CLOSE).size(), 1u);
}

TEST_F(Control, AClickActivatesTheWindowUnderThePointer)
{
    WindowThread a, b;
    // Window a spans x 0 to 208 and b spans 400 to 608, so they don't overlap and the pointer at
    // (50, 60) is over a alone. Only b gets SWP_ACTIVATE, so the click has an activation to
    // change.
    WinSetWindowPos(a.frame, HWND_TOP, 0, 0, 208, 128, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    WinSetWindowPos(b.frame, HWND_TOP, 400, 0, 208, 128, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    // Two threads have work outstanding, so the sync names no single window.
    ASSERT_EQ(os2emu_PmSync(0, kTimeoutMs), 1);
    ASSERT_EQ(WinQueryActiveWindow(HWND_DESKTOP), b.frame);
    TheLog().Clear();
    os2emu_PmMovePointer(50, 60);
    ASSERT_EQ(os2emu_PmButton(1, 1), 1);
    ASSERT_EQ(os2emu_PmButton(1, 0), 1);
    // A refused button number must not disturb the press and release already queued.
    EXPECT_EQ(os2emu_PmButton(4, 1), 0);
    ASSERT_EQ(os2emu_PmSync(0, kTimeoutMs), 1);
    const auto log = TheLog().Take();
    auto downs = Only(log, WM_BUTTON1DOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, a.client);
    // The client starts 4 pixels in from the frame's left and bottom edges and the frame is at (0,
    // 0), so (50, 60) becomes (46, 56). The message packs x low and y high: 0x0038002E.
    EXPECT_EQ(downs[0].mp1, static_cast<ULONG>(56 << 16 | 46)) << "in client coordinates";
    EXPECT_EQ(Only(log, WM_BUTTON1UP).size(), 1u);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a.frame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), a.client);
}

// PM counts y upwards from the bottom, so PmRow needs the height to find the row in the pixel
// store. Unpacking gives a plain 0xRRGGBB value to compare, whatever the encoding of the desktop.
uint32_t PixelAt(int x, int pm_y)
{
    dt::Pixels px;
    return dt::Unpack(px.geometry().encoding, px.Get(x, dt::PmRow(pm_y, px.geometry().height)));
}

TEST_F(Control, CoversAreToldToTheWindowAndClipItsDrawing)
{
    WindowThread wt;
    // Visible region messages go only to windows that ask for them; without this call neither
    // WM_VRNDISABLED nor WM_VRNENABLED would be logged.
    WinSetVisibleRegionNotify(wt.client, TRUE);
    // Client at desktop (104, 104), 200 x 100.
    WinSetWindowPos(wt.frame, HWND_TOP, 100, 100, 208, 128, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_EQ(PixelAt(100, 100), 0xCCCCCCu) << "the frame painted its border";
    EXPECT_EQ(PixelAt(150, 150), 0u);
    TheLog().Clear();

    // The cover ends at 154 both ways and the client starts at 104, so it hides the client's lower
    // left 50 x 50 pixels. That puts (140, 140) under it, (160, 140) to its right and (140, 160)
    // above it.
    const int cover = os2emu_PmCover(0, 0, 154, 154);
    ASSERT_GT(cover, 0);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    auto log = TheLog().Take();
    EXPECT_EQ(Sequence(log, {WM_VRNDISABLED, WM_VRNENABLED}), (std::vector<ULONG>{WM_VRNDISABLED, WM_VRNENABLED}));
    for (const Logged &e : log)
        EXPECT_EQ(e.thread, wt.id);

    HPS hps = WinGetPS(wt.client);
    // In client coordinates, with the right and top edges exclusive. On the desktop the last pixel
    // filled is (104 + 200 - 1, 104 + 100 - 1), which is (303, 203); x 304 already belongs to the
    // frame's border.
    RECTL all{0, 0, 200, 100};
    ASSERT_TRUE(WinFillRect(hps, &all, CLR_WHITE));
    EXPECT_EQ(PixelAt(140, 140), 0u) << "under the cover";
    EXPECT_EQ(PixelAt(160, 140), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(140, 160), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(303, 203), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(304, 203), 0xCCCCCCu) << "not past the client";

    // Locked updates draw nothing.
    ASSERT_TRUE(WinLockWindowUpdate(HWND_DESKTOP, HWND_DESKTOP));
    // The fill still reports success while locked, so only the pixel, white from the fill before,
    // shows that nothing was drawn.
    ASSERT_TRUE(WinFillRect(hps, &all, CLR_RED));
    EXPECT_EQ(PixelAt(160, 140), 0xFFFFFFu);
    ASSERT_TRUE(WinLockWindowUpdate(HWND_DESKTOP, 0));
    // The unlock counts as a call too, hence 2.
    EXPECT_EQ(os2emu_PmLockCalls(), 2);
    EXPECT_EQ(os2emu_PmLockedWindow(), 0u);
    WinReleasePS(hps);

    // Uncovered, the window is told and repaints what came back.
    ASSERT_EQ(os2emu_PmUncover(cover), 1);
    EXPECT_EQ(os2emu_PmUncover(999), 0);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    log = TheLog().Take();
    // The paint comes last: the window first hears that its visible region has settled, then
    // redraws the part that came back.
    EXPECT_EQ(Sequence(log, {WM_VRNDISABLED, WM_VRNENABLED, WM_PAINT}),
              (std::vector<ULONG>{WM_VRNDISABLED, WM_VRNENABLED, WM_PAINT}));
}

TEST_F(Control, SyncWaitsForTheWindowThreadAndGivesUpWhenItIsStuck)
{
    HEV gate;
    ASSERT_EQ(DosCreateEventSem(nullptr, &gate, 0, FALSE), NO_ERROR);
    std::atomic<bool> blocked{false};
    {
        // LoggingProc copies the hook under this mutex and runs the copy after letting go of it. A
        // hook that blocks therefore doesn't lock the test out of the log.
        std::lock_guard g(TheLog().m);
        TheLog().hook = [&](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &) {
            if (msg != WM_USER)
                return false;
            blocked = true;
            DosWaitEventSem(gate, SEM_INDEFINITE_WAIT);
            return true;
        };
    }
    // Declared after the gate and the flag because the hook refers to them: locals are destroyed
    // in reverse order, so the window thread is joined before either goes.
    WindowThread wt;
    EXPECT_EQ(os2emu_PmSync(wt.client, kTimeoutMs), 1);
    WinPostMsg(wt.client, WM_USER, nullptr, nullptr);
    // The short sync must not start until the thread is inside the hook, or it could succeed by
    // being served first.
    ASSERT_TRUE(qeltest::Eventually([&] { return blocked.load(); }));
    EXPECT_EQ(os2emu_PmSync(wt.client, 100), 0);
    EXPECT_EQ(os2emu_PmSync(0x5555, 100), 0) << "no such window";
    DosPostEventSem(gate);
    // This also shows that the hook has left its wait, so the semaphore can be closed.
    EXPECT_EQ(os2emu_PmSync(wt.client, kTimeoutMs), 1);
    DosCloseEventSem(gate);
}

TEST_F(Control, ResetLeavesTheDefaultMachine)
{
    WindowThread wt;
    // Each call from here to the reset moves one piece of state away from the default that is
    // checked afterwards.
    WinSetCapture(HWND_DESKTOP, wt.client);
    WinShowPointer(HWND_DESKTOP, FALSE);
    os2emu_PmMovePointer(3, 3);
    os2emu_PmSetPointerSize(40);
    os2emu_PmReset();
    EXPECT_EQ(os2emu_PmFrameCount(), 0);
    os2emu_PmPointerState p;
    os2emu_PmQueryPointerState(&p);
    EXPECT_EQ(p.capture, 0u);
    EXPECT_EQ(p.show_count, 1);
    EXPECT_EQ(p.x, 512);
    EXPECT_EQ(p.y, 384);
    EXPECT_EQ(p.pointer, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXPOINTER), 32);
    // The reset took the window but not the C++ thread, which still has to be joined before the
    // object goes.
    wt.Stop(); // its loop already ended with its queue
}

} // namespace

// Frame and client windows: what reaches the client while it is being made,
// its words, the frame's decorations and positions, and the order in which
// size, visibility, activation and focus changes are told.
#include <algorithm>

#include "pm_fixture.h"

namespace {

using namespace pmtest;
using Windows = PmTest;

// Picks out one window's messages in the order they were logged. Parameters are dropped, so tests
// that need them go through the log itself.
std::vector<ULONG> Of(const std::vector<Logged> &log, HWND hwnd)
{
    std::vector<ULONG> out;
    for (const Logged &e : log)
        if (e.hwnd == hwnd)
            out.push_back(e.msg);
    return out;
}

TEST_F(Windows, TheClientHearsOfItsCreationBeforeItsWordsCanBeSet)
{
    OwnWindow w(WS_VISIBLE, FCF_TITLEBAR | FCF_SIZEBORDER | FCF_SHELLPOSITION);
    ASSERT_NE(w.frame, 0u);
    auto log = TheLog().Take();
    // The four messages must come in this order and once each. The filter below removes other
    // kinds of message but keeps repeats of these, so a second WM_SIZE would fail the comparison.
    const std::vector<ULONG> expected = {WM_CREATE, WM_SIZE, WM_ACTIVATE, WM_SETFOCUS};
    std::vector<ULONG> seen = Of(log, w.client);
    seen.erase(std::remove_if(seen.begin(), seen.end(),
                              [&](ULONG m) { return std::find(expected.begin(), expected.end(), m) == expected.end(); }),
               seen.end());
    EXPECT_EQ(seen, expected);
    // WinCreateStdWindow has not yet returned while these messages arrive, so the creator cannot
    // have stored anything in the window's words. A client procedure therefore has to cope with a
    // null pointer there.
    for (const Logged &e : log)
        EXPECT_EQ(e.word0, nullptr) << "message " << e.msg;
    for (const Logged &e : log) {
        if (e.msg == WM_SIZE) {
            EXPECT_EQ(e.mp1, 0u) << "from nothing";
            // The new size is packed with the height in the high half: 480 - 8 - 20 = 452 and 640
            // - 8 = 632.
            EXPECT_EQ(e.mp2, static_cast<ULONG>((480 - 2 * 4 - 20) << 16 | (640 - 2 * 4)))
                << "to the shell's 640 x 480 frame less its decorations";
        }
        if (e.msg == WM_ACTIVATE) {
            EXPECT_EQ(e.mp1, 1u);
        }
        if (e.msg == WM_SETFOCUS) {
            EXPECT_EQ(e.mp2, 1u);
        }
    }
    int x = 0;
    EXPECT_TRUE(WinSetWindowPtr(w.client, 0, &x));
    EXPECT_EQ(WinQueryWindowPtr(w.client, 0), &x);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), w.client);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), w.frame);
}

TEST_F(Windows, ACreateThatFailsLeavesNoWindow)
{
    {
        // The hook is shared with whichever thread runs a window procedure, so it is set under the
        // log's lock.
        std::lock_guard g(TheLog().m);
        // Answering WM_CREATE with a nonzero result refuses the creation. Other messages get false
        // and so are not taken over by the hook.
        TheLog().hook = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT &r) {
            r = MRFROMLONG(msg == WM_CREATE);
            return msg == WM_CREATE;
        };
    }
    OwnWindow w;
    EXPECT_EQ(w.frame, 0u);
    EXPECT_EQ(os2emu_PmFrameCount(), 0);
    ULONG flags = 0;
    // Left without a value on purpose: the failing call itself has to store 0 in it.
    HWND client;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "NOSUCHCLASS", "", 0, 0, 1, &client), 0u);
    EXPECT_EQ(client, 0u);
}

TEST_F(Windows, WindowWordsKeepTheirThirtyTwoBitLayout)
{
    OwnWindow w;
    int a = 0, b = 0;
    // A pointer and a ULONG side by side in 8 bytes, as 32-bit programs lay
    // them out, and the full 64-bit pointer comes back.
    ASSERT_TRUE(WinSetWindowPtr(w.client, 0, &a));
    // Offset 4 directly follows the pointer's four bytes, so this write must not disturb it.
    ASSERT_TRUE(WinSetWindowULong(w.client, 4, 0xCAFE));
    EXPECT_EQ(WinQueryWindowPtr(w.client, 0), &a);
    EXPECT_EQ(WinQueryWindowULong(w.client, 4), 0xCAFEu);
    // Read as a number, the pointer's slot gives its low 32 bits, as the words have no room for
    // the rest.
    EXPECT_EQ(WinQueryWindowULong(w.client, 0), static_cast<ULONG>(reinterpret_cast<uintptr_t>(&a)));
    // Writing over a pointer's bytes replaces it.
    ASSERT_TRUE(WinSetWindowPtr(w.client, 4, &b));
    // Offset 2 covers bytes 2 to 5, the upper half of the first slot and the lower half of the
    // second. Both stored pointers are spoiled by it, and reading them now gives just the 32 bits
    // in the words, widened with zeros.
    ASSERT_TRUE(WinSetWindowULong(w.client, 2, 9));
    EXPECT_EQ(WinQueryWindowPtr(w.client, 4), reinterpret_cast<PVOID>(static_cast<uintptr_t>(WinQueryWindowULong(w.client, 4))));
    EXPECT_EQ(WinQueryWindowPtr(w.client, 0), reinterpret_cast<PVOID>(static_cast<uintptr_t>(WinQueryWindowULong(w.client, 0))));

    // A value takes 4 of the 8 bytes, so offsets 0 to 4 are valid and need not be aligned. At 5
    // the value would run one byte past the end, and the large offset must be refused without
    // wrapping round.
    for (LONG bad : {-4, -1, 5, 8, 1 << 30}) {
        EXPECT_FALSE(WinSetWindowULong(w.client, bad, 1)) << bad;
        EXPECT_FALSE(WinSetWindowPtr(w.client, bad, &a)) << bad;
        EXPECT_EQ(WinQueryWindowULong(w.client, bad), 0u) << bad;
    }
    EXPECT_FALSE(WinSetWindowULong(w.frame, 0, 1)) << "the frame has no words";
}

TEST_F(Windows, FrameDecorationsAndPositions)
{
    // Two border styles are asked for together, yet the border counts once, 4 on each side.
    OwnWindow w(0, FCF_TITLEBAR | FCF_SIZEBORDER | FCF_DLGBORDER);
    RECTL r{100, 50, 420, 290};
    // FALSE goes from client to frame: 100 - 4 = 96, 50 - 4 = 46, 420 + 4 = 424, and 290 + 4 + 20
    // = 314 at the top. TRUE, below, goes back.
    ASSERT_TRUE(WinCalcFrameRect(w.frame, &r, FALSE));
    EXPECT_EQ(r.xLeft, 96);
    EXPECT_EQ(r.yBottom, 46);
    EXPECT_EQ(r.xRight, 424);
    EXPECT_EQ(r.yTop, 314) << "border 4 and title 20";
    ASSERT_TRUE(WinCalcFrameRect(w.frame, &r, TRUE));
    EXPECT_EQ(r.xLeft, 100);
    EXPECT_EQ(r.yTop, 290);

    TheLog().Clear();
    // This is the frame rectangle calculated above: 424 - 96 = 328 wide and 314 - 46 = 268 high.
    // Less the decorations, the client gets 320 x 240.
    ASSERT_TRUE(WinSetWindowPos(w.frame, 0, 96, 46, 328, 268, SWP_MOVE | SWP_SIZE));
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(w.client, &swp));
    EXPECT_EQ(swp.x, 4);
    EXPECT_EQ(swp.y, 4);
    EXPECT_EQ(swp.cx, 320);
    EXPECT_EQ(swp.cy, 240);
    // The client reports itself as shown although its frame is hidden, so this flag does not tell
    // whether it can be seen.
    EXPECT_EQ(swp.fl & (SWP_SHOW | SWP_HIDE | SWP_MINIMIZE), SWP_SHOW);
    ASSERT_TRUE(WinQueryWindowPos(w.frame, &swp));
    EXPECT_EQ(swp.fl & (SWP_SHOW | SWP_HIDE), SWP_HIDE) << "not shown yet";
    auto log = TheLog().Take();
    ASSERT_EQ(Of(log, w.client), std::vector<ULONG>{WM_SIZE});
    EXPECT_EQ(log.back().mp2, static_cast<ULONG>(240 << 16 | 320));

    POINTL p[2] = {{0, 0}, {10, 20}};
    // The client's origin on the desktop is 96 + 4 = 100 and 46 + 4 = 50, and both points shift by
    // that much.
    ASSERT_TRUE(WinMapWindowPoints(w.client, HWND_DESKTOP, p, 2));
    EXPECT_EQ(p[0].x, 100);
    EXPECT_EQ(p[0].y, 50);
    EXPECT_EQ(p[1].x, 110);
    EXPECT_EQ(p[1].y, 70);
    // Only the first point is mapped back, and into the frame this time: 100 - 96 = 4, the width
    // of the border.
    ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, w.frame, p, 1));
    EXPECT_EQ(p[0].x, 4);
    RECTL rect;
    ASSERT_TRUE(WinQueryWindowRect(w.client, &rect));
    EXPECT_EQ(rect.xRight, 320);
    EXPECT_EQ(rect.yTop, 240);
}

TEST_F(Windows, PositionChangesAreToldInOrder)
{
    OwnWindow w;
    // The visible region messages expected below depend on this request.
    ASSERT_TRUE(WinSetVisibleRegionNotify(w.client, TRUE));
    TheLog().Clear();
    // The driver's first placement of its window.
    ASSERT_TRUE(WinSetWindowPos(w.frame, HWND_TOP, 0, 0, 200, 150, SWP_SIZE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE));
    const std::vector<ULONG> shown = {WM_SIZE, WM_VRNENABLED, WM_ACTIVATE, WM_SETFOCUS};
    EXPECT_EQ(Of(TheLog().Take(), w.client), shown) << "showing sends the first WM_VRNENABLED";

    // Only SWP_MOVE is given, so the zero width and height are ignored. The client is told to stop
    // drawing before the move and to start again after it.
    ASSERT_TRUE(WinSetWindowPos(w.frame, 0, 30, 40, 0, 0, SWP_MOVE));
    EXPECT_EQ(Of(TheLog().Take(), w.client), (std::vector<ULONG>{WM_VRNDISABLED, WM_VRNENABLED}));
    ASSERT_TRUE(WinSetWindowPos(w.frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER)) << "already on top";
    EXPECT_TRUE(Of(TheLog().Take(), w.client).empty());

    // Minimising turns drawing off and takes away activation and focus. No WM_VRNENABLED follows
    // until the window is restored.
    ASSERT_TRUE(WinSetWindowPos(w.frame, 0, 0, 0, 0, 0, SWP_MINIMIZE));
    EXPECT_EQ(Of(TheLog().Take(), w.client), (std::vector<ULONG>{WM_VRNDISABLED, WM_ACTIVATE, WM_SETFOCUS}));
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(w.client, &swp));
    EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
    // 200 less two borders of 4.
    EXPECT_EQ(swp.cx, 192) << "a minimised frame keeps its client's size";
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), 0u);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u);

    ASSERT_TRUE(WinSetWindowPos(w.frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE | SWP_ZORDER));
    // Drawing was already off, so restoring sends no second WM_VRNDISABLED, and with the size
    // unchanged there is no WM_SIZE either.
    EXPECT_EQ(Of(TheLog().Take(), w.client), (std::vector<ULONG>{WM_VRNENABLED, WM_ACTIVATE, WM_SETFOCUS}));
    ASSERT_TRUE(WinShowWindow(w.frame, FALSE));
    EXPECT_EQ(Of(TheLog().Take(), w.client), (std::vector<ULONG>{WM_VRNDISABLED, WM_ACTIVATE, WM_SETFOCUS}));
}

TEST_F(Windows, ActivationMovesBetweenFramesAndFocusFollows)
{
    OwnWindow a, b;
    for (HWND f : {a.frame, b.frame})
        WinSetWindowPos(f, HWND_TOP, 0, 0, 100, 100, SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    WinSetWindowPos(a.frame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE);
    TheLog().Clear();
    // Only the focus is asked for. The activation of b's frame follows from it, and a's frame
    // loses its own.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, b.client));
    auto log = TheLog().Take();
    EXPECT_EQ(Of(log, a.client), (std::vector<ULONG>{WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(Of(log, b.client), (std::vector<ULONG>{WM_ACTIVATE, WM_SETFOCUS}));
    for (const Logged &e : log) {
        if (e.msg == WM_ACTIVATE) {
            // The gaining window is told 1 and the losing one 0.
            EXPECT_EQ(e.mp1, e.hwnd == b.client ? 1u : 0u);
        }
        if (e.msg == WM_SETFOCUS) {
            EXPECT_EQ(e.mp2, e.hwnd == b.client ? 1u : 0u);
            EXPECT_EQ(e.mp1, e.hwnd == b.client ? a.client : b.client) << "the other window";
        }
    }
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), b.frame);

    // A click on a's client activates a and focuses the client, through the
    // default procedure.
    WinSendMsg(a.client, WM_BUTTON1DOWN, MPFROM2SHORT(5, 5), nullptr);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a.frame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), a.client);
    // Index 0 is the topmost frame.
    EXPECT_EQ(os2emu_PmFrameAt(0), a.frame) << "and raises it";
}

TEST_F(Windows, TextIconCloseAndDestroy)
{
    OwnWindow w;
    ASSERT_TRUE(WinSetWindowText(w.frame, "new title"));
    char text[8];
    // The return value is the full length, 9, even though the buffer holds only seven characters
    // and the terminating zero. A caller can tell from it that the text was cut.
    EXPECT_EQ(os2emu_PmWindowText(w.frame, text, sizeof text), 9);
    EXPECT_STREQ(text, "new tit");
    EXPECT_TRUE(WinSetWindowText(w.frame, nullptr));
    EXPECT_EQ(os2emu_PmWindowText(w.frame, text, sizeof text), 0);

    HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(w.frame, WM_SETICON, MPFROMLONG(arrow), nullptr)));
    EXPECT_EQ(os2emu_PmFrameIcon(w.frame), arrow);
    EXPECT_EQ(static_cast<HPOINTER>(reinterpret_cast<uintptr_t>(WinSendMsg(w.frame, WM_QUERYICON, nullptr, nullptr))),
              arrow);

    // Closing reaches the client; its default posts WM_QUIT.
    WinSendMsg(w.frame, WM_CLOSE, nullptr, nullptr);
    QMSG m;
    // WM_QUIT makes WinGetMsg return false, but the message is still filled in.
    EXPECT_FALSE(WinGetMsg(w.hab, &m, 0, 0, 0));
    EXPECT_EQ(m.msg, WM_QUIT);

    std::thread other([&] { EXPECT_FALSE(WinDestroyWindow(w.frame)) << "only the window's own thread"; });
    other.join();
    TheLog().Clear();
    // The capture is set so that the destroy has something to release; a capture left behind would
    // name a window that is gone.
    WinSetCapture(HWND_DESKTOP, w.client);
    ASSERT_TRUE(WinDestroyWindow(w.frame));
    EXPECT_EQ(Of(TheLog().Take(), w.client), std::vector<ULONG>{WM_DESTROY});
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
    os2emu_PmWindowState state;
    EXPECT_EQ(os2emu_PmQueryWindow(w.client, &state), 0) << "the client went with its frame";
    // The handle no longer names a window, so the holder must not keep it.
    w.frame = 0;
}

} // namespace

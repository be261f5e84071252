// The pointer: its show counter, the moves it posts to the capture window or
// the window under it, pointers made from bitmaps, and the system values the
// driver sizes its pointers by.
#include <cstring>

#include "pm_fixture.h"

namespace {

using namespace pmtest;
using Pointer = PmTest;

// Fields not set here stay zero, among them ulCompression and cbImage. A caller can pass a smaller
// `fix` to declare a shorter header, while the structure in memory keeps its full size.
BITMAPINFOHEADER2 Header(ULONG cx, ULONG cy, USHORT bits, ULONG fix = sizeof(BITMAPINFOHEADER2))
{
    BITMAPINFOHEADER2 h{};
    h.cbFix = fix;
    h.cx = cx;
    h.cy = cy;
    h.cPlanes = 1;
    h.cBitCount = bits;
    return h;
}

// Each call takes a fresh snapshot, so a test has to call it again after every change instead of
// keeping an earlier result.
os2emu_PmPointerState PointerState()
{
    os2emu_PmPointerState s;
    os2emu_PmQueryPointerState(&s);
    return s;
}

TEST_F(Pointer, TheShowCounterCountsBothWays)
{
    // The counter starts at 1 and the pointer shows while it is above zero. The calls below take
    // it to -1 after two hides, then to 0 (still hidden), 1 (visible) and 2.
    EXPECT_EQ(PointerState().show_count, 1);
    EXPECT_TRUE(PointerState().visible);
    // Two hides want two shows: one is not enough.
    WinShowPointer(HWND_DESKTOP, FALSE);
    WinShowPointer(HWND_DESKTOP, FALSE);
    WinShowPointer(HWND_DESKTOP, TRUE);
    EXPECT_EQ(PointerState().show_count, 0);
    EXPECT_FALSE(PointerState().visible);
    WinShowPointer(HWND_DESKTOP, TRUE);
    EXPECT_TRUE(PointerState().visible);
    WinShowPointer(HWND_DESKTOP, TRUE);
    EXPECT_EQ(PointerState().show_count, 2) << "shows add up too";

    // No pointer set hides it whatever the counter says.
    EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, 0));
    // The counter is still 2 here, so the missing pointer alone makes it invisible.
    EXPECT_FALSE(PointerState().visible);
    const HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, arrow));
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), arrow);
    EXPECT_FALSE(WinSetPointer(HWND_DESKTOP, 0x4242)) << "not a pointer";
    EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, 99, FALSE), 0u);
}

TEST_F(Pointer, MovesGoToTheWindowUnderThePointerOrToTheCapture)
{
    WindowThread wt;
    // Client at desktop (104, 104), 200 x 100.
    WinSetWindowPos(wt.frame, HWND_TOP, 100, 100, 208, 128, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    // The window belongs to another thread, so its placement messages have to be dealt with before
    // the log is cleared. Otherwise they could turn up among the messages of the steps below.
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    TheLog().Clear();

    // Take empties the log, so each call returns the moves since the previous one. The position is
    // packed into mp1, x in the low 16 bits and y in the high 16. The casts to SHORT bring back
    // the sign: an x of -100 travels as 0xFF9C and would read as 65436 without them.
    auto moves = [] {
        std::vector<std::pair<int, int>> out;
        for (const Logged &e : TheLog().Take())
            if (e.msg == WM_MOUSEMOVE)
                out.push_back({static_cast<SHORT>(e.mp1 & 0xFFFF), static_cast<SHORT>(e.mp1 >> 16)});
        return out;
    };
    // Desktop (114, 124) less the client's origin (104, 104) gives the (10, 20) expected below.
    ASSERT_TRUE(WinSetPointerPos(HWND_DESKTOP, 114, 124));
    os2emu_PmMovePointer(5, 5); // over the desktop: nobody hears
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_EQ(moves(), (std::vector<std::pair<int, int>>{{10, 20}}));

    // Captured, the client hears moves anywhere, in signed coordinates.
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, wt.client));
    // x becomes 4 - 104 = -100, left of the client. y is first held to the last screen row, 767,
    // and then becomes 767 - 104 = 663.
    os2emu_PmMovePointer(4, 900);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_EQ(moves(), (std::vector<std::pair<int, int>>{{-100, 767 - 104}})) << "the pointer stays on the screen";
    POINTL p;
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &p));
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 767);
    EXPECT_EQ(PointerState().capture, wt.client);
    // With the capture still set, the client would hear the next move wherever it fell, and the
    // cover could not be seen to take it.
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, 0));

    // A cover above the window takes the moves.
    os2emu_PmCover(100, 100, 50, 50);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    // This point lies in the cover, which spans 100 to 150 both ways, and also in the client at
    // (16, 16). Without the cover the client would be told of it.
    os2emu_PmMovePointer(120, 120);
    ASSERT_EQ(os2emu_PmSync(wt.frame, kTimeoutMs), 1);
    EXPECT_TRUE(moves().empty());
}

TEST_F(Pointer, APointerKeepsACopyOfItsBitmap)
{
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    // 1 bit per pixel, 40 wide: rows of 8 bytes, two halves of 40 rows.
    const BITMAPINFOHEADER2 h = Header(40, 80, 1);
    // 40 one-bit pixels take 5 bytes, padded to 8. The bytes count up and wrap at 256, so the
    // second half, at offset 320, starts with 64 and not 0, and exchanged halves would fail the
    // comparison.
    std::vector<BYTE> bits(8 * 80);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<BYTE>(i);
    HBITMAP bm = GpiCreateBitmap(hps, &h, CBM_INIT, bits.data(), nullptr);
    ASSERT_NE(bm, 0u);
    HPOINTER ptr = WinCreatePointer(HWND_DESKTOP, bm, TRUE, 3, 36);
    ASSERT_NE(ptr, 0u);
    // The bitmap goes before the pointer is examined, so the bits read back below have to come
    // from the pointer's own copy. A second delete of the same handle is refused.
    ASSERT_TRUE(GpiDeleteBitmap(bm));
    EXPECT_FALSE(GpiDeleteBitmap(bm));

    os2emu_PmPointerInfo info;
    ASSERT_EQ(os2emu_PmQueryPointer(ptr, &info), 1);
    EXPECT_EQ(info.system, 0);
    EXPECT_EQ(info.is_pointer, 1);
    EXPECT_EQ(info.hot_x, 3);
    EXPECT_EQ(info.hot_y, 36);
    EXPECT_EQ(info.cx, 40);
    // The height reported is that of the whole bitmap, both halves together.
    EXPECT_EQ(info.cy, 80);
    EXPECT_EQ(info.bit_count, 1);
    ASSERT_EQ(info.bytes, bits.size());
    std::vector<BYTE> back(bits.size());
    EXPECT_EQ(os2emu_PmPointerBits(ptr, back.data(), static_cast<uint32_t>(back.size())), bits.size());
    EXPECT_EQ(back, bits);

    // Making it the current pointer first is what lets the destroy below show the arrow stepping
    // in.
    ASSERT_TRUE(WinSetPointer(HWND_DESKTOP, ptr));
    ASSERT_TRUE(WinDestroyPointer(ptr));
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE))
        << "the arrow takes a destroyed pointer's place";
    EXPECT_EQ(os2emu_PmQueryPointer(ptr, &info), 0);
    EXPECT_FALSE(WinDestroyPointer(WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE)));
    WinReleasePS(hps);
}

TEST_F(Pointer, BitmapHeadersAreCheckedBeforeTheBitsAreRead)
{
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    // The rows need 32 x 4 = 128 bytes each, 8192 in all, and cbImage says exactly that. Each case
    // spoils a new copy, so one case's damage does not reach the next.
    BITMAPINFOHEADER2 good = Header(32, 64, 32);
    good.cbImage = 32 * 64 * 4;
    std::vector<BYTE> bits(32 * 64 * 4, 0xAB);
    struct Case {
        const char *what;
        void (*spoil)(BITMAPINFOHEADER2 &);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointers in Case.
    // The last one claims 8191 bytes where the rows need 8192.
    const Case cases[] = {
        {"short header", [](BITMAPINFOHEADER2 &h) { h.cbFix = 12; }},
        {"long header", [](BITMAPINFOHEADER2 &h) { h.cbFix = 65; }},
        {"no width", [](BITMAPINFOHEADER2 &h) { h.cx = 0; }},
        {"huge height", [](BITMAPINFOHEADER2 &h) { h.cy = 100000; }},
        {"two planes", [](BITMAPINFOHEADER2 &h) { h.cPlanes = 2; }},
        {"odd bit count", [](BITMAPINFOHEADER2 &h) { h.cBitCount = 7; }},
        {"compressed", [](BITMAPINFOHEADER2 &h) { h.ulCompression = 1; }},
        {"image size too small for the rows", [](BITMAPINFOHEADER2 &h) { h.cbImage -= 1; }},
    };
    for (const Case &c : cases) {
        BITMAPINFOHEADER2 h = good;
        c.spoil(h);
        EXPECT_EQ(GpiCreateBitmap(hps, &h, CBM_INIT, bits.data(), nullptr), 0u) << c.what;
    }
    EXPECT_EQ(GpiCreateBitmap(0, &good, CBM_INIT, bits.data(), nullptr), 0u) << "no space";
    EXPECT_EQ(GpiCreateBitmap(hps, nullptr, 0, nullptr, nullptr), 0u);

    // A 16-byte header is enough, and without CBM_INIT nothing is read.
    const BITMAPINFOHEADER2 small = Header(5, 3, 24, 16);
    // Five 24-bit pixels take 15 bytes, padded to 16, so three rows make 48. The null data pointer
    // is accepted because CBM_INIT is not given.
    HBITMAP bm = GpiCreateBitmap(hps, &small, 0, nullptr, nullptr);
    ASSERT_NE(bm, 0u);
    HPOINTER icon = WinCreatePointer(HWND_DESKTOP, bm, FALSE, 0, 0);
    os2emu_PmPointerInfo info;
    ASSERT_EQ(os2emu_PmQueryPointer(icon, &info), 1);
    EXPECT_EQ(info.is_pointer, 0);
    EXPECT_EQ(info.bytes, 16u * 3) << "rows of 15 bytes padded to 16";
    WinReleasePS(hps);
}

TEST_F(Pointer, SystemValuesComeFromTheDesktopAndTheConfiguredPointer)
{
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXPOINTER), 32);
    os2emu_PmSetPointerSize(40);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXPOINTER), 40);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYPOINTER), 40);
    // A size of zero is ignored and the earlier 40 stays in force.
    os2emu_PmSetPointerSize(0);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYPOINTER), 40) << "refused";
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, 12345), 0);
    // Other tests move the pointer and make windows, so these values hold only if each test begins
    // from a fresh state.
    EXPECT_EQ(PointerState().x, 512) << "the pointer starts at the centre";
    EXPECT_EQ(os2emu_PmFrameCount(), 0) << "and no windows";
}

} // namespace

// The driver across its life: mode lists, mode changes that re-create or
// keep the window, a driver mutex whose owner died, and shut-down.
#include "platform/video_os2/driver_fixture.h"

namespace qeltest {
namespace {

class Os2Lifecycle : public Os2Driver {};

TEST_F(Os2Lifecycle, ModeListsByDepthAndFlags)
{
    StartVideo(&kModeSwitchingBackend);
    QEL_PixelFormat f{};
    struct Case {
        int bpp;
        uint32_t flags;
        int count; // -1: any size; -2: null
        int first_w;
    };
    const Case cases[] = {
        {32, 0, -1, 0},                         // a window may have any size
        {32, QEL_SURFACE_FULLSCREEN, 3, 1024},  // largest first
        {8, QEL_SURFACE_FULLSCREEN, 2, 800},
        {15, QEL_SURFACE_FULLSCREEN, -2, 0},    // an empty depth list
        {12, QEL_SURFACE_FULLSCREEN, -2, 0},
    };
    for (const Case &c : cases) {
        f.BitsPerPixel = static_cast<uint8_t>(c.bpp);
        QEL_Rect **modes = QEL_ListModes(&f, c.flags);
        if (c.count == -1) {
            EXPECT_EQ(modes, reinterpret_cast<QEL_Rect **>(-1)) << c.bpp;
        } else if (c.count == -2) {
            EXPECT_EQ(modes, nullptr) << c.bpp;
        } else {
            ASSERT_NE(modes, nullptr);
            int n = 0;
            while (modes[n] != nullptr)
                ++n;
            EXPECT_EQ(n, c.count) << c.bpp;
            EXPECT_EQ(modes[0]->w, c.first_w) << c.bpp;
        }
    }
}

TEST_F(Os2Lifecycle, WindowedRequestGetsTheDesktopDepth)
{
    StartVideo(&kModeSwitchingBackend);
    QEL_Surface *s = SetMode(320, 200, 16, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(QEL_CurrentVideo->screen->format->BitsPerPixel, 32);
    EXPECT_EQ(s->format->BitsPerPixel, 16); // the core's shadow
    // A full-screen request with RESIZABLE is a window.
    ASSERT_NE(SetMode(320, 200, 32, QEL_SURFACE_FULLSCREEN | QEL_SURFACE_RESIZABLE), nullptr);
    EXPECT_EQ(Data()->fullscreen_request, 0);
}

TEST_F(Os2Lifecycle, ModeChangesRemakeTheFrameButKeepAResizableOne)
{
    StartVideo(&kModeSwitchingBackend);
    SetMode(320, 200, 32, 0);
    const HWND first = frame_;
    SetMode(400, 300, 32, 0);
    EXPECT_NE(frame_, first);
    EXPECT_EQ(os2emu_PmFrameCount(), 1);
    EXPECT_EQ(Client().cx, 400);

    SetMode(320, 240, 32, QEL_SURFACE_RESIZABLE);
    const HWND resizable = frame_;
    SetMode(200, 100, 32, QEL_SURFACE_RESIZABLE);
    EXPECT_EQ(frame_, resizable);
    EXPECT_EQ(Client().cx, 200);
    EXPECT_EQ(Client().cy, 100);
}

void TakeAndDie(void *arg)
{
    DosRequestMutexSem(static_cast<QEL_Os2VideoData *>(arg)->mutex, SEM_INDEFINITE_WAIT);
    _endthread();
}

// A thread that ended while it held the driver mutex: the event pump gets
// the mutex with the owner-died code, posts quit and lets it go, so the
// window thread and the application can still use the driver.
TEST_F(Os2Lifecycle, MutexWhoseOwnerDiedEndsWithQuitAndIsReleased)
{
    StartVideo(&kModeSwitchingBackend);
    SetMode(320, 200, 32, 0);
    TID tid = static_cast<TID>(_beginthread(TakeAndDie, nullptr, 0x10000, Data()));
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
    std::vector<QEL_Event> quits;
    ASSERT_TRUE(Eventually([&] {
        for (const QEL_Event &e : OfType(Drain(), QEL_QUIT))
            quits.push_back(e);
        return !quits.empty();
    }));
    // The driver answers again: a caption goes through the window thread.
    QEL_WM_SetCaption("after", nullptr);
    char text[16];
    os2emu_PmWindowText(frame_, text, sizeof text);
    EXPECT_STREQ(text, "after");
    // And the window procedure takes it again.
    const os2emu_PmWindowState c = Client();
    os2emu_PmMovePointer(c.x + 3, c.y + 3);
    EXPECT_FALSE(OfType(SyncAndDrain(), QEL_MOUSEMOTION).empty());
}

TEST_F(Os2Lifecycle, QuitStopsTheWindowThreadAndShowsThePointer)
{
    StartVideo(&kModeSwitchingBackend);
    SetMode(320, 200, 32, 0);
    ASSERT_EQ(QEL_WM_GrabInput(1), 1);
    Sync();
    const TID thread = Data()->window_thread;
    QEL_Quit();
    EXPECT_EQ(os2emu_ThreadAlive(thread), 0);
    EXPECT_EQ(os2emu_PmFrameCount(), 0);
    os2emu_PmPointerState p{};
    os2emu_PmQueryPointerState(&p);
    EXPECT_EQ(p.visible, 1);
    EXPECT_EQ(p.capture, NULLHANDLE);
}

TEST_F(Os2Lifecycle, CursorsUpToTheSystemPointerSizeBecomePointers)
{
    StartVideo(&kModeSwitchingBackend);
    SetMode(320, 200, 32, 0);
    os2emu_PmSetPointerSize(32);
    std::vector<uint8_t> data(64 * 64 / 8, 0x0F), mask(64 * 64 / 8, 0xFF);
    QEL_VideoDevice *device = QEL_CurrentVideo;
    // Larger than the system pointer: none (the core then draws it itself).
    EXPECT_EQ(device->CreatePointer(device, data.data(), mask.data(), 64, 64, 0, 0), nullptr);
    QEL_Os2Pointer *p = device->CreatePointer(device, data.data(), mask.data(), 16, 16, 3, 5);
    ASSERT_NE(p, nullptr);
    os2emu_PmPointerInfo info{};
    ASSERT_EQ(os2emu_PmQueryPointer(p->pointer, &info), 1);
    EXPECT_EQ(info.is_pointer, 1);
    EXPECT_EQ(info.cx, 32);
    EXPECT_EQ(info.cy, 64);
    EXPECT_EQ(info.bit_count, 1);
    EXPECT_EQ(info.hot_x, 3);
    EXPECT_EQ(info.hot_y, 32 - 5 - 1); // counted from the bottom
    EXPECT_EQ(device->ShowPointer(device, p), 1);
    os2emu_PmPointerState state{};
    os2emu_PmQueryPointerState(&state);
    EXPECT_EQ(state.pointer, p->pointer);
    EXPECT_EQ(state.visible, 1);
    // Hidden, and shown again: PM's show count comes back to where it was.
    EXPECT_EQ(device->ShowPointer(device, nullptr), 1);
    os2emu_PmQueryPointerState(&state);
    EXPECT_EQ(state.show_count, 0);
    EXPECT_EQ(device->ShowPointer(device, p), 1);
    os2emu_PmQueryPointerState(&state);
    EXPECT_EQ(state.show_count, 1);
    device->ShowPointer(device, nullptr);
    device->FreePointer(device, p);
}

} // namespace
} // namespace qeltest

// Pictures on the simulated desktop: a player with video on shows into the
// display surface of a window over the OS/2 display driver and DIVE, and
// the desktop framebuffer, read back through the stand-in, shows the
// picture placed and scaled in the window's client area.
#include <gtest/gtest.h>

#include "os2/fourcc.h"
#include "os2emu/control.h"
#include "qel.h"
#include "sound/support/sound_test_support.h"
#include "vplay_support.h"

namespace {

using namespace vplay_test;

constexpr const char *kStream = "mpeg/ipb_176x144.m1v";
constexpr int kW = 176, kH = 144;

class Desktop : public vantu_test::LibraryTest {
protected:
    void SetUp() override
    {
        vantu_test::LibraryTest::SetUp();
        os2emu_PmReset();
        os2emu_DisplayReset();
        ASSERT_EQ(os2emu_DisplayConfigure(800, 600, FOURCC_BGR4), 0);
        ASSERT_EQ(QEL_InitSubSystem(QEL_INIT_VIDEO), 0) << QEL_GetError();
    }
    void TearDown() override
    {
        QEL_QuitSubSystem(QEL_INIT_VIDEO);
        os2emu_PmReset();
        os2emu_DisplayReset();
        vantu_test::LibraryTest::TearDown();
    }
};

TEST_F(Desktop, PicturesReachTheWindowOnTheDesktop)
{
    // The first picture at its own size on a surface of its own: what the
    // window must show, twice as large.
    Viewed reference(kStream);
    ASSERT_TRUE(reference.attached);
    MOVLA_RenderFrameNumber(reference.handle(), 0);

    QEL_Surface *screen = QEL_SetVideoMode(400, 300, 32, 0);
    ASSERT_NE(screen, nullptr) << QEL_GetError();
    ASSERT_EQ(screen->format->Rmask, 0xFF0000u);
    QEL_FillRect(screen, nullptr, 0);
    QEL_UpdateRect(screen, 0, 0, 0, 0);

    Player p(kStream);
    QEL_Mutex *mutex = QEL_CreateMutex();
    ASSERT_TRUE(MOVLA_AttachDisplay(p.handle(), screen, mutex, nullptr));
    MOVLA_ScaleBy(p.handle(), 2);
    MOVLA_PlaceDisplay(p.handle(), 10, 5);
    MOVLA_RenderFrameNumber(p.handle(), 0);
    ASSERT_EQ(os2emu_PmSync(NULLHANDLE, 20000), 1);

    const HWND client = os2emu_PmClientOf(os2emu_PmFrameAt(0));
    os2emu_PmWindowState st{};
    ASSERT_EQ(os2emu_PmQueryWindow(client, &st), 1);
    os2emu_DisplayFormat f{};
    os2emu_DisplayGetFormat(&f);
    const int ox = st.x, oy = f.height - (st.y + st.cy);
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool inside = x >= 10 && x < 10 + 2 * kW && y >= 5 && y < 5 + 2 * kH;
            const uint32_t want = inside ? PixelAt(reference.surface.get(), (x - 10) / 2, (y - 5) / 2) : 0;
            const uint32_t got = os2emu_DisplayGetPixel(ox + x, oy + y);
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "window pixel " << x << ", " << y << ": " << std::hex << got << " not " << want;
        }
    EXPECT_EQ(wrong, 0);
    QEL_DestroyMutex(mutex);
}

} // namespace

// Which back end video start-up takes: by name, by the settings file and by
// falling back from DIVE to VMAN; and what the driver takes from the program
// (its name for the title).
#include <fstream>

#include "platform/video/os2/ini_settings.h"
#include "platform/video_os2/display_fixture.h"

namespace qeltest {
namespace {

class Os2Choice : public DisplayTest {
protected:
    const QEL_Os2Backend *Chosen(const char *name)
    {
        if (QEL_VideoInit(name, 0) != 0)
            return nullptr;
        const QEL_Os2Backend *b = QEL_CurrentVideo->driver_data->backend;
        QEL_VideoQuit();
        return b;
    }
    void Settings(const char *text) { std::ofstream(home_.dir() / "qel.ini") << text; }
};

TEST_F(Os2Choice, ByNameInAnyCase)
{
    EXPECT_EQ(Chosen(nullptr), &QEL_Os2DiveBackend);
    EXPECT_EQ(Chosen("OS2"), &QEL_Os2DiveBackend);
    EXPECT_EQ(Chosen("os2"), &QEL_Os2DiveBackend);
    EXPECT_EQ(Chosen("x11"), nullptr);
    EXPECT_STREQ(QEL_GetError(), "No available video device");
}

TEST_F(Os2Choice, BySettings)
{
    struct Case {
        const char *text;
        int dive_present;
        const QEL_Os2Backend *expect;
    };
    const Case cases[] = {
        {"* video: vman\n", 1, &QEL_Os2VmanBackend},
        {"* video: VMAN\n", 1, &QEL_Os2VmanBackend},
        {"* video: dive\n", 1, &QEL_Os2DiveBackend},
        {"* video: dive\n", 0, nullptr}, // VMAN ruled out, DIVE absent
        {"* video: something\n", 1, &QEL_Os2DiveBackend},
        {"other-program video: vman\n", 1, &QEL_Os2DiveBackend},
    };
    for (const Case &c : cases) {
        Settings(c.text);
        os2emu_DiveSetPresent(c.dive_present);
        EXPECT_EQ(Chosen("OS2"), c.expect) << c.text << " DIVE " << c.dive_present;
    }
}

TEST_F(Os2Choice, FallsBackToVmanWhenDiveCannotBeHad)
{
    os2emu_DiveSetPresent(0);
    EXPECT_EQ(Chosen(nullptr), &QEL_Os2VmanBackend);
    EXPECT_EQ(Chosen("OS2"), &QEL_Os2VmanBackend);
    os2emu_DiveSetPresent(1);
    // DIVE opens for the probe but not for the device.
    os2emu_DiveFail(OS2EMU_DIVE_OPEN, DIVE_ERR_TOO_MANY_INSTANCES, -1);
    EXPECT_EQ(Chosen(nullptr), &QEL_Os2VmanBackend);
    os2emu_DiveFail(OS2EMU_DIVE_OPEN, 0, 0);
    os2emu_VmanSetPresent(0);
    os2emu_DiveSetPresent(0);
    EXPECT_EQ(Chosen(nullptr), nullptr);
    EXPECT_STREQ(QEL_GetError(), "No available video device");
}

TEST_F(Os2Choice, SettingsAreReadAgainAtEachStart)
{
    // A start whose every probe failed (as earlier tests make) keeps what it
    // read until a shut-down; begin from none.
    QEL_IniFree();
    Settings("* alt+end: 0\n");
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    EXPECT_EQ(QEL_CurrentVideo->driver_data->hot_alt_end, 0);
    EXPECT_EQ(QEL_CurrentVideo->driver_data->hot_alt_home, 1);
    EXPECT_EQ(QEL_CurrentVideo->driver_data->hot_altgr_enter, 0);
    QEL_VideoQuit();
    Settings("* altgr+enter: Yes\n");
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    EXPECT_EQ(QEL_CurrentVideo->driver_data->hot_alt_end, 1);
    EXPECT_EQ(QEL_CurrentVideo->driver_data->hot_altgr_enter, 1);
    QEL_VideoQuit();
}

TEST_F(Os2Choice, TitleIsTheProgramName)
{
    ASSERT_NE(Start(64, 48, 32, 0), nullptr);
    char text[64];
    os2emu_PmWindowText(frame_, text, sizeof text);
    EXPECT_STREQ(text, "qel12_tests");
}

} // namespace
} // namespace qeltest

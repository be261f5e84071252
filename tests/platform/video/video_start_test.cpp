// Video start-up and shut-down over a test driver: which driver is chosen,
// what a running video reports before and after a mode, and the GL entry
// points that exist only to fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_video_driver.h"
#include "platform/core/subsystems.h"
#include "qel.h"

namespace {

using qeltest::FakeDisplay;
using qeltest::FakeVideoDriver;

// Starts and stops video through the public calls over a fake driver, then checks return values,
// error text, surfaces and the driver's log of calls. Each test puts a FakeVideoDriver on the
// stack before its first video call, so that start-up has a driver to find. The fallback test
// swaps in bootstrap lists of its own, whose bad entries are built from the small functions here
// and counted in refused_creates. That counter is shared and has to be reset before it is read.
int Unavailable() { return 0; }
int Available() { return 1; }
int refused_creates = 0;
// The comma operator counts the call first and then yields the null device, which start-up sees as
// a failed create.
QEL_VideoDevice *Refuse(int) { return ++refused_creates, nullptr; }

TEST(VideoStart, DriverNamesMatchIgnoringCaseAndUnknownNamesFail)
{
    FakeVideoDriver driver;
    char name[16];
    // The second and third passes call init while video already runs, so a start by name must also
    // cope with a running driver. The name comes back in the driver's own spelling, not the
    // caller's.
    for (const char *asked : {"FAKE", "fake", "FaKe"}) {
        ASSERT_EQ(QEL_VideoInit(asked, 0), 0) << asked;
        EXPECT_STREQ(QEL_VideoDriverName(name, sizeof name), "FAKE");
    }
    QEL_VideoQuit();
    EXPECT_EQ(QEL_VideoInit("OS2", 0), -1);
    EXPECT_STREQ(QEL_GetError(), "No available video device");
    EXPECT_EQ(QEL_GetVideoInfo(), nullptr);
}

TEST(VideoStart, FallsBackPastUnavailableAndFailingEntriesOfTheSameName)
{
    FakeVideoDriver driver;
    refused_creates = 0;
    const QEL_VideoBootstrap off{"FAKE", "unavailable", Unavailable, Refuse};
    const QEL_VideoBootstrap failing{"FAKE", "create fails", Available, Refuse};
    // Order matters: the working entry stands last, so start-up has to get past both bad ones. The
    // null pointer ends the list.
    const QEL_VideoBootstrap *const list[] = {&off, &failing, &FakeVideoDriver::Entry(), nullptr};
    QEL_SetVideoBootstrapList(list);
    // With "fake" all three entries match by name, so the search may not stop at the first match.
    // With null no name is asked for and the same walk must happen.
    for (const char *asked : {"fake", static_cast<const char *>(nullptr)}) {
        refused_creates = 0;
        ASSERT_EQ(QEL_VideoInit(asked, 0), 0);
        EXPECT_EQ(refused_creates, 1); // the unavailable entry is never asked to create
        EXPECT_NE(QEL_GetVideoInfo(), nullptr);
        QEL_VideoQuit();
    }
    // With the working entry gone the list runs out, and the error is the same as for an unknown
    // name.
    const QEL_VideoBootstrap *const none[] = {&off, &failing, nullptr};
    QEL_SetVideoBootstrapList(none);
    EXPECT_EQ(QEL_VideoInit(nullptr, 0), -1);
    EXPECT_STREQ(QEL_GetError(), "No available video device");
}

TEST(VideoStart, RunningVideoReportsTheDesktopUntilAModeIsSet)
{
    FakeDisplay display;
    display.width = 800, display.height = 600, display.bpp = 16;
    display.rmask = 0xF800, display.gmask = 0x07E0, display.bmask = 0x001F;
    FakeVideoDriver driver(display);
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // This pointer is kept across the mode change below, so the later size checks also require the
    // structure to be updated in place.
    const QEL_VideoInfo *info = QEL_GetVideoInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->current_w, 800);
    EXPECT_EQ(info->current_h, 600);
    ASSERT_NE(info->vfmt, nullptr);
    EXPECT_EQ(info->vfmt->BitsPerPixel, 16);
    EXPECT_EQ(info->vfmt->Rmask, 0xF800u);
    EXPECT_EQ(QEL_GetVideoSurface(), nullptr);

    QEL_Surface *s = QEL_SetVideoMode(320, 200, 16, 0);
    ASSERT_NE(s, nullptr) << QEL_GetError();
    EXPECT_EQ(QEL_GetVideoSurface(), s);
    EXPECT_EQ(info->current_w, 320);
    EXPECT_EQ(info->current_h, 200);
}

TEST(VideoStart, DriverNameHonoursTheBufferSize)
{
    FakeVideoDriver driver;
    char buf[8];
    EXPECT_EQ(QEL_VideoDriverName(buf, sizeof buf), nullptr); // not running
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    // The filler makes an untouched byte differ from a written terminator.
    std::memset(buf, 'x', sizeof buf);
    // Size 0 has no room even for the terminator, so the buffer is returned unwritten.
    EXPECT_EQ(QEL_VideoDriverName(buf, 0), buf);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(QEL_VideoDriverName(buf, 1), buf);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'x');
    // Three bytes hold two characters and the terminator, so "FAKE" is cut to "FA".
    QEL_VideoDriverName(buf, 3);
    EXPECT_STREQ(buf, "FA");
}

TEST(VideoStart, FailedStartsLeaveVideoStoppedAndQuitIsIdempotent)
{
    FakeDisplay display;
    display.init_fails = true;
    FakeVideoDriver driver(display);
    // Taken before the first start, so whatever a failed or finished run leaves behind shows up as
    // a difference.
    const int live = QEL_LiveSurfaceCount;
    EXPECT_EQ(QEL_VideoInit(nullptr, 0), -1);
    EXPECT_STREQ(QEL_GetError(), "Fake display refuses to open");
    EXPECT_EQ(QEL_GetVideoInfo(), nullptr);
    // A driver that fails to open is still closed and freed, once each.
    EXPECT_EQ(FakeVideoDriver::log().quit_calls, 1);
    EXPECT_EQ(FakeVideoDriver::log().free_calls, 1);
    EXPECT_EQ(QEL_LiveSurfaceCount, live);

    FakeVideoDriver::display().init_fails = false;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(64, 48, 8, 0), nullptr);
    QEL_VideoQuit();
    // The second quit finds nothing to close: the counts below go from 1 to 2, not to 3.
    QEL_VideoQuit();
    EXPECT_EQ(FakeVideoDriver::log().quit_calls, 2);
    EXPECT_EQ(FakeVideoDriver::log().free_calls, 2);
    // The screen, the shadow and the default cursor's pixels are all gone.
    EXPECT_EQ(QEL_LiveSurfaceCount, live);
}

TEST(VideoStart, RestartingWhileRunningStartsAfresh)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    ASSERT_NE(QEL_SetVideoMode(64, 48, 32, 0), nullptr);
    // No quit comes before this, so init itself has to close the old device, and the old mode must
    // not carry over.
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    EXPECT_EQ(FakeVideoDriver::log().quit_calls, 1);
    EXPECT_EQ(QEL_GetVideoSurface(), nullptr);
}

TEST(VideoStart, SetVideoModeStartsVideoThroughTheLibrary)
{
    FakeVideoDriver driver;
    ASSERT_EQ(QEL_WasInit(QEL_INIT_VIDEO), 0u);
    // There is no QEL_VideoInit here; setting the mode is what brings the subsystem up and sets
    // its flag.
    ASSERT_NE(QEL_SetVideoMode(100, 100, 32, 0), nullptr) << QEL_GetError();
    EXPECT_EQ(QEL_WasInit(QEL_INIT_VIDEO), QEL_INIT_VIDEO);
    QEL_QuitSubSystem(QEL_INIT_VIDEO);
    EXPECT_EQ(QEL_GetVideoInfo(), nullptr);
}

TEST(VideoStart, OpenGlEntryPointsFailAsNoDriverOffersThem)
{
    FakeVideoDriver driver;
    EXPECT_EQ(QEL_GL_LoadLibrary("libGL.so"), -1);
    EXPECT_STREQ(QEL_GetError(), "Video subsystem has not been initialized");
    ASSERT_EQ(QEL_VideoInit(nullptr, 0), 0);
    EXPECT_EQ(QEL_GL_LoadLibrary("libGL.so"), -1);
    EXPECT_STREQ(QEL_GetError(), "No dynamic GL support in video driver");
    EXPECT_EQ(QEL_GL_GetProcAddress("glBegin"), nullptr);
    EXPECT_STREQ(QEL_GetError(), "No dynamic GL support in video driver");
    EXPECT_EQ(QEL_GL_SetAttribute(QEL_GL_DEPTH_SIZE, 24), 0);
    EXPECT_EQ(QEL_GL_SetAttribute(static_cast<QEL_GLattr>(17), 1), -1);
    EXPECT_STREQ(QEL_GetError(), "Unknown OpenGL attribute");
    // A non-zero start value shows that the failing query still writes 0 through the pointer.
    int value = 42;
    EXPECT_EQ(QEL_GL_GetAttribute(QEL_GL_DEPTH_SIZE, &value), -1);
    EXPECT_EQ(value, 0);
    EXPECT_STREQ(QEL_GetError(), "GL_GetAttribute not supported");
    // This call returns nothing, so the error text is the sole sign of failure.
    QEL_GL_SwapBuffers();
    EXPECT_STREQ(QEL_GetError(), "OpenGL video mode has not been set");
}

} // namespace

/*
 * Checks which subsystems run after the library's start and stop calls, and which signal handlers
 * and warnings go with them. Running subsystems form a set of flags, not counts, and the
 * fatal-signal hooks are installed only over default dispositions, after a successful start.
 * Signals, environment and subsystems belong to the whole process, so the fixture sets them up and
 * clears them around a test.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/core/startup.h"
#include "platform/core/subsystems.h"
#include "qel.h"

namespace {

using Handler = void (*)(int);

// std::signal reports the old handler only while setting a new one, so the default is put in for a
// moment and the old one restored at once.
Handler Disposition(int sig)
{
    const Handler h = std::signal(sig, SIG_DFL);
    std::signal(sig, h);
    return h;
}

// Each test starts as a program does: default signal dispositions (the
// sanitizer runtime installs its own), nothing running.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::signal(SIGSEGV, SIG_DFL);
        std::signal(SIGFPE, SIG_DFL);
    }
    void TearDown() override
    {
        QEL_Quit();
        // The variable would otherwise outlive the test and make later video starts fail.
        unsetenv("QEL_VIDEODRIVER");
    }
};

TEST_F(Startup, InitOfNothingStartsOnlyTheTickBase)
{
    // Without a tick base there is nothing to count from, so the result is 0.
    EXPECT_EQ(QEL_GetTicks(), 0u);
    QEL_SetError("stale");
    ASSERT_EQ(QEL_Init(0), 0);
    EXPECT_STREQ(QEL_GetError(), ""); // QEL_Init clears the caller's error
    // An argument of 0 asks for the whole set of running subsystems; other values are used as a
    // mask.
    EXPECT_EQ(QEL_WasInit(0), 0u);
    EXPECT_EQ(Disposition(SIGSEGV), QEL_OnFatalSignal);
}

TEST_F(Startup, StartsAreNotCounted)
{
    ASSERT_EQ(QEL_Init(QEL_INIT_AUDIO | QEL_INIT_TIMER), 0);
    ASSERT_EQ(QEL_Init(QEL_INIT_AUDIO | QEL_INIT_TIMER), 0);
    EXPECT_EQ(QEL_WasInit(0), QEL_INIT_AUDIO | QEL_INIT_TIMER);
    // Video is asked about but not running, so only the timer's flag comes back.
    EXPECT_EQ(QEL_WasInit(QEL_INIT_TIMER | QEL_INIT_VIDEO), QEL_INIT_TIMER);
    QEL_QuitSubSystem(QEL_INIT_AUDIO); // one stop ends both starts
    EXPECT_EQ(QEL_WasInit(0), QEL_INIT_TIMER);
    QEL_QuitSubSystem(QEL_INIT_AUDIO); // not running: nothing to do
    EXPECT_EQ(QEL_WasInit(0), QEL_INIT_TIMER);
    ASSERT_EQ(QEL_InitSubSystem(QEL_INIT_AUDIO), 0);
    EXPECT_EQ(QEL_WasInit(QEL_INIT_EVERYTHING), QEL_INIT_AUDIO | QEL_INIT_TIMER);
    QEL_Quit();
    EXPECT_EQ(QEL_WasInit(0), 0u);
}

TEST_F(Startup, FailingStartStopsTheCallButKeepsWhatRuns)
{
    // A display driver that does not exist makes the video start fail
    // whatever video support the build has.
    setenv("QEL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_EQ(QEL_Init(QEL_INIT_TIMER | QEL_INIT_VIDEO | QEL_INIT_AUDIO), -1);
    EXPECT_EQ(QEL_WasInit(0), QEL_INIT_TIMER);        // started before video, stays
    EXPECT_EQ(QEL_WasInit(QEL_INIT_AUDIO), 0u);       // after video, never started
    EXPECT_STRNE(QEL_GetError(), "");                 // the video start's text
    EXPECT_EQ(Disposition(SIGSEGV), SIG_DFL);         // no hooks after a failure
    EXPECT_EQ(Disposition(SIGFPE), SIG_DFL);
}

TEST_F(Startup, ApplicationHandlersAndIgnoredSignalsAreKept)
{
    const Handler mine = [](int) {};
    std::signal(SIGSEGV, mine);
    std::signal(SIGFPE, SIG_IGN);
    ASSERT_EQ(QEL_Init(QEL_INIT_TIMER), 0);
    EXPECT_EQ(Disposition(SIGSEGV), mine);
    EXPECT_EQ(Disposition(SIGFPE), SIG_IGN);
    QEL_Quit();
    // Quitting takes away only the library's own hooks, so handlers it did not install survive.
    EXPECT_EQ(Disposition(SIGSEGV), mine);
    EXPECT_EQ(Disposition(SIGFPE), SIG_IGN);
}

TEST_F(Startup, QuitRemovesTheHooksAndNoSignalsNeverSetsThem)
{
    ASSERT_EQ(QEL_Init(0), 0);
    EXPECT_EQ(Disposition(SIGFPE), QEL_OnFatalSignal);
    QEL_Quit();
    EXPECT_EQ(Disposition(SIGSEGV), SIG_DFL);
    EXPECT_EQ(Disposition(SIGFPE), SIG_DFL);
    // The flag suppresses the hooks even though the dispositions are default again and would
    // otherwise be replaced.
    ASSERT_EQ(QEL_Init(QEL_INIT_TIMER | QEL_INIT_NOSIGNALS), 0);
    EXPECT_EQ(Disposition(SIGSEGV), SIG_DFL);
}

TEST_F(Startup, QuitWarnsAboutSurfacesStillAlive)
{
    // The count is shared with the rest of the process, so the real value is kept and put back at
    // the end.
    const int saved = QEL_LiveSurfaceCount;
    QEL_LiveSurfaceCount = 2;
    testing::internal::CaptureStderr();
    QEL_Quit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QEL Warning: 2 QEL surfaces extant\n");
    QEL_LiveSurfaceCount = 0;
    testing::internal::CaptureStderr();
    QEL_Quit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    QEL_LiveSurfaceCount = saved;
}

TEST(Version, LinkedVersionIs1_2_15)
{
    const QEL_Version *v = QEL_Linked_Version();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->major, 1);
    EXPECT_EQ(v->minor, 2);
    EXPECT_EQ(v->patch, 15);
    // Repeated calls return the same object, not a new one.
    EXPECT_EQ(QEL_Linked_Version(), v);
}

} // namespace

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "platform/core/subsystems.h"
#include "qel.h"

namespace {

// Death tests run in a child started afresh; the library's threads and the
// stand-in's would not survive a plain fork.
class FatalSignal : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// In the child: default dispositions as a program starts with them (the
// sanitizer runtime has its own), and one surface "alive", so that the
// warning on stderr shows that QEL_Quit ran.
void AsAFreshProgram()
{
    std::signal(SIGSEGV, SIG_DFL);
    std::signal(SIGFPE, SIG_DFL);
    QEL_LiveSurfaceCount = 1;
}

TEST_F(FatalSignal, ShutsTheLibraryDownAndStillEndsTheProcess)
{
    EXPECT_EXIT(
        {
            AsAFreshProgram();
            QEL_Init(QEL_INIT_TIMER);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "QEL Warning: 1 QEL surfaces extant");
    EXPECT_EXIT(
        {
            AsAFreshProgram();
            QEL_Init(0);
            std::raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "QEL Warning: 1 QEL surfaces extant");
}

TEST_F(FatalSignal, OnTheTimerThreadDoesNotHangJoiningItself)
{
    EXPECT_EXIT(
        {
            AsAFreshProgram();
            QEL_Init(QEL_INIT_TIMER);
            QEL_AddTimer(10, [](uint32_t, void *) -> uint32_t { return std::raise(SIGSEGV), 10u; }, nullptr);
            for (;;)
                pause();
        },
        ::testing::KilledBySignal(SIGSEGV), "QEL Warning: 1 QEL surfaces extant");
}

TEST_F(FatalSignal, ApplicationHandlerInstalledBeforeInitWins)
{
    EXPECT_EXIT(
        {
            AsAFreshProgram();
            std::signal(SIGSEGV, [](int) {
                static const char text[] = "the application's own handler\n";
                (void)!write(2, text, sizeof text - 1);
                _exit(3);
            });
            QEL_Init(0);
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(3), "the application's own handler");
}

TEST_F(FatalSignal, WithoutHooksTheSignalJustEndsTheProcess)
{
    EXPECT_EXIT(
        {
            AsAFreshProgram();
            QEL_Init(QEL_INIT_NOSIGNALS);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "^$");
}

} // namespace

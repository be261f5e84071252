// Resize and quit: a resize replaces an older one still queued and moves the
// mouse range, and the interrupt and termination signals become quit events
// on the next pass of the event thread or the pump, unless the application
// has its own handler.
#include <gtest/gtest.h>

#include <csignal>

#include "event_fixture.h"
#include "support/eventually.h"

namespace {

using namespace qeltest;

using Resize = EventLoop;

TEST_F(Resize, OnlyNewSizesArePostedAndTheNewestReplacesAQueuedOne)
{
    // No screen: nothing to resize.
    EXPECT_EQ(QEL_QueueResizeEvent(300, 200), 0);

    FakeVideo video;
    video.SetScreen(640, 480);
    // Whatever size an earlier test left behind.
    QEL_QueueResizeEvent(1, 1);
    Drain();
    EXPECT_EQ(QEL_QueueResizeEvent(0, 200), 0);
    EXPECT_EQ(QEL_QueueResizeEvent(300, 0), 0);
    Push(Make(QEL_QUIT));
    ASSERT_EQ(QEL_QueueResizeEvent(300, 200), 1);
    EXPECT_EQ(QEL_QueueResizeEvent(300, 200), 0);
    Push(Make(QEL_QUIT));
    ASSERT_EQ(QEL_QueueResizeEvent(320, 240), 1);

    const auto events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, QEL_QUIT);
    EXPECT_EQ(events[1].type, QEL_QUIT);
    EXPECT_EQ(events[2].type, QEL_VIDEORESIZE);
    EXPECT_EQ(events[2].resize.w, 320);
    EXPECT_EQ(events[2].resize.h, 240);

    // The mouse now lives in the new size.
    QEL_QueueMotionEvent(0, 0, 1000, 1000);
    int x, y;
    QEL_GetMouseState(&x, &y);
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 239);

    // The last size is remembered across loops.
    QEL_StopEventLoop();
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    EXPECT_EQ(QEL_QueueResizeEvent(320, 240), 0);
    EXPECT_EQ(QEL_QueueResizeEvent(300, 200), 1);
}

// Signals arrive on the thread that raises them here, as they may anywhere.
class QuitSignals : public EventLoop {
protected:
    void TearDown() override
    {
        EventLoop::TearDown();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
};

TEST_F(QuitSignals, AnInterruptBecomesAQuitEventAtTheNextPump)
{
    EXPECT_EQ(QEL_PeepEvents(nullptr, 0, QEL_PEEKEVENT, QEL_ALLEVENTS), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    // Nothing is queued from inside the handler...
    EXPECT_EQ(QEL_PeepEvents(nullptr, 0, QEL_PEEKEVENT, QEL_ALLEVENTS), 0);
    // ...the pump posts it.
    QEL_Event e;
    ASSERT_EQ(QEL_PollEvent(&e), 1);
    EXPECT_EQ(e.type, QEL_QUIT);
    EXPECT_EQ(QEL_PollEvent(&e), 0);

    // The handler stays for the next one; termination does the same.
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    const auto events = Drain();
    ASSERT_EQ(events.size(), 1u); // two requests before one pass: one quit
    EXPECT_EQ(events[0].type, QEL_QUIT);
}

TEST_F(QuitSignals, StoppingPutsTheDefaultHandlersBack)
{
    QEL_StopEventLoop();
    EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);
    EXPECT_EQ(std::signal(SIGTERM, SIG_DFL), SIG_DFL);
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
}

std::atomic<int> own_handler_calls{0};
void OwnHandler(int) { ++own_handler_calls; }

TEST_F(QuitSignals, AnApplicationHandlerKeepsPrecedence)
{
    QEL_StopEventLoop();
    std::signal(SIGINT, OwnHandler);
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    own_handler_calls = 0;
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(own_handler_calls, 1);
    EXPECT_EQ(Drain().size(), 0u);
    // And it is still there after the loop stops.
    QEL_StopEventLoop();
    EXPECT_EQ(std::signal(SIGINT, SIG_DFL), &OwnHandler);
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
}

using ThreadedQuitSignals = ThreadedEventLoop;

TEST_F(ThreadedQuitSignals, TheEventThreadPostsTheQuitEvent)
{
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(Eventually([] { return QEL_PeepEvents(nullptr, 0, QEL_PEEKEVENT, QEL_EVENTMASK(QEL_QUIT)) == 1; }));
}

} // namespace

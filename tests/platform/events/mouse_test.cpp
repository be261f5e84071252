// The mouse and the application state: absolute and relative motion, the
// range positions are clamped to, the centring offset of a smaller picture,
// buttons, gathered motion, and the active events with what losing focus or
// activity releases.
#include <gtest/gtest.h>

#include "event_fixture.h"

namespace {

using namespace qeltest;

// The fixture starts each test from the loop EventLoop sets up and a mouse range of 640 by 480, so
// positions run from 0 to 639 and from 0 to 479. Tests queue raw input, then compare the return
// value, the posted event and the state the mouse functions report.
class Mouse : public EventLoop {
protected:
    void SetUp() override
    {
        EventLoop::SetUp();
        QEL_SetMouseRange(640, 480);
    }
    // Takes everything queued, so a second call sees only what was posted since. A count other
    // than one fails the test without ending it, and an empty queue gives a zeroed event instead
    // of an access past the end.
    static QEL_Event Only()
    {
        const auto events = Drain();
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? QEL_Event{} : events[0];
    }
};

TEST_F(Mouse, AbsoluteMotionIsClampedToTheRange)
{
    // The cases run in order and each starts where the last one ended. {640, 480} clamps to 639,
    // 479, where {639, 479} has already put the mouse, so it must post nothing.
    const struct {
        int16_t x, y;
        uint16_t want_x, want_y;
    } cases[] = {
        {10, 20, 10, 20}, {-5, 700, 0, 479}, {639, 479, 639, 479}, {640, 480, 639, 479},
        {-32768, 32767, 0, 479}, {0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // The position before the call is needed because the step is measured between clamped
        // positions: going from 10, 20 to -5, 700 ends at 0, 479 and reports -10, 459, not -15,
        // 680.
        int before_x, before_y;
        QEL_GetMouseState(&before_x, &before_y);
        const int posted = QEL_QueueMotionEvent(0, 0, c.x, c.y);
        int x, y;
        QEL_GetMouseState(&x, &y);
        EXPECT_EQ(x, c.want_x);
        EXPECT_EQ(y, c.want_y);
        if (c.want_x == before_x && c.want_y == before_y) {
            EXPECT_EQ(posted, 0);
            EXPECT_EQ(Queued(), 0);
            continue;
        }
        ASSERT_EQ(posted, 1);
        const QEL_Event e = Only();
        EXPECT_EQ(e.type, QEL_MOUSEMOTION);
        EXPECT_EQ(e.motion.x, c.want_x);
        EXPECT_EQ(e.motion.y, c.want_y);
        EXPECT_EQ(e.motion.xrel, c.want_x - before_x);
        EXPECT_EQ(e.motion.yrel, c.want_y - before_y);
    }
}

TEST_F(Mouse, MotionToWhereItIsPostsAndGathersNothing)
{
    QEL_QueueMotionEvent(0, 0, 100, 100);
    int dx, dy;
    // Reading the gathered motion also clears it, so this call discards the move to 100, 100 and
    // the read further down shows only what the repeated motion added.
    QEL_GetRelativeMouseState(&dx, &dy);
    Drain();
    EXPECT_EQ(QEL_QueueMotionEvent(0, 0, 100, 100), 0);
    EXPECT_EQ(Queued(), 0);
    QEL_GetRelativeMouseState(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(Mouse, RelativeMotionMovesFromTheCurrentPositionAndReportsTheStepAsGiven)
{
    QEL_QueueMotionEvent(0, 0, 630, 10);
    Drain();
    // 630 + 20 would be 650 and is held at 639, while 10 - 5 gives 5 and needs no clamping.
    ASSERT_EQ(QEL_QueueMotionEvent(0, 1, 20, -5), 1);
    const QEL_Event e = Only();
    EXPECT_EQ(e.motion.x, 639); // clamped...
    EXPECT_EQ(e.motion.y, 5);
    EXPECT_EQ(e.motion.xrel, 20); // ...but the step is the one given
    EXPECT_EQ(e.motion.yrel, -5);
    int dx, dy;
    EXPECT_EQ(QEL_GetRelativeMouseState(&dx, &dy), 0);
    // The gathered motion adds up the steps as given, so x comes to 650 although the mouse itself
    // stopped at 639.
    EXPECT_EQ(dx, 630 + 20);
    EXPECT_EQ(dy, 10 - 5);
    QEL_GetRelativeMouseState(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    // A relative step of nothing posts nothing.
    EXPECT_EQ(QEL_QueueMotionEvent(0, 1, 0, 0), 0);
}

TEST_F(Mouse, ACentredPictureHasItsOffsetTakenOff)
{
    FakeVideo video;
    // The picture sits 80 in and 60 down, which leaves 800 - 2 * 80 by 600 - 2 * 60, the same 640
    // by 480 as the mouse range. A raw 100, 100 therefore becomes 20, 40.
    video.SetScreen(800, 600, 80, 60);
    ASSERT_EQ(QEL_QueueMotionEvent(0, 0, 100, 100), 1);
    QEL_Event e = Only();
    EXPECT_EQ(e.motion.x, 20);
    EXPECT_EQ(e.motion.y, 40);
    ASSERT_EQ(QEL_QueueMotionEvent(0, 0, 80, 60), 1);
    e = Only();
    EXPECT_EQ(e.motion.x, 0);
    EXPECT_EQ(e.motion.y, 0);
    // Buttons at a position are corrected the same way.
    ASSERT_EQ(QEL_QueueButtonEvent(1, QEL_BUTTON_LEFT, 90, 75), 1);
    e = Only();
    EXPECT_EQ(e.button.x, 10);
    EXPECT_EQ(e.button.y, 15);
    // A button event with a position moves the mouse as well: the state follows to 90 - 80 and 75
    // - 60.
    int x, y;
    QEL_GetMouseState(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 15);
}

TEST_F(Mouse, EveryButtonCallPostsAndKeepsTheBits)
{
    QEL_QueueMotionEvent(0, 0, 30, 40);
    Drain();
    EXPECT_EQ(QEL_QueueButtonEvent(1, QEL_BUTTON_LEFT, 0, 0), 1);
    // Pressing a button already held posts again but leaves the mask as it was. The state 3 tried
    // below is refused, so four calls leave three events.
    EXPECT_EQ(QEL_QueueButtonEvent(1, QEL_BUTTON_LEFT, 0, 0), 1);
    EXPECT_EQ(QEL_QueueButtonEvent(1, QEL_BUTTON_RIGHT, 0, 0), 1);
    EXPECT_EQ(QEL_QueueButtonEvent(3, QEL_BUTTON_RIGHT, 0, 0), 0);
    EXPECT_EQ(QEL_GetMouseState(nullptr, nullptr), QEL_BUTTON_LMASK | QEL_BUTTON_RMASK);
    const auto events = Drain();
    ASSERT_EQ(events.size(), 3u);
    for (const auto &e : events) {
        EXPECT_EQ(e.type, QEL_MOUSEBUTTONDOWN);
        EXPECT_EQ(e.button.state, 1);
        EXPECT_EQ(e.button.x, 30); // 0, 0 means where the mouse is
        EXPECT_EQ(e.button.y, 40);
    }
    EXPECT_EQ(events[2].button.button, QEL_BUTTON_RIGHT);

    // Motion reports the buttons held unless it is given its own.
    QEL_QueueMotionEvent(0, 0, 31, 40);
    EXPECT_EQ(Only().motion.state, QEL_BUTTON_LMASK | QEL_BUTTON_RMASK);
    QEL_QueueMotionEvent(QEL_BUTTON_MMASK, 0, 32, 40);
    EXPECT_EQ(Only().motion.state, QEL_BUTTON_MMASK);
    // The mask given with a motion replaces the held buttons, not just the one in the event: left
    // and right are gone here without a release having been posted.
    EXPECT_EQ(QEL_GetMouseState(nullptr, nullptr), QEL_BUTTON_MMASK);

    // A button at one new coordinate keeps the other; the move gathers nothing.
    int dx, dy;
    // Empties the gathered motion first. The button event below then moves y from 40 to 90, and dy
    // must still read 0.
    QEL_GetRelativeMouseState(&dx, &dy);
    ASSERT_EQ(QEL_QueueButtonEvent(0, QEL_BUTTON_MIDDLE, 0, 90), 1);
    const QEL_Event up = Only();
    EXPECT_EQ(up.type, QEL_MOUSEBUTTONUP);
    EXPECT_EQ(up.button.x, 32);
    EXPECT_EQ(up.button.y, 90);
    QEL_GetRelativeMouseState(&dx, &dy);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(QEL_GetMouseState(nullptr, nullptr), 0);
}

TEST_F(Mouse, ResetAndLosingActivityReleaseTheButtonsInOrder)
{
    // Pressed out of order on purpose: the releases must come by rising button number, not in the
    // order of the presses.
    for (uint8_t b : {5, 1, 3})
        QEL_QueueButtonEvent(1, b, 0, 0);
    Drain();
    QEL_ResetMouse();
    auto events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].button.button, 1);
    EXPECT_EQ(events[1].button.button, 3);
    EXPECT_EQ(events[2].button.button, 5);
    for (const auto &e : events)
        EXPECT_EQ(e.type, QEL_MOUSEBUTTONUP);

    QEL_QueueButtonEvent(1, 2, 0, 0);
    Drain();
    // The loss of activity is posted ahead of the release it causes, so a reader of the queue
    // learns of the loss first.
    ASSERT_EQ(QEL_QueueActiveEvent(0, QEL_APPACTIVE), 1);
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, QEL_ACTIVEEVENT);
    EXPECT_EQ(events[1].type, QEL_MOUSEBUTTONUP);
    EXPECT_EQ(events[1].button.button, 2);
}

using AppState = EventLoop;

TEST_F(AppState, ActiveEventsReportOnlyChanges)
{
    EXPECT_EQ(QEL_GetAppState(), QEL_APPMOUSEFOCUS | QEL_APPINPUTFOCUS | QEL_APPACTIVE);
    EXPECT_EQ(QEL_QueueActiveEvent(1, QEL_APPACTIVE), 0);
    // One call may change several bits and posts a single event carrying both of them. Losing
    // QEL_APPACTIVE again below changes nothing and posts nothing.
    ASSERT_EQ(QEL_QueueActiveEvent(0, QEL_APPMOUSEFOCUS | QEL_APPACTIVE), 1);
    EXPECT_EQ(QEL_GetAppState(), QEL_APPINPUTFOCUS);
    EXPECT_EQ(QEL_QueueActiveEvent(0, QEL_APPACTIVE), 0);
    ASSERT_EQ(QEL_QueueActiveEvent(1, QEL_APPACTIVE), 1);
    const auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].active.gain, 0);
    EXPECT_EQ(events[0].active.state, QEL_APPMOUSEFOCUS | QEL_APPACTIVE);
    EXPECT_EQ(events[1].active.gain, 1);
    EXPECT_EQ(events[1].active.state, QEL_APPACTIVE);

    // The state changes even while active events are ignored, and a new loop
    // starts with everything gained.
    QEL_EventState(QEL_ACTIVEEVENT, QEL_IGNORE);
    // The return value tells whether an event was posted, not whether the state changed: it is 0
    // here although the input focus is gone.
    EXPECT_EQ(QEL_QueueActiveEvent(0, QEL_APPINPUTFOCUS), 0);
    EXPECT_EQ(QEL_GetAppState(), QEL_APPACTIVE);
    QEL_StopEventLoop();
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    EXPECT_EQ(QEL_GetAppState(), QEL_APPMOUSEFOCUS | QEL_APPINPUTFOCUS | QEL_APPACTIVE);
}

} // namespace

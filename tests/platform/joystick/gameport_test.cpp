// Joysticks over the stand-in's game port: what is found for each answer of
// the port, the configured stick, axis scaling with its saturation and noise
// floor, buttons (active-low bits and stick B's axes as switches), the open
// list, the error texts, and polling from the event thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os2/gamedd.h"
#include "os2emu/control.h"
#include "os2emu/control_gamedd.h"
#include "platform/events/events_internal.h"
#include "platform/joystick/joystick_internal.h"
#include "qel.h"
#include "support/eventually.h"

namespace {

class GamePort : public ::testing::Test {
protected:
    os2emu_GamePort port{};
    // The joystick subsystem is left out of this QEL_Init so that a test can change the port or
    // the environment before Start brings it up.
    void SetUp() override
    {
        os2emu_GameReset();
        unsetenv("QEL_OS2_JOYSTICK");
        os2emu_GameDefaultPort(&port);
        ASSERT_EQ(QEL_Init(QEL_INIT_NOSIGNALS), 0);
    }
    // The event loop stops first, since its thread may be reading the joysticks that QEL_Quit
    // closes. Handles are counted after the quit and before the reset, so a handle left open by
    // the library shows up as a failure.
    void TearDown() override
    {
        QEL_StopEventLoop();
        QEL_Quit();
        EXPECT_EQ(os2emu_GameOpenHandles(), 0);
        os2emu_GameReset();
        unsetenv("QEL_OS2_JOYSTICK");
    }
    // Returns the result of the initialisation unchecked, as some tests expect -1. Clearing the
    // error first means a text found afterwards comes from this start.
    int Start()
    {
        os2emu_GameConfigure(&port);
        QEL_ClearError();
        return QEL_InitSubSystem(QEL_INIT_JOYSTICK);
    }
    // Every calibration the same: offset 0 and a scale of 1 each way, so that
    // positions come out unchanged.
    void UnitCalibration()
    {
        // The three numbers are the lower bound, the centre and the upper bound. A reading is
        // shifted by centre + 1, here 0, and the scales are 32768 / 32768 and 32767 / 32767.
        for (GAME_AXIS_CALIB *c : {&port.calib.Ax, &port.calib.Ay, &port.calib.Bx, &port.calib.By})
            *c = {-32768, -1, 32767};
    }
    // Buttons are active low, so the default 0xF0 has all four bits set and nothing pressed. The
    // readings are kept in port too, so a later Start begins with them.
    void SetStatus(int16_t ax, int16_t ay, int16_t bx, int16_t by, uint16_t buttons = 0xF0)
    {
        port.status.Ax = ax;
        port.status.Ay = ay;
        port.status.Bx = bx;
        port.status.By = by;
        port.status.buttons = buttons;
        os2emu_GameSetStatus(&port.status);
    }
    // The events one read of the open joysticks posts.
    static std::vector<QEL_Event> Poll()
    {
        // QEL_PeepEvents takes what is queued without pumping, so the result holds the events of
        // this single update and any that were waiting before it.
        QEL_JoystickUpdate();
        std::vector<QEL_Event> out;
        QEL_Event e;
        while (QEL_PeepEvents(&e, 1, QEL_GETEVENT, QEL_ALLEVENTS) == 1)
            out.push_back(e);
        return out;
    }
};

// Returning a std::string makes the comparisons go by content; two plain character pointers would
// be compared by address.
std::string Error() { return QEL_GetError(); }

TEST_F(GamePort, AMachineWithoutAGamePortHasNoJoysticks)
{
    // Removes the port that SetUp described but never configured. A machine without one is no
    // failure: the initialisation succeeds with no sticks and leaves the reason in the error text.
    os2emu_GameReset();
    ASSERT_EQ(QEL_InitSubSystem(QEL_INIT_JOYSTICK), 0);
    EXPECT_EQ(QEL_NumJoysticks(), 0);
    EXPECT_EQ(Error(), "Could not open Joystick Port.");
    EXPECT_EQ(QEL_JoystickOpen(0), nullptr);
    EXPECT_EQ(Error(), "There are 0 joysticks available");
}

struct Found {
    const char *name;
    int axes, buttons;
};

TEST_F(GamePort, WhatIsFoundFollowsTheSticksInUseAndAnswering)
{
    // In answered, the low two bits are stick A's axes and the next two stick B's; a single bit,
    // as in 0x01, is enough for A to count. With both sticks there, A reports four axes because it
    // takes in B's two, and with A alone it reports two. A counter that moves slowly is tolerated,
    // but one that never moves fails the start, while an old driver only leaves no sticks.
    const struct {
        const char *what;
        uint16_t use_a, use_b;
        uint8_t answered;
        uint32_t counter_every;
        uint32_t version;
        int result;
        const char *error; // null: none expected
        std::vector<Found> found;
    } cases[] = {
        {"both", 1, 1, 0x0F, 1, 0x20, 0, nullptr, {{"Default Joystick A", 4, 4}, {"Default Joystick B", 2, 2}}},
        {"only A in use", 1, 0, 0x0F, 1, 0x20, 0, nullptr, {{"Default Joystick A", 2, 4}}},
        {"only B answers", 1, 1, 0x0C, 1, 0x20, 0, nullptr, {{"Default Joystick B", 2, 2}}},
        {"only A answers", 1, 1, 0x01, 1, 0x20, 0, nullptr, {{"Default Joystick A", 2, 4}}},
        {"none answers", 1, 1, 0x00, 1, 0x20, 0, nullptr, {}},
        {"none in use", 0, 0, 0x0F, 1, 0x20, 0, nullptr, {}},
        {"slow counter", 1, 1, 0x0F, 7, 0x21, 0, nullptr, {{"Default Joystick A", 4, 4}, {"Default Joystick B", 2, 2}}},
        {"counter stuck", 1, 1, 0x0F, 0, 0x20, -1, "Could not call joystick port.", {}},
        {"old driver", 1, 1, 0x0F, 1, 0x10, 0, "Driver too old. At least IBM driver version 2.0 required.", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        port.parms.useA = c.use_a;
        port.parms.useB = c.use_b;
        port.answered = c.answered;
        port.counter_every = c.counter_every;
        port.version = c.version;
        ASSERT_EQ(Start(), c.result);
        if (c.error) {
            EXPECT_EQ(Error(), c.error);
        }
        // This has to end the test on a mismatch, because the loop below uses the joystick number
        // as an index into found.
        ASSERT_EQ(QEL_NumJoysticks(), static_cast<int>(c.found.size()));
        for (int i = 0; i < QEL_NumJoysticks(); ++i) {
            EXPECT_STREQ(QEL_JoystickName(i), c.found[i].name);
            QEL_Joystick *j = QEL_JoystickOpen(i);
            ASSERT_NE(j, nullptr);
            EXPECT_EQ(QEL_JoystickIndex(j), i);
            EXPECT_EQ(QEL_JoystickNumAxes(j), c.found[i].axes);
            EXPECT_EQ(QEL_JoystickNumButtons(j), c.found[i].buttons);
            EXPECT_EQ(QEL_JoystickNumHats(j), 0);
            EXPECT_EQ(QEL_JoystickNumBalls(j), 0);
        }
        // All four axes are sampled even if one stick is in use. The cases left out are those that
        // fail, stop at the driver version or have no stick in use.
        if (c.result == 0 && c.version >= 0x20 && c.use_a + c.use_b) {
            EXPECT_EQ(os2emu_GameSampleAxes(), 0x0F);
        }
        // The joysticks opened above are left to the quit to close. It also runs after a failed
        // start, and no handle may remain in either case.
        QEL_QuitSubSystem(QEL_INIT_JOYSTICK);
        EXPECT_EQ(os2emu_GameOpenHandles(), 0);
        os2emu_GameReset();
    }
}

TEST_F(GamePort, FailedReadsOfThePort)
{
    // A version that cannot be read is treated like an old driver: success with no sticks. Failing
    // to read the parameters, the calibration or the sample makes the initialisation itself fail.
    const struct {
        uint32_t function;
        int result;
        const char *error;
    } cases[] = {
        {GAME_GET_VERSION, 0, "Could not get Joystick Driver version."},
        {GAME_GET_PARMS, -1, "Could not read joystick port."},
        {GAME_GET_CALIB, -1, "Could not read callibration data."},
        {GAME_GET_SAMPLE, -1, "Could not call joystick port."},
        {GAME_SET_SAMPLE, 0, nullptr}, // no sampling: no stick is taken to be there
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        // Done by hand instead of through Start, because the failure has to be set up between
        // configuring the port and initialising the joysticks.
        os2emu_GameConfigure(&port);
        os2emu_GameFail(c.function, 31, -1);
        QEL_ClearError();
        EXPECT_EQ(QEL_InitSubSystem(QEL_INIT_JOYSTICK), c.result);
        EXPECT_EQ(QEL_NumJoysticks(), 0);
        if (c.error) {
            EXPECT_EQ(Error(), c.error);
        }
        QEL_QuitSubSystem(QEL_INIT_JOYSTICK);
        EXPECT_EQ(os2emu_GameOpenHandles(), 0);
        os2emu_GameReset();
    }
}

TEST_F(GamePort, AConfiguredStickOnPortA)
{
    const std::string long_name(200, 'q');
    // A setting gives a name, quoted if it has spaces, then axes and buttons. Axes stop at 4. Four
    // buttons are real and each of B's axes not used as an axis adds two: 2 axes allow 4 + 2 * 2 =
    // 8 buttons, 3 allow 6 and 4 allow 4, so the 10 asked for become 8 or 4. The two further
    // numbers bring no hats or balls.
    const struct {
        std::string setting;
        const char *name;
        int axes, buttons;
    } cases[] = {
        {"\"My Pad X\" 4 10 1 1", "My Pad X", 4, 4},
        {"pad 2 10 0 0", "pad", 2, 8},
        {"pad 3 9", "pad", 3, 6},
        {"pad 6 2", "pad", 4, 2},
        {"'no buttons' 1 0", "no buttons", 1, 0},
        {long_name + " 2 2", nullptr, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        setenv("QEL_OS2_JOYSTICK", c.setting.c_str(), 1);
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(QEL_NumJoysticks(), 1);
        // A name longer than 127 characters is cut to its first 127.
        EXPECT_EQ(std::string(QEL_JoystickName(0)), c.name ? std::string(c.name) : long_name.substr(0, 127));
        QEL_Joystick *j = QEL_JoystickOpen(0);
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(QEL_JoystickNumAxes(j), c.axes);
        EXPECT_EQ(QEL_JoystickNumButtons(j), c.buttons);
        EXPECT_EQ(QEL_JoystickNumHats(j), 0);
        EXPECT_EQ(QEL_JoystickNumBalls(j), 0);
        QEL_QuitSubSystem(QEL_INIT_JOYSTICK);
    }
    // A negative button count is refused outright, not clamped: the start fails, names the
    // variable in the error and leaves no joystick.
    setenv("QEL_OS2_JOYSTICK", "pad 2 -1", 1);
    EXPECT_EQ(Start(), -1);
    EXPECT_NE(Error().find("QEL_OS2_JOYSTICK"), std::string::npos);
    EXPECT_EQ(QEL_NumJoysticks(), 0);
}

TEST_F(GamePort, AxesMoveBeyondTheNoiseFloorAndSaturate)
{
    UnitCalibration();
    // The scales are whole-number divisions, 32768 / 128 = 256 and 32767 / 127 = 258, so a reading
    // of 100 gives 25800.
    port.calib.Ay = {-128, -1, 127}; // 256 below the centre, 258 above
    ASSERT_EQ(Start(), 0);
    // Without the event thread only Poll reads the port, which is what makes exact event counts
    // possible.
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    QEL_Joystick *j = QEL_JoystickOpen(0);
    ASSERT_NE(j, nullptr);

    // Each step is compared with the last value that was accepted, not with the last reading, and
    // a difference of 256 or more counts. The step from 32767 to -32768 is a distance of 65535,
    // which does not fit in 16 bits, so the comparison needs a wider type.
    const struct {
        int16_t ax, ay;
        int16_t want_ax, want_ay;
        int events;
    } steps[] = {
        {200, 0, 0, 0, 0},           // 200 is noise
        {300, 0, 300, 0, 1},         // 300 is not
        {32767, 0, 32767, 0, 1},
        {-32768, 0, -32768, 0, 1},   // a full-range jump is a change
        {-32768, 100, -32768, 25800, 1},
        {-32768, 200, -32768, 32767, 1},    // 51600 saturates
        {-32768, -200, -32768, -32768, 1},  // -51200 too
        {-32513, -200, -32768, -32768, 0},  // 255 from where it was: noise
        {-32512, -200, -32512, -32768, 1},  // 256: a change
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << s.ax << "," << s.ay);
        SetStatus(s.ax, s.ay, 0, 0);
        const auto events = Poll();
        EXPECT_EQ(static_cast<int>(events.size()), s.events);
        EXPECT_EQ(QEL_JoystickGetAxis(j, 0), s.want_ax);
        if (s.events == 1) {
            EXPECT_EQ(QEL_JoystickGetAxis(j, 1), s.want_ay);
        }
        for (const auto &e : events) {
            EXPECT_EQ(e.type, QEL_JOYAXISMOTION);
            EXPECT_EQ(e.jaxis.which, 0);
            EXPECT_EQ(e.jaxis.value, QEL_JoystickGetAxis(j, e.jaxis.axis));
        }
    }
}

TEST_F(GamePort, ACalibrationBoundOfZeroScalesByTheDistanceFromTheCentre)
{
    // The default port: lower 0, centre 500, upper 1000.
    ASSERT_EQ(Start(), 0);
    QEL_Joystick *j = QEL_JoystickOpen(0);
    ASSERT_NE(j, nullptr);
    // With the centre at 500 the shift is 501. Reading 0 gives -501, and as a lower bound of 0
    // cannot be divided by, the scale is 32768 / 501 = 65, making -32565. Reading 1000 gives 499
    // times 32767 / 1000 = 32, making 15968.
    SetStatus(0, 1000, 500, 500);
    QEL_JoystickUpdate();
    EXPECT_EQ(QEL_JoystickGetAxis(j, 0), -501 * (32768 / 501));
    EXPECT_EQ(QEL_JoystickGetAxis(j, 1), 499 * (32767 / 1000));
}

TEST_F(GamePort, ButtonsAreActiveLowBitsOfTheirStick)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    QEL_Joystick *a = QEL_JoystickOpen(0);
    QEL_Joystick *b = QEL_JoystickOpen(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SetStatus(500, 500, 500, 500);
    Poll(); // the centre position reads slightly off 0 with this calibration

    // Stick A also reports B's two bits, as its buttons 2 and 3, so the same bit appears under a
    // different number on each stick.
    const struct {
        QEL_Joystick *joystick;
        uint16_t bit;
        int button;
    } cases[] = {
        {a, GAME_BUTTON_A1, 0}, {a, GAME_BUTTON_A2, 1}, {a, GAME_BUTTON_B1, 2},
        {a, GAME_BUTTON_B2, 3}, {b, GAME_BUTTON_B1, 0}, {b, GAME_BUTTON_B2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << QEL_JoystickIndex(c.joystick) << " bit " << c.bit);
        SetStatus(500, 500, 500, 500, static_cast<uint16_t>(0xF0 & ~c.bit));
        auto events = Poll();
        bool seen = false;
        // With both sticks open, one of B's bits posts an event for each of them; those of the
        // other stick are passed over here.
        for (const auto &e : events) {
            if (e.jbutton.which != QEL_JoystickIndex(c.joystick))
                continue;
            seen = true;
            EXPECT_EQ(e.type, QEL_JOYBUTTONDOWN);
            EXPECT_EQ(e.jbutton.button, c.button);
            EXPECT_EQ(e.jbutton.state, 1);
        }
        EXPECT_TRUE(seen);
        EXPECT_EQ(QEL_JoystickGetButton(c.joystick, c.button), 1);
        // Held: nothing more.
        EXPECT_TRUE(Poll().empty());
        EXPECT_TRUE(Poll().empty());
        SetStatus(500, 500, 500, 500, 0xF0);
        events = Poll();
        ASSERT_FALSE(events.empty());
        // The releases are checked for both sticks, since letting go of the bit raises the button
        // on each one that reports it.
        for (const auto &e : events)
            EXPECT_EQ(e.type, QEL_JOYBUTTONUP);
        EXPECT_EQ(QEL_JoystickGetButton(c.joystick, c.button), 0);
        EXPECT_TRUE(Poll().empty());
    }
}

TEST_F(GamePort, StickBAxesServeAsButtonsFiveToEight)
{
    // Two axes leave both of B's free, and 4 real buttons plus 4 from those axes make the 8 asked
    // for.
    setenv("QEL_OS2_JOYSTICK", "switches 2 8", 1);
    ASSERT_EQ(Start(), 0); // thresholds 250 and 750 on both of B's axes
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    QEL_Joystick *j = QEL_JoystickOpen(0);
    ASSERT_NE(j, nullptr);
    SetStatus(500, 500, 500, 500);
    // Throws away what the first reading posts, so that each step below counts only its own
    // changes.
    Poll();
    // Bits 0 and 1 are bx and by below 250, bits 2 and 3 are bx and by above 750. So 900, 100
    // gives 0x4 | 0x2 = 0x6, and 251, 749 lies just inside both thresholds and presses nothing.
    const struct {
        int16_t bx, by;
        uint8_t pressed; // bits of buttons 5 to 8
    } steps[] = {
        {100, 500, 0x1}, {100, 500, 0x1}, {900, 500, 0x4}, {900, 100, 0x6},
        {500, 900, 0x8}, {251, 749, 0x0}, {249, 751, 0x9},
    };
    uint8_t before = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << s.bx << "," << s.by);
        SetStatus(500, 500, s.bx, s.by);
        const auto events = Poll();
        // One event is due for each button that changed: going from 0x6 to 0x8 releases two and
        // presses one, which makes three. A's axes stay at 500 and add none.
        int changes = 0;
        for (int b = 0; b < 4; ++b) {
            const bool now = (s.pressed >> b) & 1;
            EXPECT_EQ(QEL_JoystickGetButton(j, 4 + b), now ? 1 : 0) << b;
            changes += now != (((before >> b) & 1) != 0);
        }
        EXPECT_EQ(static_cast<int>(events.size()), changes);
        before = s.pressed;
    }
}

TEST_F(GamePort, OpeningIsCountedAndQuittingClosesEverything)
{
    ASSERT_EQ(Start(), 0);
    QEL_Joystick *first = QEL_JoystickOpen(0);
    ASSERT_NE(first, nullptr);
    // A second open returns the same joystick and needs a second close. QEL_JoystickOpened answers
    // yes or no, so it stays 1 until the last close.
    EXPECT_EQ(QEL_JoystickOpen(0), first);
    EXPECT_EQ(QEL_JoystickOpened(0), 1);
    EXPECT_EQ(QEL_JoystickOpened(1), 0);
    QEL_JoystickClose(first);
    EXPECT_EQ(QEL_JoystickOpened(0), 1);
    QEL_JoystickClose(first);
    EXPECT_EQ(QEL_JoystickOpened(0), 0);

    QEL_Joystick *a = QEL_JoystickOpen(0);
    QEL_Joystick *b = QEL_JoystickOpen(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(QEL_JoystickOpen(0), a);
    // Closing the first keeps the second listed and read.
    QEL_JoystickClose(a);
    QEL_JoystickClose(a);
    EXPECT_EQ(QEL_JoystickOpened(1), 1);
    // Both of B's axes at 0 scale to about -32565, far from any resting value, so the check below
    // shows that B was really read.
    SetStatus(500, 500, 0, 0);
    QEL_JoystickUpdate();
    EXPECT_LT(QEL_JoystickGetAxis(b, 0), -30000);
    // Opened twice and never closed, so the quit has to close it whatever its count.
    QEL_JoystickOpen(0);
    QEL_JoystickOpen(0);
    QEL_QuitSubSystem(QEL_INIT_JOYSTICK);
    EXPECT_EQ(QEL_JoystickOpened(0), 0);
    EXPECT_EQ(QEL_JoystickOpened(1), 0);
    EXPECT_EQ(QEL_NumJoysticks(), 0);
    EXPECT_EQ(os2emu_GameOpenHandles(), 0);
}

TEST_F(GamePort, ErrorTexts)
{
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(QEL_JoystickName(2), nullptr);
    EXPECT_EQ(Error(), "There are 2 joysticks available");
    EXPECT_EQ(QEL_JoystickName(-1), nullptr);
    EXPECT_EQ(QEL_JoystickOpen(5), nullptr);

    // Without a joystick the index, the counts and the ball give -1, but axes, buttons and hats
    // give 0, which cannot be told from a resting state except by the error text. Closing null is
    // accepted.
    EXPECT_EQ(QEL_JoystickIndex(nullptr), -1);
    EXPECT_EQ(Error(), "Joystick hasn't been opened yet");
    EXPECT_EQ(QEL_JoystickNumAxes(nullptr), -1);
    EXPECT_EQ(QEL_JoystickNumButtons(nullptr), -1);
    EXPECT_EQ(QEL_JoystickGetAxis(nullptr, 0), 0);
    EXPECT_EQ(QEL_JoystickGetButton(nullptr, 0), 0);
    EXPECT_EQ(QEL_JoystickGetHat(nullptr, 0), 0);
    EXPECT_EQ(QEL_JoystickGetBall(nullptr, 0, nullptr, nullptr), -1);
    QEL_JoystickClose(nullptr);

    // Joystick 1 is stick B with two axes and two buttons, so 2 is the first number out of range
    // for both.
    QEL_Joystick *j = QEL_JoystickOpen(1);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(QEL_JoystickGetAxis(j, 2), 0);
    EXPECT_EQ(Error(), "Joystick only has 2 axes");
    EXPECT_EQ(QEL_JoystickGetAxis(j, -1), 0);
    EXPECT_EQ(QEL_JoystickGetButton(j, 2), 0);
    EXPECT_EQ(Error(), "Joystick only has 2 buttons");
    EXPECT_EQ(QEL_JoystickGetHat(j, 0), 0);
    EXPECT_EQ(Error(), "Joystick only has 0 hats");
    // The 7 is a marker: a ball that does not exist must leave the caller's value as it was.
    int dx = 7, dy = 7;
    EXPECT_EQ(QEL_JoystickGetBall(j, 0, &dx, &dy), -1);
    EXPECT_EQ(Error(), "Joystick only has 0 balls");
    EXPECT_EQ(dx, 7);

    // A status that cannot be read changes nothing.
    const int16_t before = QEL_JoystickGetAxis(j, 0);
    // If this status were read, B's first axis would go to about -32565; the failure set up next
    // has to keep it at before.
    SetStatus(500, 500, 0, 0);
    os2emu_GameFail(GAME_GET_STATUS, 31, 1);
    QEL_ClearError();
    QEL_JoystickUpdate();
    EXPECT_EQ(Error(), "Could not read joystick status.");
    EXPECT_EQ(QEL_JoystickGetAxis(j, 0), before);
}

TEST_F(GamePort, TheEventThreadReadsOpenJoysticks)
{
    UnitCalibration();
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(QEL_StartEventLoop(QEL_INIT_EVENTTHREAD), 0);
    QEL_Joystick *j = QEL_JoystickOpen(1);
    ASSERT_NE(j, nullptr);
    // Stick B is joystick 1. With the unit calibration 12000 comes through unchanged, and the
    // cleared GAME_BUTTON_B2 bit is its button 1.
    SetStatus(0, 0, 12000, 0, static_cast<uint16_t>(0xF0 & ~GAME_BUTTON_B2));
    // Both flags outlive a single try, because polling removes the events and the axis and the
    // button may be seen in different tries.
    bool axis = false, button = false;
    EXPECT_TRUE(qeltest::Eventually([&] {
        QEL_Event e;
        while (QEL_PollEvent(&e)) {
            axis |= e.type == QEL_JOYAXISMOTION && e.jaxis.which == 1 && e.jaxis.value == 12000;
            button |= e.type == QEL_JOYBUTTONDOWN && e.jbutton.which == 1 && e.jbutton.button == 1;
        }
        return axis && button;
    }));

    EXPECT_EQ(QEL_JoystickEventState(QEL_QUERY), 1);
    // One call covers the joystick event types together, as the query for QEL_JOYBUTTONUP shows,
    // and leaves others such as QEL_KEYDOWN enabled.
    EXPECT_EQ(QEL_JoystickEventState(QEL_IGNORE), QEL_IGNORE);
    EXPECT_EQ(QEL_JoystickEventState(QEL_QUERY), 0);
    EXPECT_EQ(QEL_EventState(QEL_JOYBUTTONUP, QEL_QUERY), 0);
    EXPECT_EQ(QEL_EventState(QEL_KEYDOWN, QEL_QUERY), 1);
    EXPECT_EQ(QEL_JoystickEventState(QEL_ENABLE), QEL_ENABLE);
    QEL_JoystickClose(j);
}

} // namespace

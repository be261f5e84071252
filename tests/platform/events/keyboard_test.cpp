// The keyboard: modifiers in key events, lock keys for each
// QEL_DISABLE_LOCK_KEYS setting, the translation flag, releases on reset and
// focus loss, key repeat on the stand-in's clock, and key names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "event_fixture.h"
#include "support/eventually.h"

namespace {

using namespace qeltest;

using Keyboard = EventLoop;

// Posts a key change as a driver would. info.mod stays 0 because the library fills in the
// modifiers itself. Returns 1 when an event was posted and 0 when the key change was ignored or
// refused.
int Key(uint8_t state, uint32_t code, uint16_t unicode = 0, uint8_t scancode = 0)
{
    QEL_KeyInfo info{};
    info.scancode = scancode;
    info.code = code;
    info.unicode = unicode;
    return QEL_QueueKeyEvent(state, &info);
}

TEST_F(Keyboard, AModifierKeyReportsTheModifiersBeforeItsPressAndAfterItsRelease)
{
    ASSERT_EQ(Key(1, QEL_KEY_LSHIFT), 1);
    EXPECT_EQ(QEL_GetModState(), static_cast<uint32_t>(QEL_MOD_LSHIFT));
    ASSERT_EQ(Key(1, QEL_KEY_a, 'A', 30), 1);
    ASSERT_EQ(Key(0, QEL_KEY_LSHIFT), 1);
    EXPECT_EQ(QEL_GetModState(), 0u);

    const auto events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, QEL_KEYDOWN);
    EXPECT_EQ(events[0].key.state, 1);
    EXPECT_EQ(events[0].key.info.code, static_cast<uint32_t>(QEL_KEY_LSHIFT));
    // The event is built before the press sets the shift bit, while the release clears the bit
    // first, so neither shift event carries it.
    EXPECT_EQ(events[0].key.info.mod, 0u);
    // The driver's scan code and character are carried as they came.
    EXPECT_EQ(events[1].key.info.mod, static_cast<uint32_t>(QEL_MOD_LSHIFT));
    EXPECT_EQ(events[1].key.info.unicode, 'A');
    EXPECT_EQ(events[1].key.info.scancode, 30);
    EXPECT_EQ(events[2].type, QEL_KEYUP);
    EXPECT_EQ(events[2].key.state, 0);
    EXPECT_EQ(events[2].key.info.mod, 0u);
}

TEST_F(Keyboard, KeysThatDoNotMovePostNothing)
{
    ASSERT_EQ(Key(1, QEL_KEY_x), 1);
    EXPECT_EQ(Key(1, QEL_KEY_x), 0);
    EXPECT_EQ(Key(0, QEL_KEY_y), 0);
    // State 2 is neither press nor release and is refused.
    EXPECT_EQ(Key(2, QEL_KEY_y), 0);
    // A second press of a modifier changes nothing either.
    ASSERT_EQ(Key(1, QEL_KEY_RCTRL), 1);
    // Clears the modifier bits but leaves the key down in the state table. The next press is then
    // a second press of a held key, and the bits staying 0 show that it was ignored before it
    // could touch them.
    QEL_SetModState(0);
    EXPECT_EQ(Key(1, QEL_KEY_RCTRL), 0);
    EXPECT_EQ(QEL_GetModState(), 0u);
    // Codes beyond the table are refused.
    EXPECT_EQ(Key(1, QEL_KEY_LAST), 0);
    EXPECT_EQ(Drain().size(), 2u);

    int count = 0;
    const uint8_t *state = QEL_GetKeyState(&count);
    EXPECT_EQ(count, QEL_KEY_LAST);
    EXPECT_EQ(state[QEL_KEY_x], 1);
    EXPECT_EQ(state[QEL_KEY_y], 0);
    // The same table comes back on a second call, and the count is optional.
    EXPECT_EQ(QEL_GetKeyState(nullptr), state);
}

TEST_F(Keyboard, NoKeyIsPostedEveryTime)
{
    // Code 0 (a scan code the driver does not know) keeps no state.
    EXPECT_EQ(Key(1, QEL_KEY_UNKNOWN, 0, 255), 1);
    EXPECT_EQ(Key(1, QEL_KEY_UNKNOWN, 0, 255), 1);
    EXPECT_EQ(Drain().size(), 2u);
}

// One value of the variable, with whether each lock key then behaves as an ordinary key, sending
// an event for press and release alike.
struct LockCase {
    const char *setting; // null: unset
    bool caps_ordinary;
    bool num_ordinary;
};

class LockKeys : public EventLoop, public ::testing::WithParamInterface<LockCase> {
protected:
    void SetUp() override
    {
        // The variable is put in place before the loop starts, so that start-up can already see
        // it.
        if (GetParam().setting)
            setenv("QEL_DISABLE_LOCK_KEYS", GetParam().setting, 1);
        else
            unsetenv("QEL_DISABLE_LOCK_KEYS");
        EventLoop::SetUp();
    }
    void TearDown() override
    {
        EventLoop::TearDown();
        // The environment belongs to the whole process, so a setting left behind would reach later
        // tests.
        unsetenv("QEL_DISABLE_LOCK_KEYS");
    }
};

// What one key movement led to. The type and bit_in_event mean something only when posted is true.
struct Seen {
    bool posted;
    uint8_t type;
    bool bit_in_event;
    bool bit_after;
};

TEST_P(LockKeys, PressReleasePressRelease)
{
    const struct {
        uint32_t code;
        uint32_t bit;
        bool ordinary;
    } keys[] = {{QEL_KEY_CAPSLOCK, QEL_MOD_CAPS, GetParam().caps_ordinary},
                {QEL_KEY_NUMLOCK, QEL_MOD_NUM, GetParam().num_ordinary}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.code);
        std::vector<Seen> seen;
        // Two full strokes, so the lock goes on and off again. The queue is drained after each
        // step to tie an event to the movement that caused it.
        for (uint8_t state : {1, 0, 1, 0}) {
            Key(state, k.code);
            const auto events = Drain();
            ASSERT_LE(events.size(), 1u);
            Seen s{!events.empty(), 0, false, (QEL_GetModState() & k.bit) != 0};
            if (s.posted) {
                s.type = events[0].type;
                s.bit_in_event = (events[0].key.info.mod & k.bit) != 0;
            }
            seen.push_back(s);
        }
        // The bit toggles on every press, whatever the mode.
        EXPECT_TRUE(seen[0].bit_after);
        EXPECT_TRUE(seen[1].bit_after);
        EXPECT_FALSE(seen[2].bit_after);
        EXPECT_FALSE(seen[3].bit_after);
        if (k.ordinary) {
            // Down and up as the key moves; a press carries the modifiers
            // before it, a release those after it.
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(seen[i].posted) << i;
            EXPECT_EQ(seen[0].type, QEL_KEYDOWN);
            EXPECT_FALSE(seen[0].bit_in_event);
            EXPECT_EQ(seen[1].type, QEL_KEYUP);
            EXPECT_TRUE(seen[1].bit_in_event);
            EXPECT_EQ(seen[2].type, QEL_KEYDOWN);
            EXPECT_TRUE(seen[2].bit_in_event);
            EXPECT_EQ(seen[3].type, QEL_KEYUP);
            EXPECT_FALSE(seen[3].bit_in_event);
        } else {
            // Down when the lock goes on, up when it goes off, with the
            // modifiers after the toggle; the physical releases say nothing.
            ASSERT_TRUE(seen[0].posted);
            EXPECT_EQ(seen[0].type, QEL_KEYDOWN);
            EXPECT_TRUE(seen[0].bit_in_event);
            EXPECT_FALSE(seen[1].posted);
            ASSERT_TRUE(seen[2].posted);
            EXPECT_EQ(seen[2].type, QEL_KEYUP);
            EXPECT_FALSE(seen[2].bit_in_event);
            EXPECT_FALSE(seen[3].posted);
        }
    }
}

// Of the values tried, 1 makes both keys ordinary, 2 only Caps Lock and 3 only Num Lock. The rest,
// text included, act as if the variable were unset.
INSTANTIATE_TEST_SUITE_P(Settings, LockKeys,
                         ::testing::Values(LockCase{nullptr, false, false}, LockCase{"0", false, false},
                                           LockCase{"1", true, true}, LockCase{"2", true, false},
                                           LockCase{"3", false, true}, LockCase{"4", false, false},
                                           LockCase{"caps", false, false}));

TEST_F(Keyboard, TranslationIsAFlagThatEachStartTurnsOff)
{
    // An argument of -1 only asks. Each call returns the flag as it was before, so turning it on
    // gives 0 and turning it off gives 1.
    EXPECT_EQ(QEL_EnableUNICODE(-1), 0);
    EXPECT_EQ(QEL_EnableUNICODE(1), 0);
    EXPECT_EQ(QEL_EnableUNICODE(-1), 1);
    EXPECT_EQ(QEL_EnableUNICODE(0), 1);
    QEL_EnableUNICODE(1);
    QEL_StopEventLoop();
    ASSERT_EQ(QEL_StartEventLoop(0), 0);
    EXPECT_EQ(QEL_EnableUNICODE(-1), 0);
}

TEST_F(Keyboard, ResetReleasesEveryKeyDownButTheLocks)
{
    Key(1, QEL_KEY_LSHIFT);
    Key(1, QEL_KEY_a);
    Key(1, QEL_KEY_CAPSLOCK);
    Drain();
    QEL_ResetKeyboard();
    const auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, QEL_KEYUP);
    EXPECT_EQ(events[0].key.info.code, static_cast<uint32_t>(QEL_KEY_a));
    // Shift went down first but comes up last, so the releases do not follow the order of
    // pressing. Its event carries only the Caps bit, because the shift bit is cleared first.
    EXPECT_EQ(events[1].key.info.code, static_cast<uint32_t>(QEL_KEY_LSHIFT));
    EXPECT_EQ(events[1].key.info.mod, static_cast<uint32_t>(QEL_MOD_CAPS));
    EXPECT_EQ(QEL_GetModState(), static_cast<uint32_t>(QEL_MOD_CAPS));
    // Caps Lock keeps both its modifier bit and its place in the state table.
    EXPECT_EQ(QEL_GetKeyState(nullptr)[QEL_KEY_CAPSLOCK], 1);
}

TEST_F(Keyboard, LosingInputFocusReleasesHeldKeysOnce)
{
    Key(1, QEL_KEY_q);
    Key(1, QEL_KEY_RALT);
    Drain();
    ASSERT_EQ(QEL_QueueActiveEvent(0, QEL_APPINPUTFOCUS), 1);
    const auto events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, QEL_ACTIVEEVENT);
    EXPECT_EQ(events[1].key.info.code, static_cast<uint32_t>(QEL_KEY_q));
    EXPECT_EQ(events[2].key.info.code, static_cast<uint32_t>(QEL_KEY_RALT));
    // The physical releases that follow find the keys up already.
    EXPECT_EQ(Key(0, QEL_KEY_q), 0);
    EXPECT_EQ(Key(0, QEL_KEY_RALT), 0);
    EXPECT_EQ(Queued(), 0);
}

// Key repeat on a frozen clock, pumped by hand one millisecond at a time.
class KeyRepeat : public EventLoop {
protected:
    void SetUp() override
    {
        // The clock is frozen before the loop starts and released only after it has stopped, so no
        // tick passes that a test did not ask for.
        os2emu_ClockSetSpeed(0.0);
        EventLoop::SetUp();
    }
    void TearDown() override
    {
        EventLoop::TearDown();
        os2emu_ClockSetSpeed(1.0);
    }
    // The ticks at which key-down events arrive over ms milliseconds.
    std::vector<uint32_t> DownsOver(int ms)
    {
        std::vector<uint32_t> at;
        // One pump per millisecond ties a repeat to the tick in which it is found. Other event
        // types are taken out too and dropped.
        for (int i = 0; i < ms; ++i) {
            os2emu_ClockAdvanceMs(1);
            QEL_PumpEvents();
            QEL_Event e;
            while (QEL_PeepEvents(&e, 1, QEL_GETEVENT, QEL_ALLEVENTS) == 1) {
                if (e.type == QEL_KEYDOWN)
                    at.push_back(QEL_GetTicks());
            }
        }
        return at;
    }
};

TEST_F(KeyRepeat, FirstRepeatAfterDelayPlusIntervalThenEveryInterval)
{
    ASSERT_EQ(QEL_EnableKeyRepeat(500, 30), 0);
    const uint32_t pressed = QEL_GetTicks();
    Key(1, QEL_KEY_RIGHT);
    Drain();
    const auto downs = DownsOver(700);
    // Exact timing puts the repeats at 530, 560, 590, 620, 650 and 680 ms, six within the 700;
    // asking for five leaves room for lateness.
    ASSERT_GE(downs.size(), 5u);
    EXPECT_GE(downs[0] - pressed, 530u);
    EXPECT_LE(downs[0] - pressed, 534u);
    for (size_t i = 1; i < downs.size(); ++i) {
        EXPECT_GE(downs[i] - downs[i - 1], 30u);
        EXPECT_LE(downs[i] - downs[i - 1], 32u);
    }
    // The release stops it.
    Key(0, QEL_KEY_RIGHT);
    EXPECT_TRUE(DownsOver(200).empty());
}

TEST_F(KeyRepeat, ModifiersNeverRepeatAndOtherKeysDoWithTheirOwnEvent)
{
    ASSERT_EQ(QEL_EnableKeyRepeat(20, 10), 0);
    Key(1, QEL_KEY_LSHIFT);
    Key(1, QEL_KEY_LCTRL);
    Key(1, QEL_KEY_LALT);
    Drain();
    // An ordinary key would repeat after 20 + 10 = 30 ms, so 100 ms is long enough to show that
    // these do not.
    EXPECT_TRUE(DownsOver(100).empty());

    Key(1, QEL_KEY_z, 'Z', 44);
    Drain();
    os2emu_ClockAdvanceMs(60);
    QEL_PumpEvents(); // ends the first phase
    // 20 ms is more than the interval of 10, so the next pump has a repeat due.
    os2emu_ClockAdvanceMs(20);
    QEL_PumpEvents();
    QEL_Event e;
    ASSERT_EQ(QEL_PollEvent(&e), 1);
    EXPECT_EQ(e.type, QEL_KEYDOWN);
    EXPECT_EQ(e.key.info.code, static_cast<uint32_t>(QEL_KEY_z));
    EXPECT_EQ(e.key.info.unicode, 'Z');
    // The repeat carries the character and modifiers that went with the press.
    EXPECT_EQ(e.key.info.mod, static_cast<uint32_t>(QEL_MOD_LSHIFT | QEL_MOD_LCTRL | QEL_MOD_LALT));
    // Releasing another key does not stop it; new settings do.
    Key(0, QEL_KEY_LSHIFT);
    EXPECT_FALSE(DownsOver(50).empty());
    // Setting even the same values drops the current repeat, although z is still held.
    ASSERT_EQ(QEL_EnableKeyRepeat(20, 10), 0);
    EXPECT_TRUE(DownsOver(100).empty());
}

TEST_F(KeyRepeat, SettingsRefuseNegativeValuesAndDelayZeroTurnsItOff)
{
    ASSERT_EQ(QEL_EnableKeyRepeat(QEL_DEFAULT_REPEAT_DELAY, QEL_DEFAULT_REPEAT_INTERVAL), 0);
    EXPECT_EQ(QEL_EnableKeyRepeat(-1, 30), -1);
    EXPECT_EQ(std::string(QEL_GetError()), "keyboard repeat value less than zero");
    EXPECT_EQ(QEL_EnableKeyRepeat(100, -5), -1);
    int delay = 0, interval = 0;
    QEL_GetKeyRepeat(&delay, &interval);
    // The second refused call had a valid delay of 100. Reading 500 shows that a refusal stores
    // neither value.
    EXPECT_EQ(delay, 500);
    EXPECT_EQ(interval, 30);
    QEL_GetKeyRepeat(nullptr, nullptr);

    ASSERT_EQ(QEL_EnableKeyRepeat(0, 10), 0);
    Key(1, QEL_KEY_SPACE);
    Drain();
    EXPECT_TRUE(DownsOver(100).empty());
}

TEST_F(KeyRepeat, TheFilterSeesRepeatsButTheStateIsNotAsked)
{
    ASSERT_EQ(QEL_EnableKeyRepeat(10, 10), 0);
    Key(1, QEL_KEY_b);
    Drain();
    // The key is already held when its type is switched off. A newly posted press would stop at
    // the state, but repeats bypass it and meet only the filter.
    QEL_EventState(QEL_KEYDOWN, QEL_IGNORE);
    EXPECT_FALSE(DownsOver(50).empty());
    QEL_SetEventFilter([](const QEL_Event *e) { return e->type != QEL_KEYDOWN ? 1 : 0; });
    EXPECT_TRUE(DownsOver(50).empty());
}

using ThreadedKeyboard = ThreadedEventLoop;

TEST_F(ThreadedKeyboard, TheEventThreadRepeatsTheHeldKey)
{
    ASSERT_EQ(QEL_EnableKeyRepeat(40, 10), 0);
    Key(1, QEL_KEY_DOWN);
    int downs = 0;
    // The press was not drained, so four key-down events mean the press and three repeats. The
    // count lives outside the lambda because it builds up over several tries.
    EXPECT_TRUE(Eventually([&] {
        QEL_Event e;
        while (QEL_PollEvent(&e))
            downs += e.type == QEL_KEYDOWN;
        return downs >= 4;
    }));
}

TEST(KeyNames, NamesAndUnknownKeys)
{
    // World names count from code 160, so 255 gives 255 - 160 = 95, and keypad digits count from
    // 256. Letters go by their lower-case code, which leaves 65 and 90 unnamed. The last entries,
    // 323, 400 and 0xFFFFFFFF, lie past the named codes and must still return text.
    const struct {
        uint32_t code;
        const char *name;
    } cases[] = {
        {8, "backspace"},     {9, "tab"},           {12, "clear"},       {13, "return"},
        {19, "pause"},        {27, "escape"},       {32, "space"},       {33, "!"},
        {49, "1"},            {64, "@"},            {91, "["},           {97, "a"},
        {122, "z"},           {127, "delete"},      {160, "world 0"},    {169, "world 9"},
        {170, "world 10"},    {255, "world 95"},    {256, "[0]"},        {265, "[9]"},
        {266, "[.]"},         {270, "[+]"},         {271, "enter"},      {272, "equals"},
        {273, "up"},          {281, "page down"},   {282, "f1"},         {296, "f15"},
        {300, "numlock"},     {302, "scroll lock"}, {313, "alt gr"},     {316, "print screen"},
        {322, "undo"},        {0, "unknown key"},   {37, "unknown key"}, {65, "unknown key"},
        {90, "unknown key"},  {123, "unknown key"}, {297, "unknown key"}, {299, "unknown key"},
        {323, "unknown key"}, {400, "unknown key"}, {0xFFFFFFFFu, "unknown key"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(QEL_GetKeyName(c.code), c.name) << c.code;
}

} // namespace

// The reader of QEL_OS2_JOYSTICK, as a table of settings: quoted and bare
// names, blanks, long names and tokens, missing counts, negative counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/joystick/joystick_internal.h"
#include "qel_error.h"

namespace {

// The parser accepts incomplete settings: counts that are absent or not numeric read as 0, and an
// unclosed quote takes the rest of the text as the name, which leaves no counts.
TEST(JoystickConfig, ReadsNameAndCounts)
{
    // At 200 characters this is longer than the 127 that are kept. The counts after it must still
    // be read correctly, so the surplus has to be skipped and not taken for a count.
    const std::string long_name(200, 'n');
    // A count keeps four characters of its token: 12345 is cut to 1234, and 00042 to 0004, which
    // reads as 4.
    const struct {
        std::string text;
        std::string name;
        int axes, buttons, hats, balls;
    } cases[] = {
        {"\"My Stick\" 4 10 1 1", "My Stick", 4, 10, 1, 1},
        {"   'Pad two'   2  4 0 0", "Pad two", 2, 4, 0, 0},
        {"Gamepad 3 6", "Gamepad", 3, 6, 0, 0},
        {"\"it's\" 2 2 0 0", "it's", 2, 2, 0, 0},
        {"'say \"hi\"' 1 1", "say \"hi\"", 1, 1, 0, 0},
        {"\"unterminated 4 4", "unterminated 4 4", 0, 0, 0, 0},
        {long_name + " 2 3 0 0", long_name.substr(0, 127), 2, 3, 0, 0},
        {"\"" + long_name + "\" 4 4", long_name.substr(0, 127), 4, 4, 0, 0},
        {"x 12345 00042 7 1", "x", 1234, 4, 7, 1},
        {"x four 2", "x", 0, 2, 0, 0},
        {"\"\" 2 2", "", 2, 2, 0, 0},
        {"", "", 0, 0, 0, 0},
        {"   ", "", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Left uninitialised, so the zeros expected for absent counts have to be written by the
        // parser itself.
        QEL_JoystickConfig config;
        ASSERT_EQ(QEL_ParseJoystickConfig(c.text.c_str(), &config), 0);
        EXPECT_EQ(std::string(config.name), c.name);
        EXPECT_EQ(config.axes, c.axes);
        EXPECT_EQ(config.buttons, c.buttons);
        EXPECT_EQ(config.hats, c.hats);
        EXPECT_EQ(config.balls, c.balls);
    }
}

TEST(JoystickConfig, RefusesNegativeCounts)
{
    // The negative number stands in turn in the place of axes, buttons, hats and balls.
    for (const char *text : {"x -1 2 0 0", "x 2 -4", "\"a b\" 2 2 -1", "x 2 2 0 -3"}) {
        SCOPED_TRACE(text);
        // Cleared in each round, so the message found below cannot be left over from the text
        // before.
        QEL_ClearError();
        QEL_JoystickConfig config;
        EXPECT_EQ(QEL_ParseJoystickConfig(text, &config), -1);
        EXPECT_NE(std::string(QEL_GetError()).find("QEL_OS2_JOYSTICK"), std::string::npos);
    }
}

TEST(JoystickConfig, TokensStopAtTheDelimiterAndKeepWhatFits)
{
    // The size includes the terminating zero, so size 4 keeps "abc" of "abcdef". The result counts
    // what was consumed, with the delimiter if one was met: 4 for "abc def", but 6 for "abcdef",
    // whose surplus is consumed too.
    const struct {
        const char *text;
        char delimiter;
        int size;
        const char *kept;
        int read;
    } cases[] = {
        {"abc def", ' ', 10, "abc", 4}, {"abcdef", ' ', 4, "abc", 6}, {"", ' ', 4, "", 0},
        {"ab'cd", '\'', 8, "ab", 3},    {"abc", 'c', 1, "", 3},       {" x", ' ', 4, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[16];
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(QEL_CopyConfigToken(c.text, buffer, c.delimiter, c.size), c.read);
        EXPECT_STREQ(buffer, c.kept);
        EXPECT_EQ(buffer[c.size], 'Z'); // nothing written past the buffer's size
    }
}

} // namespace

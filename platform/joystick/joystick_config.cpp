// QEL_OS2_JOYSTICK: the name and the counts of the one stick it describes,
// for a stick whose layout the game port cannot tell.
#include <cstdlib>
#include <cstring>

#include "platform/joystick/joystick_internal.h"
#include "qel_error.h"

namespace {

// Turns one line of text into a joystick name and four counts by taking tokens from left to right.
// QEL_ParseJoystickConfig moves its pointer by what QEL_CopyConfigToken returns, so characters too
// many for a buffer are skipped rather than left for the next field.
constexpr int kNumberChars = 4; // digits kept of each count

bool Blank(char c) { return c == ' ' || c == '\t'; }

const char *SkipBlanks(const char *p)
{
    while (Blank(*p))
        ++p;
    return p;
}

} // namespace

extern "C" int QEL_CopyConfigToken(const char *text, char *buffer, char delimiter, int size)
{
    int read = 0, kept = 0;
    while (text[read] && text[read] != delimiter) {
        // Counting goes on once the buffer is full: with size 5, "12345 7" keeps "1234" and
        // returns 6, so the caller stands on the 7.
        if (kept < size - 1)
            buffer[kept++] = text[read];
        ++read;
    }
    if (size > 0)
        buffer[kept] = '\0';
    return text[read] == delimiter && delimiter ? read + 1 : read;
}

extern "C" int QEL_ParseJoystickConfig(const char *text, QEL_JoystickConfig *config)
{
    std::memset(config, 0, sizeof *config);
    const char *p = SkipBlanks(text);
    if (*p == '"' || *p == '\'') {
        const char quote = *p++;
        p += QEL_CopyConfigToken(p, config->name, quote, sizeof config->name);
    } else {
        p += QEL_CopyConfigToken(p, config->name, ' ', sizeof config->name);
    }
    // The order here is the order in the text. An absent count gives an empty token, which atoi
    // turns into 0.
    int *counts[] = {&config->axes, &config->buttons, &config->hats, &config->balls};
    for (int *count : counts) {
        p = SkipBlanks(p);
        char number[kNumberChars + 1];
        p += QEL_CopyConfigToken(p, number, ' ', sizeof number);
        *count = std::atoi(number);
    }
    if (config->axes < 0 || config->buttons < 0 || config->hats < 0 || config->balls < 0) {
        QEL_SetError("QEL_OS2_JOYSTICK: a joystick cannot have fewer than 0 axes, buttons, hats or balls");
        return -1;
    }
    return 0;
}

// libFuzzer target for the reader of QEL_OS2_JOYSTICK: any text must give a
// name of at most 127 characters and four counts, or be refused for a
// negative count, and never read past its end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/joystick/joystick_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    QEL_JoystickConfig config;
    const int result = QEL_ParseJoystickConfig(text.c_str(), &config);
    if (std::strlen(config.name) > 127)
        std::abort();
    if (result == 0 && (config.axes < 0 || config.buttons < 0 || config.hats < 0 || config.balls < 0))
        std::abort();
    // Counts come from at most four characters each.
    if (config.axes > 9999 || config.buttons > 9999 || config.hats > 9999 || config.balls > 9999)
        std::abort();
    char token[8];
    const int read = QEL_CopyConfigToken(text.c_str(), token, ' ', sizeof token);
    if (read < 0 || static_cast<size_t>(read) > text.size() + 1 || std::strlen(token) > 7)
        std::abort();
    return 0;
}

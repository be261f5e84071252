// libFuzzer target for the display settings file: any text must be read or
// passed over without reading outside a line, and every pair it leaves is
// freed again.  The first byte picks the program the lines are matched
// against, so that matching lines (and their items) are reached as well.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/video/os2/ini_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1 << 16))
        return 0;
    static const char *const kPrograms[] = {"/usr/bin/game.exe", "C:\\GAMES\\GAME.EXE", "a", "", "/x/y/z/??*"};
    const char *program = kPrograms[data[0] % (sizeof kPrograms / sizeof kPrograms[0])];
    std::FILE *f = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "r");
    if (f == nullptr)
        return 0;
    QEL_IniParseStream(f, program);
    std::fclose(f);
    // The matcher on its own: the first half of the data as a pattern, the
    // rest as a name.
    const size_t half = (size - 1) / 2;
    QEL_IniMatchName(reinterpret_cast<const char *>(data + 1 + half), size - 1 - half,
                     reinterpret_cast<const char *>(data + 1), half);
    QEL_IniFree();
    return 0;
}

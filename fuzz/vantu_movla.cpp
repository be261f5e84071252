// libFuzzer target for the sound library's MPEG adapter: the first byte picks
// the extension the rest is opened under ("MP3", "MPEG" or "MPG"), so that the
// frame-sync test, the player's demultiplexer, the audio part and the decode
// thread all see the data; decoded to its end, sought and freed.
// Seeds: tests/data/mpeg/* and tests/data/mp3/*.mp3.
#include "vantu_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const char *const extensions[] = {"MP3", "MPEG", "MPG"};
    FuzzSample(data + 1, size - 1, extensions[data[0] % 3]);
    return 0;
}

// Fuzzes the codec adapters: the first byte picks FLAC, Ogg Vorbis or a
// tracker module as the extension, the rest is the data.  Run it with
// LSAN_OPTIONS=suppressions=fuzz/vantu_codecs.lsan.supp: vorbisfile itself
// leaks a few bytes on some broken streams.
#include "vantu_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const kExtensions[] = {"flac", "ogg", "mod", "xm", "s3m", "it"};
    if (size < 1)
        return 0;
    FuzzSample(data + 1, size - 1, kExtensions[data[0] % 6]);
    return 0;
}

// libFuzzer target for the internal MP3 decoder: the input is handed to
// mp3_decode in pieces (their size from the first byte) and every frame is
// decoded, as the MP3 adapter does.  Seeds: tests/data/mp3/*.mp3.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sound/mp3/mp3dec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const size_t piece = 1 + size_t(data[0]) * 67;
    data++;
    size--;
    auto state = std::make_unique<mp3_state>();
    mp3_init(state.get());
    uint8_t out[MP3_MAX_OUTPUT];
    size_t fed = 0;
    for (;;) {
        int done = 0;
        int r;
        if (fed < size) {
            const size_t n = piece < size - fed ? piece : size - fed;
            r = mp3_decode(state.get(), data + fed, int(n), out, sizeof out, &done);
            fed += n;
        } else {
            r = mp3_decode(state.get(), nullptr, 0, out, sizeof out, &done);
        }
        if (done < 0 || done > MP3_MAX_OUTPUT)
            __builtin_trap();
        if (r < 0 || (r == 1 && fed >= size))
            break;
    }
    mp3_exit(state.get());
    return 0;
}

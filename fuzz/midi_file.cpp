// Fuzz target: the MIDI file reader and a short render of what it accepts.
// Seeds: tests/data/midi/*.mid.  Runs without any configuration, so no
// instrument loads and the reader and player are what get exercised.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/midi/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool banks = [] { return midi_create_default_banks() == 0; }();
    (void)banks;
    if (size > (1u << 20))
        return 0;
    QEL_RWops *rw = QEL_RWFromConstMem(data, int(size));
    QEL_AudioSpec spec{};
    spec.freq = 22050;
    spec.format = 0x8010;
    spec.channels = 2;
    spec.samples = 512;
    if (midi_song *song = midi_open_song(rw, &spec)) {
        std::vector<uint8_t> buf(8192);
        midi_start(song);
        for (int i = 0; i < 8 && midi_render(song, buf.data(), int(buf.size())) > 0; ++i) {
        }
        midi_seek_ms(song, 1000);
        midi_render(song, buf.data(), int(buf.size()));
        midi_close_song(song);
    }
    rw->close(rw);
    return 0;
}

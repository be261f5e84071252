// Fuzz target: the GUS patch loader, then a few notes played on what it
// loads.  Seeds: tests/data/midi/patches/*.pat.  The input is written to a
// file in the temporary folder, since patches are opened by name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/midi/midi.h"

namespace {

const uint8_t kSong[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 20,
                         0x00, 0x90, 60, 100, 0x00, 0x90, 30, 100, 0x00, 0x90, 100, 100, 0x60, 0x80, 60, 0,
                         0x00, 0xFF, 0x2F, 0x00};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/qel-fuzz-patch-" + std::to_string(getpid()) + ".pat";
    static const bool configured = [] {
        midi_create_default_banks();
        const std::string cfg = "/tmp/qel-fuzz-patch-" + std::to_string(getpid()) + ".cfg";
        if (FILE *f = std::fopen(cfg.c_str(), "w")) {
            std::fprintf(f, "bank 0\n0 %s\n", path.c_str());
            std::fclose(f);
        }
        return midi_read_config(cfg.c_str()) == 0;
    }();
    if (!configured || size > (4u << 20))
        return 0;
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    QEL_RWops *rw = QEL_RWFromConstMem(kSong, int(sizeof kSong));
    QEL_AudioSpec spec{};
    spec.freq = 44100;
    spec.format = 0x8010;
    spec.channels = 2;
    spec.samples = 1024;
    if (midi_song *song = midi_open_song(rw, &spec)) {
        std::vector<uint8_t> buf(16384);
        midi_start(song);
        for (int i = 0; i < 4 && midi_render(song, buf.data(), int(buf.size())) > 0; ++i) {
        }
        midi_close_song(song);
    }
    rw->close(rw);
    return 0;
}

// The MIDI adapter, until the synthesizer is built: its init fails, so it is
// never listed or tried.
#include "sound/decoders/pending_decoder.h"

namespace {
const char *extensions[] = {"MIDI", "MID", nullptr};
}

extern const Vantu_Decoder Vantu_MIDIDecoder =
    vantu::PendingDecoder(extensions, "MIDI decoder, using the built-in patch synthesizer");

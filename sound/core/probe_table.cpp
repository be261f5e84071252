// The decoders in the order they are tried when the extension does not pick
// one.  MPEG audio goes to the MPEG player before the internal MP3 decoder, and
// the strict container formats come before the raw reader, which accepts
// anything named .raw.
#include "sound/core/library_state.h"

namespace vantu {

namespace {

ProbeEntry probe_table[kProbeEntries + 1] = {
    {0, &Vantu_MOVLADecoder},
    {0, &Vantu_MP3DECDecoder},
    {0, &Vantu_MikModDecoder},
    {0, &Vantu_WAVDecoder},
    {0, &Vantu_AIFFDecoder},
    {0, &Vantu_AUDecoder},
    {0, &Vantu_OggDecoder},
    {0, &Vantu_VOCDecoder},
    {0, &Vantu_RAWDecoder},
    {0, &Vantu_FLACDecoder},
    {0, &Vantu_MIDIDecoder},
    {0, nullptr},
};

} // namespace

ProbeEntry *ProbeTable() { return probe_table; }

} // namespace vantu

// The MPEG player adapter, not built here: its init fails, so MPEG audio goes
// to the next decoder that takes it.
#include "sound/decoders/pending_decoder.h"

namespace {
const char *extensions[] = {"MP3", "MPEG", "MPG", nullptr};
}

extern const Vantu_Decoder Vantu_MOVLADecoder =
    vantu::PendingDecoder(extensions, "MPEG-1 Layer 3 audio through MOVLA");

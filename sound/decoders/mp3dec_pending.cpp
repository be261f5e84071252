// The internal MP3 decoder's adapter, until it is built: its init fails, so
// it is never listed or tried.
#include "sound/decoders/pending_decoder.h"

namespace {
const char *extensions[] = {"MP3", nullptr};
}

extern const Vantu_Decoder Vantu_MP3DECDecoder = vantu::PendingDecoder(extensions, "MP3 decoding via internal decoder");

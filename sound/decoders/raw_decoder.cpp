// The raw decoder: headerless PCM from position 0 of the stream, in the format
// the caller names.  It takes data only when the extension is "RAW" and the
// desired format is complete (format, 1 or 2 channels, rate), since nothing in
// the data can confirm either.
#include "sound/core/stream_io.h"
#include "sound/decoders/pcm_span.h"

namespace {

using namespace vantu;

// The raw decoder keeps no record: a span from position 0 to the stream's end
// is all it needs, rebuilt for every call.
PcmSpan WholeStream() { return PcmSpan{0, -1, -1}; }

int RawInit() { return 1; }
void RawQuit() {}

int RawOpen(Vantu_Sample *sample, const char *extension)
{
    if (Vantu_CompareNoCase(extension, "RAW") != 0) {
        Vantu_SetThreadError("RAW: extension isn't explicitly \"RAW\".");
        return 0;
    }
    const Vantu_AudioInfo &want = sample->desired;
    if ((want.channels != 1 && want.channels != 2) || want.rate == 0 || want.format == 0) {
        Vantu_SetThreadError("RAW: invalid desired format.");
        return 0;
    }
    sample->actual = want;
    sample->flags = VANTU_FLAG_CANSEEK;
    return 1;
}

void RawClose(Vantu_Sample *) {}

uint32_t RawRead(Vantu_Sample *sample)
{
    Vantu_SampleState *state = sample->state;
    PcmSpan span = WholeStream();
    return span.Read(sample, state->decoder_buffer, state->decoder_buffer_size, EndRule::after_last_bytes);
}

int RawRewind(Vantu_Sample *sample) { return WholeStream().Rewind(sample->state->stream); }

int RawSeek(Vantu_Sample *sample, uint32_t milliseconds)
{
    return WholeStream().Seek(sample->state->stream, Vantu_MillisecondsToBytes(&sample->actual, milliseconds));
}

const char *kExtensions[] = {"RAW", nullptr};

} // namespace

extern const Vantu_Decoder Vantu_RAWDecoder = {
    {kExtensions, "Raw audio", kDecoderAuthor, kDecoderUrl},
    RawInit, RawQuit, RawOpen, RawClose, RawRead, RawRewind, RawSeek,
};

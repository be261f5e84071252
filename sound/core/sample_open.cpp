// Opening a sample: allocating it, choosing its decoder (the decoders that
// list the extension first, then every other available decoder in probe
// order), building its converter and sizing its buffer.  Depends on the probe
// table, the converter and qel12's streams.
//
// Stream ownership: once a decoder has been tried the sample owns the stream
// and closes it on failure; a call that fails before that leaves it alone.
#include <cstdlib>
#include <cstring>

#include "qel_error.h"
#include "sound/core/library_state.h"
#include "sound/core/sample_buffer.h"
#include "sound/core/stream_io.h"

namespace {

// Turns a stream into a playable sample by probing decoders until one accepts it. Both exported
// entry points end in OpenSample, which allocates the sample, walks the probe table in two passes
// and hands each candidate to Vantu_TryDecoder. That function opens the decoder, builds the
// converter and sizes the buffer, or undoes its own changes so that the next candidate starts from
// a clean sample and the old stream position. The OpenResult tells the caller who has to close the
// stream: only refused_before_probing leaves it with the caller, while no_decoder means it is
// already closed.
enum class OpenResult { opened, refused_before_probing, no_decoder };

// All three blocks are requested before any is checked, so one test covers every failure; free
// accepts the null ones. The zeroed memory matters: without a desired format, its three fields
// stay 0, which Vantu_TryDecoder reads as "use the decoder's value".
Vantu_Sample *Vantu_AllocSample(QEL_RWops *stream, const Vantu_AudioInfo *desired, uint32_t buffer_size)
{
    if (buffer_size == 0 || buffer_size > vantu::kMaxBufferBytes)
        return nullptr;
    auto *sample = static_cast<Vantu_Sample *>(std::calloc(1, sizeof(Vantu_Sample)));
    auto *state = static_cast<Vantu_SampleState *>(std::calloc(1, sizeof(Vantu_SampleState)));
    void *buffer = std::calloc(1, buffer_size);
    if (!sample || !state || !buffer) {
        std::free(sample);
        std::free(state);
        std::free(buffer);
        return nullptr;
    }
    sample->state = state;
    sample->buffer = buffer;
    sample->buffer_size = buffer_size;
    if (desired)
        sample->desired = *desired;
    state->stream = stream;
    state->buffer_capacity = buffer_size;
    return sample;
}

// Releases memory only. The stream pointer lives in the state block, so a caller that still has to
// close the stream must copy it out first.
void FreeSampleMemory(Vantu_Sample *sample)
{
    std::free(sample->buffer);
    std::free(sample->state);
    std::free(sample);
}

// A null extension matches no decoder, so OpenSample's second pass then offers the stream to every
// available one.
bool ListsExtension(const Vantu_Decoder *decoder, const char *extension)
{
    if (!extension)
        return false;
    for (const char **ext = decoder->info.extensions; ext && *ext; ++ext)
        if (Vantu_CompareNoCase(*ext, extension) == 0)
            return true;
    return false;
}

// Offers the sample to one decoder; on refusal the stream is back where it was.
bool Vantu_TryDecoder(Vantu_Sample *sample, const Vantu_Decoder *decoder, const char *extension)
{
    Vantu_SampleState *state = sample->state;
    const int position = vantu::io::Tell(state->stream);
    const Vantu_AudioInfo caller_desired = sample->desired;
    // The order matters for an opened decoder: its close finds its record through decoder_private,
    // so that pointer is cleared only afterwards. A decoder whose open failed is not closed,
    // because it has already freed what it made.
    auto refuse = [&](bool opened) {
        if (opened)
            decoder->close(sample);
        state->decoder_private = nullptr;
        state->cvt = Vantu_AudioCVT{};
        state->cvt.len_mult = 1;
        sample->actual = {};
        sample->flags = 0;
        sample->desired = caller_desired;
        // The MPEG adapter may have put a wrapper in place of the stream.
        if (position >= 0)
            state->stream->seek(state->stream, position, QEL_RW_SEEK_SET);
        return false;
    };

    sample->decoder = &decoder->info;
    state->decoder = decoder;
    // A refused decoder's flags (its end of data, its seekability) belong to it alone.
    sample->flags = 0;
    if (!decoder->open(sample, extension))
        return refuse(false);

    // Fields left at 0 take the decoder's value one by one. A request of {0, 0, 22050} against a
    // 44100 Hz stereo source keeps the source's format and both channels and converts only the
    // rate.
    Vantu_AudioInfo want = caller_desired;
    if (want.format == 0)
        want.format = sample->actual.format;
    if (want.channels == 0)
        want.channels = sample->actual.channels;
    if (want.rate == 0)
        want.rate = sample->actual.rate;

    if (Vantu_BuildAudioCVT(&state->cvt, sample->actual.format, sample->actual.channels, sample->actual.rate,
                            want.format, want.channels, want.rate, sample->buffer_size) < 0) {
        Vantu_SetThreadError(QEL_GetError());
        return refuse(true);
    }

    const uint64_t bytes = vantu::AllocationFor(sample, sample->buffer_size);
    if (bytes == 0) {
        Vantu_SetThreadError("Out of memory");
        return refuse(true);
    }
    // buffer_size stays what the caller asked for; buffer_capacity records the larger block. When
    // realloc fails the old block is still valid and still belongs to the sample, so the next
    // decoder can be tried with it.
    if (bytes > state->buffer_capacity) {
        void *grown = std::realloc(sample->buffer, bytes);
        if (!grown)
            return refuse(true);
        sample->buffer = grown;
        state->buffer_capacity = static_cast<uint32_t>(bytes);
    }

    sample->desired = want;
    vantu::SetBufferGeometry(sample, sample->buffer_size);
    // Linking comes last because nothing after it can refuse; the refuse path therefore never has
    // to unlink a sample.
    vantu::LinkSample(sample);
    return true;
}

OpenResult OpenSample(QEL_RWops *stream, const char *extension, const Vantu_AudioInfo *desired, uint32_t buffer_size,
                      Vantu_Sample **out)
{
    *out = nullptr;
    if (!vantu::LibraryRunning()) {
        Vantu_SetThreadError("Not initialized");
        return OpenResult::refused_before_probing;
    }
    if (!stream) {
        Vantu_SetThreadError("Invalid argument");
        return OpenResult::refused_before_probing;
    }
    Vantu_Sample *sample = Vantu_AllocSample(stream, desired, buffer_size);
    if (!sample) {
        Vantu_SetThreadError("Out of memory");
        return OpenResult::refused_before_probing;
    }

    vantu::ProbeEntry *table = vantu::ProbeTable();
    if (extension) {
        for (auto *entry = table; entry->decoder; ++entry) {
            if (entry->available && ListsExtension(entry->decoder, extension) &&
                Vantu_TryDecoder(sample, entry->decoder, extension)) {
                *out = sample;
                return OpenResult::opened;
            }
        }
    }
    // The negated extension test keeps a decoder that already refused in the first pass from being
    // tried twice. The entry with a null decoder ends the table.
    for (auto *entry = table; entry->decoder; ++entry) {
        if (entry->available && !ListsExtension(entry->decoder, extension) &&
            Vantu_TryDecoder(sample, entry->decoder, extension)) {
            *out = sample;
            return OpenResult::opened;
        }
    }

    // The pointer is read before the state block holding it is freed. The final error text is
    // stored last, so it replaces whatever the refusing decoders left.
    QEL_RWops *owned = sample->state->stream;   // the caller's, or a wrapper around it
    FreeSampleMemory(sample);
    owned->close(owned);
    Vantu_SetThreadError("Sound format unsupported");
    return OpenResult::no_decoder;
}

} // namespace

extern "C" VANTU_EXPORT Vantu_Sample *Vantu_NewSample(QEL_RWops *stream, const char *extension,
                                                      const Vantu_AudioInfo *desired, uint32_t buffer_size)
{
    Vantu_Sample *sample;
    // The result is not needed to fill sample: OpenSample sets it to null before its first check.
    OpenSample(stream, extension, desired, buffer_size, &sample);
    return sample;
}

extern "C" VANTU_EXPORT Vantu_Sample *Vantu_NewSampleFromFile(const char *filename, const Vantu_AudioInfo *desired,
                                                              uint32_t buffer_size)
{
    if (!vantu::LibraryRunning()) {
        Vantu_SetThreadError("Not initialized");
        return nullptr;
    }
    if (!filename) {
        Vantu_SetThreadError("Invalid argument");
        return nullptr;
    }
    QEL_RWops *stream = QEL_RWFromFile(filename, "rb");
    if (!stream) {
        Vantu_SetThreadError(QEL_GetError());
        return nullptr;
    }
    // Takes the text after the last dot, so "a.b.flac" gives "flac". A name without a dot gives
    // null, which skips the extension pass.
    const char *dot = std::strrchr(filename, '.');
    const char *extension = dot ? dot + 1 : nullptr;
    Vantu_Sample *sample;
    // After no_decoder the stream has already been closed, so closing it here for every failure
    // would close it twice.
    if (OpenSample(stream, extension, desired, buffer_size, &sample) == OpenResult::refused_before_probing)
        stream->close(stream);
    return sample;
}

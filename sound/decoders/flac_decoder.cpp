// The FLAC adapter: libFLAC's stream decoder fed from the sample's stream.
// Streams of up to 8 bits per sample come out as signed 8-bit, wider ones as
// signed 16-bit big-endian (the top 16 bits); one read delivers one frame,
// growing the buffer when a frame does not fit.  Seeking is sample-accurate:
// the part of the frame that libFLAC decodes at the target is the next read.
// Ogg-wrapped FLAC is not read here.
#include <FLAC/stream_decoder.h>

#include <cstring>
#include <new>

#include "sound/core/audio_formats.h"
#include "sound/core/sample_buffer.h"
#include "sound/core/stream_io.h"

namespace {

using namespace vantu;

// Connects libFLAC's callback interface to the sample. FlacOpen registers the callbacks with this
// record as their client pointer and decodes the metadata, from which MetadataCallback sets the
// sample's format. FlacRead then steps libFLAC until WriteCallback has put a frame into the
// decoder buffer and left its size in frame_bytes, which is how the two communicate. A seek also
// triggers WriteCallback, so FlacSeek leaves a mark that makes the next read return that frame
// instead of decoding another.
struct FlacPrivate {
    FLAC__StreamDecoder *decoder;
    QEL_RWops *stream;
    Vantu_Sample *sample;
    uint32_t frame_bytes;     // of the last frame written to the buffer
    bool metadata_seen;
    uint32_t stream_length;   // 0 when unknown
    bool frame_waiting;       // a seek left the target's frame in the buffer
    bool past_end;            // a seek went beyond the last sample
};

FlacPrivate &PrivateOf(Vantu_Sample *sample) { return *static_cast<FlacPrivate *>(sample->state->decoder_private); }
FlacPrivate &FromClient(void *client) { return *static_cast<FlacPrivate *>(client); }

// libFLAC asks for a few kilobytes at a time, but never trust it to.
int ClampToInt(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes,
                                           void *client)
{
    FlacPrivate &flac = FromClient(client);
    const int want = ClampToInt(*bytes);
    const int got = io::Read(flac.stream, buffer, 1, want);
    if (got < 0) {
        *bytes = 0;
        flac.sample->flags |= VANTU_FLAG_ERROR;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = static_cast<size_t>(got);
    // Zero bytes count as the end of the stream, while a short but non-empty read only raises the
    // EAGAIN flag and lets decoding go on.
    if (got == 0) {
        flac.sample->flags |= VANTU_FLAG_EOF;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    if (got < want)
        flac.sample->flags |= VANTU_FLAG_EAGAIN;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus SeekCallback(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *client)
{
    FlacPrivate &flac = FromClient(client);
    // Stream positions are ints, so a larger offset is refused before the cast could change it.
    if (offset > static_cast<FLAC__uint64>(INT_MAX) ||
        flac.stream->seek(flac.stream, static_cast<int>(offset), QEL_RW_SEEK_SET) < 0)
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus TellCallback(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *client)
{
    const int position = io::Tell(FromClient(client).stream);
    if (position < 0)
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(position);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus LengthCallback(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *client)
{
    FlacPrivate &flac = FromClient(client);
    // An unseekable sample has no known length. Reporting an error keeps the placeholder 0 in
    // stream_length from being taken for a real one.
    if (!(flac.sample->flags & VANTU_FLAG_CANSEEK))
        return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = flac.stream_length;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool EofCallback(const FLAC__StreamDecoder *, void *client)
{
    FlacPrivate &flac = FromClient(client);
    const int position = io::Tell(flac.stream);
    return position >= 0 && static_cast<uint32_t>(position) >= flac.stream_length;
}

void MetadataCallback(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *client)
{
    // Only STREAMINFO describes the audio; metadata_seen records its arrival, and FlacOpen refuses
    // the stream without it.
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    FlacPrivate &flac = FromClient(client);
    const auto &info = metadata->data.stream_info;
    flac.metadata_seen = true;
    flac.sample->actual.channels = static_cast<uint8_t>(info.channels);
    flac.sample->actual.rate = info.sample_rate;
    flac.sample->actual.format = info.bits_per_sample <= 8 ? QEL_AUDIO_S8 : QEL_AUDIO_S16MSB;
}

void ErrorCallback(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *client)
{
    Vantu_SetThreadError(FLAC__StreamDecoderErrorStatusString[status]);
    FromClient(client).sample->flags |= VANTU_FLAG_ERROR;
}

// Weaves libFLAC's separate channel arrays into frames and scales each value to fill the output
// width. The caller must have made room for frames * channels samples.
template <bool Eight>
void Interleave(uint8_t *out, const FLAC__int32 *const channel[], unsigned channels, unsigned frames, unsigned bits)
{
    for (unsigned i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            const FLAC__int32 v = channel[c][i];
            if constexpr (Eight) {
                const uint32_t s = bits < 8 ? static_cast<uint32_t>(v) << (8 - bits) : static_cast<uint32_t>(v);
                *out++ = static_cast<uint8_t>(s);
            } else {
                // A 12-bit 0x123 moves up to 0x1230, and a 24-bit 0x123456 moves down to 0x1234;
                // the high byte is written first. Left shifts work on the unsigned bit pattern,
                // while the right shift is done on the signed value so that negative samples keep
                // their sign.
                const uint32_t s = bits < 16   ? static_cast<uint32_t>(v) << (16 - bits)
                                   : bits > 16 ? static_cast<uint32_t>(v >> (bits - 16))
                                               : static_cast<uint32_t>(v);
                *out++ = static_cast<uint8_t>(s >> 8);
                *out++ = static_cast<uint8_t>(s);
            }
        }
    }
}

FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                             const FLAC__int32 *const buffer[], void *client)
{
    FlacPrivate &flac = FromClient(client);
    Vantu_Sample *sample = flac.sample;
    const bool eight = sample->actual.format == QEL_AUDIO_S8;
    const unsigned channels = frame->header.channels;
    const unsigned frames = frame->header.blocksize;
    // The converter was built for the channel count from STREAMINFO, so a frame with another count
    // cannot be delivered and stops decoding.
    if (channels != sample->actual.channels) {
        Vantu_SetThreadError("FLAC: Frame does not match the stream information.");
        sample->flags |= VANTU_FLAG_ERROR;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // A block of 4096 stereo frames in 16 bits takes 4096 * 2 * 2 = 16384 bytes. The 64-bit type
    // keeps the later product with the length multiplier from wrapping.
    const uint64_t size = static_cast<uint64_t>(frames) * channels * (eight ? 1 : 2);
    // The frame and its conversion must fit the block; grow it, or give up
    // on the frame rather than write past it.
    if (size * LengthMultiplier(sample) > sample->state->buffer_capacity &&
        (size > kMaxBufferBytes || !Vantu_SetBufferSize(sample, static_cast<uint32_t>(size)))) {
        Vantu_SetThreadError("Out of memory");
        sample->flags |= VANTU_FLAG_ERROR;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Fetched only after the possible resize, so that the frame goes into the current block and
    // not one that has been replaced.
    uint8_t *out = sample->state->decoder_buffer;
    const unsigned bits = frame->header.bits_per_sample;
    if (eight)
        Interleave<true>(out, buffer, channels, frames, bits);
    else
        Interleave<false>(out, buffer, channels, frames, bits);
    // Set only once the frame is completely written. Readers clear it beforehand and take a
    // nonzero value as proof that a frame arrived.
    flac.frame_bytes = static_cast<uint32_t>(size);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Also serves a failed open, so it does not touch the sample. The record goes last because the
// decoder holds it as client data; callers clear decoder_private themselves.
void Release(FlacPrivate *flac)
{
    if (flac->decoder) {
        FLAC__stream_decoder_finish(flac->decoder);
        FLAC__stream_decoder_delete(flac->decoder);
    }
    delete flac;
}

int FlacInit() { return 1; }
void FlacQuit() {}

int FlacOpen(Vantu_Sample *sample, const char *extension)
{
    QEL_RWops *rw = sample->state->stream;
    // With either extension the marker check is skipped and libFLAC judges the stream. A null
    // extension compares unequal to both, so such a stream must show the marker.
    if (Vantu_CompareNoCase(extension, "FLAC") != 0 && Vantu_CompareNoCase(extension, "FLA") != 0) {
        char magic[4];
        if (!io::ReadTag(rw, magic) || !io::TagIs(magic, "fLaC")) {
            Vantu_SetThreadError("FLAC: Not a FLAC stream.");
            return 0;
        }
        // Steps back over the four marker bytes, since libFLAC has to read them itself.
        if (rw->seek(rw, -4, QEL_RW_SEEK_CUR) < 0) {
            Vantu_SetThreadError("I/O error");
            return 0;
        }
    }
    auto *flac = new (std::nothrow) FlacPrivate{};
    if (!flac) {
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    flac->decoder = FLAC__stream_decoder_new();
    if (!flac->decoder) {
        delete flac;
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    // The callbacks reach the stream and the sample through these two pointers, so they are filled
    // before libFLAC receives the record.
    flac->stream = rw;
    flac->sample = sample;
    sample->actual.format = 0;
    sample->state->decoder_private = flac;
    FLAC__stream_decoder_init_stream(flac->decoder, ReadCallback, SeekCallback, TellCallback, LengthCallback,
                                     EofCallback, WriteCallback, MetadataCallback, ErrorCallback, flac);

    // Flags and length are settled before any decoding, because the callbacks add to the flags and
    // read the length; clearing them later would lose an error raised during the metadata.
    sample->flags = 0;
    const int position = io::Tell(rw);
    // Seeking to the end doubles as the test for seekability. If it gives no positive length, the
    // sample stays unseekable with length 0; otherwise the old position must be restored, or the
    // metadata would be read from the end.
    const int end = rw->seek(rw, 0, QEL_RW_SEEK_END);
    if (end > 0) {
        flac->stream_length = static_cast<uint32_t>(end);
        if (position < 0 || !io::SeekTo(rw, position)) {
            sample->state->decoder_private = nullptr;
            Release(flac);
            Vantu_SetThreadError("I/O error");
            return 0;
        }
        sample->flags |= VANTU_FLAG_CANSEEK;
    }
    FLAC__stream_decoder_process_until_end_of_metadata(flac->decoder);
    // Success is judged by whether STREAMINFO arrived, as without it the format, channels and rate
    // are not set.
    if (!flac->metadata_seen) {
        sample->state->decoder_private = nullptr;
        Release(flac);
        Vantu_SetThreadError("FLAC: No metadata found. Not a FLAC stream?");
        return 0;
    }
    return 1;
}

void FlacClose(Vantu_Sample *sample)
{
    Release(&PrivateOf(sample));
    sample->state->decoder_private = nullptr;
}

uint32_t FlacRead(Vantu_Sample *sample)
{
    FlacPrivate &flac = PrivateOf(sample);
    // The frame left by a seek is handed out once. Decoding first would overwrite it and skip the
    // audio at the target.
    if (flac.frame_waiting) {
        flac.frame_waiting = false;
        return flac.frame_bytes;
    }
    if (flac.past_end) {
        sample->flags |= VANTU_FLAG_EOF;
        return 0;
    }
    // Metadata blocks between frames decode without writing; go on to a frame.
    for (int step = 0; step < 1024; ++step) {
        // A size left from the previous frame would otherwise pass for a new one when this step
        // decodes only metadata.
        flac.frame_bytes = 0;
        if (!FLAC__stream_decoder_process_single(flac.decoder)) {
            sample->flags |= VANTU_FLAG_ERROR;
            Vantu_SetThreadError("FLAC: Couldn't decode frame.");
            return 0;
        }
        if (FLAC__stream_decoder_get_state(flac.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) {
            sample->flags |= VANTU_FLAG_EOF;
            return 0;
        }
        // A callback can raise the error flag even though the step itself reports success, so the
        // flag is checked before any frame is returned.
        if (sample->flags & VANTU_FLAG_ERROR)
            return 0;
        if (flac.frame_bytes)
            return flac.frame_bytes;
    }
    // Reached after 1024 steps without a frame; the limit keeps a stream of endless metadata from
    // holding the caller forever.
    sample->flags |= VANTU_FLAG_ERROR;
    Vantu_SetThreadError("FLAC: Couldn't decode frame.");
    return 0;
}

int FlacSeek(Vantu_Sample *sample, uint32_t milliseconds)
{
    FlacPrivate &flac = PrivateOf(sample);
    // Sample position in 64 bits: 1500 ms at 44100 Hz is 66150. In 32 bits the product would
    // already wrap at 100000 ms.
    const uint64_t target = static_cast<uint64_t>(milliseconds) * sample->actual.rate / 1000;
    const uint64_t total = FLAC__stream_decoder_get_total_samples(flac.decoder);
    flac.frame_waiting = false;
    flac.past_end = false;
    // A total of 0 means libFLAC does not know the length, so the check is skipped. Otherwise a
    // target at or past the end succeeds without moving the stream, and the next FlacRead reports
    // the end.
    if (total && target >= total) {
        flac.past_end = true;   // the next read ends the sample
        return 1;
    }
    // Cleared so that a nonzero value after the seek can only come from WriteCallback running
    // during it.
    flac.frame_bytes = 0;
    if (!FLAC__stream_decoder_seek_absolute(flac.decoder, target)) {
        // A failed seek leaves libFLAC unable to decode until it is flushed.
        FLAC__stream_decoder_flush(flac.decoder);
        Vantu_SetThreadError("FLAC: Couldn't seek.");
        return 0;
    }
    flac.frame_waiting = flac.frame_bytes > 0;
    return 1;
}

// Seeking to 0 also clears past_end and replaces a waiting frame, so a rewind works after a seek
// beyond the end.
int FlacRewind(Vantu_Sample *sample) { return FlacSeek(sample, 0); }

const char *kExtensions[] = {"FLAC", "FLA", nullptr};

} // namespace

extern const Vantu_Decoder Vantu_FLACDecoder = {
    {kExtensions, "Free Lossless Audio Codec", kDecoderAuthor, kDecoderUrl},
    FlacInit, FlacQuit, FlacOpen, FlacClose, FlacRead, FlacRewind, FlacSeek,
};

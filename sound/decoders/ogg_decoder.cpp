// The Ogg Vorbis adapter: vorbisfile over the sample's stream.  vorbisfile
// writes any of the six formats itself, so the caller's format is asked for
// directly.  A chained stream plays on while its links keep the rate and the
// channel count of the first; a link that changes them ends the sample with an
// error rather than deliver data under the wrong format.
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <climits>
#include <new>

#include "sound/core/audio_formats.h"
#include "sound/core/decoder.h"
#include "sound/core/stream_io.h"

namespace {

using namespace vantu;

struct OggPrivate {
    OggVorbis_File file;
    QEL_RWops *stream;
    int section;        // the link the last read came from; -1 before the first
    bool read_failed;   // vorbisfile reports a failed read as the end of the data
};

OggPrivate &PrivateOf(Vantu_Sample *sample) { return *static_cast<OggPrivate *>(sample->state->decoder_private); }

QEL_RWops *StreamOf(void *source) { return static_cast<OggPrivate *>(source)->stream; }

size_t ReadCallback(void *ptr, size_t size, size_t count, void *source)
{
    QEL_RWops *rw = StreamOf(source);
    if (size == 0 || size > static_cast<size_t>(INT_MAX))
        return 0;
    const size_t most = static_cast<size_t>(INT_MAX) / size;
    const int got = io::Read(rw, ptr, static_cast<int>(size), static_cast<int>(count < most ? count : most));
    // vorbisfile tells a failed read from the end of the data by errno.
    if (got <= 0) {
        if (got < 0)
            static_cast<OggPrivate *>(source)->read_failed = true;
        errno = got < 0 ? EIO : 0;
        return 0;
    }
    return static_cast<size_t>(got);
}

int SeekCallback(void *source, ogg_int64_t offset, int whence)
{
    QEL_RWops *rw = StreamOf(source);
    if (offset < INT_MIN || offset > INT_MAX)
        return -1;
    return rw->seek(rw, static_cast<int>(offset), whence) < 0 ? -1 : 0;
}

int CloseCallback(void *) { return 0; }   // the sample owns the stream

long TellCallback(void *source) { return io::Tell(StreamOf(source)); }

int OggInit() { return 1; }
void OggQuit() {}

int OggOpen(Vantu_Sample *sample, const char *)
{
    auto *ogg = new (std::nothrow) OggPrivate{};
    if (!ogg) {
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    ogg->stream = sample->state->stream;
    if (ov_open_callbacks(ogg, &ogg->file, nullptr, 0, callbacks) != 0) {
        delete ogg;
        Vantu_SetThreadError("OGG: Not valid Ogg Vorbis data.");
        return 0;
    }
    // vorbisfile leaves a seekable chain of like links at its last one.
    if (ov_seekable(&ogg->file) && ov_streams(&ogg->file) > 1)
        ov_raw_seek(&ogg->file, 0);
    const vorbis_info *info = ov_info(&ogg->file, -1);
    if (!info) {
        ov_clear(&ogg->file);
        delete ogg;
        Vantu_SetThreadError("OGG: failed to retrieve bitstream info");
        return 0;
    }
    ogg->section = -1;
    ogg->read_failed = false;
    sample->state->decoder_private = ogg;
    sample->flags = VANTU_FLAG_CANSEEK;
    sample->actual.rate = static_cast<uint32_t>(info->rate);
    sample->actual.channels = static_cast<uint8_t>(info->channels);
    // vorbisfile writes 8- and 16-bit words only; anything else is converted.
    const uint16_t wanted = sample->desired.format;
    sample->actual.format = IsKnownFormat(wanted) ? wanted : QEL_AUDIO_S16LSB;
    return 1;
}

void OggClose(Vantu_Sample *sample)
{
    OggPrivate &ogg = PrivateOf(sample);
    ov_clear(&ogg.file);
    delete &ogg;
    sample->state->decoder_private = nullptr;
}

// True when the link a read came from still has the sample's format.
bool SameFormat(Vantu_Sample *sample, OggPrivate &ogg, int section)
{
    if (section == ogg.section)
        return true;
    const vorbis_info *info = ov_info(&ogg.file, section);
    if (!info || static_cast<uint32_t>(info->rate) != sample->actual.rate ||
        info->channels != sample->actual.channels) {
        Vantu_SetThreadError("OGG: Chained stream changes rate or channels.");
        return false;
    }
    ogg.section = section;
    return true;
}

uint32_t OggRead(Vantu_Sample *sample)
{
    OggPrivate &ogg = PrivateOf(sample);
    Vantu_SampleState *state = sample->state;
    const uint16_t format = sample->actual.format;
    const int big_endian = (format & kFormatBigEndian) ? 1 : 0;
    const int word = static_cast<int>(FormatBits(format) / 8);
    const int is_signed = (format & kFormatSigned) ? 1 : 0;
    const int size = static_cast<int>(state->decoder_buffer_size);
    char *buffer = reinterpret_cast<char *>(state->decoder_buffer);

    int total = 0;
    long last = 0;
    while (total < size) {
        int section = 0;
        last = ov_read(&ogg.file, buffer + total, size - total, big_endian, word, is_signed, &section);
        if (last <= 0)
            break;
        if (!SameFormat(sample, ogg, section)) {
            sample->flags |= VANTU_FLAG_ERROR;
            return static_cast<uint32_t>(total);
        }
        total += static_cast<int>(last);
    }
    if (last < 0 || (last == 0 && ogg.read_failed)) {
        sample->flags |= VANTU_FLAG_ERROR;
        return static_cast<uint32_t>(total);
    }
    if (total == 0)
        sample->flags |= VANTU_FLAG_EOF;
    else if (total < size)
        sample->flags |= VANTU_FLAG_EAGAIN;   // the end flag comes with the next read
    return static_cast<uint32_t>(total);
}

int OggSeek(Vantu_Sample *sample, uint32_t milliseconds)
{
    OggPrivate &ogg = PrivateOf(sample);
    if (ov_time_seek(&ogg.file, milliseconds * 0.001) < 0) {
        Vantu_SetThreadError("I/O error");
        return 0;
    }
    ogg.read_failed = false;
    return 1;
}

int OggRewind(Vantu_Sample *sample)
{
    OggPrivate &ogg = PrivateOf(sample);
    if (ov_raw_seek(&ogg.file, 0) < 0) {
        Vantu_SetThreadError("I/O error");
        return 0;
    }
    ogg.read_failed = false;
    return 1;
}

const char *kExtensions[] = {"OGG", nullptr};

} // namespace

extern const Vantu_Decoder Vantu_OggDecoder = {
    {kExtensions, "Ogg Vorbis audio through VorbisFile", kDecoderAuthor, kDecoderUrl},
    OggInit, OggQuit, OggOpen, OggClose, OggRead, OggRewind, OggSeek,
};

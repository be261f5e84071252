// The WAV decoder: RIFF WAVE with PCM (tag 1) or MS ADPCM (tag 2), delivered
// as unsigned 8-bit or signed 16-bit little-endian PCM.  This file reads the
// container and the PCM data; wav_msadpcm.cpp decodes ADPCM.  Other codecs
// (IMA ADPCM, the extensible format, floating point) are refused.
#include "sound/core/audio_formats.h"
#include "sound/core/stream_io.h"
#include "sound/decoders/chunk_walk.h"
#include "sound/decoders/decoder_record.h"
#include "sound/decoders/wav_format.h"

namespace vantu::wav {

namespace {

// Parses a RIFF WAVE header into a per-sample record, then serves reads, rewinds and seeks from
// it. Opening picks a table of codec operations from the format tag and stores it in the record
// together with the span of the data chunk. Later calls fetch the record and go through that
// table, so the entry points hold no per-codec branches. The span's count of bytes left is shared
// state: both codecs use it to decide when the sample ends.
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMsAdpcm = 2;

uint32_t PcmRead(Vantu_Sample *sample, Private &wav)
{
    Vantu_SampleState *state = sample->state;
    // The end flag comes with the final bytes: with 1000 bytes left and a 4096-byte buffer, this
    // returns 1000 and sets EOF at once.
    return wav.data.Read(sample, state->decoder_buffer, state->decoder_buffer_size, EndRule::with_last_bytes);
}

// Nothing to reset here, because WavRewind has already moved the stream and the span back to the
// start.
bool PcmRewind(Vantu_Sample *, Private &) { return true; }

bool PcmSeek(Vantu_Sample *sample, Private &wav, uint32_t milliseconds)
{
    // An offset past the data is clamped to its end, so the seek succeeds and the next read
    // returns 0 with EOF.
    return wav.data.Seek(sample->state->stream, Vantu_MillisecondsToBytes(&sample->actual, milliseconds));
}

// Reads the RIFF header and the chunks up to the data; false with a text stored.
bool ReadHeader(QEL_RWops *rw, Vantu_Sample *sample, Format &f, PcmSpan &data)
{
    char tag[4];
    uint32_t riff_size;
    if (!io::ReadTag(rw, tag) || !io::TagIs(tag, "RIFF")) {
        Vantu_SetThreadError("WAV: Not a RIFF file.");
        return false;
    }
    if (!io::ReadLE32(rw, riff_size) || !io::ReadTag(rw, tag) || !io::TagIs(tag, "WAVE")) {
        Vantu_SetThreadError("WAV: Not a WAVE file.");
        return false;
    }
    if (!FindChunk(rw, kRiffChunks, "fmt ")) {
        Vantu_SetThreadError("WAV: No format chunk.");
        return false;
    }
    uint32_t size;
    int start;
    // The position is taken after the size field and before the 16 standard bytes, since the
    // chunk's end is measured from the start of its body.
    if (!io::ReadLE32(rw, size) || size < 16 || (start = io::Tell(rw)) < 0 || !io::ReadLE16(rw, f.tag) ||
        !io::ReadLE16(rw, f.channels) || !io::ReadLE32(rw, f.rate) || !io::ReadLE32(rw, f.byte_rate) ||
        !io::ReadLE16(rw, f.block_align) || !io::ReadLE16(rw, f.bits)) {
        Vantu_SetThreadError("WAV: Can't read format chunk.");
        return false;
    }
    f.fmt_end = ChunkEnd(rw, kRiffChunks, start, size);

    if (f.channels == 0 || f.channels > 255) {
        Vantu_SetThreadError("WAV: Unsupported number of channels.");
        return false;
    }
    sample->actual.channels = static_cast<uint8_t>(f.channels);
    sample->actual.rate = f.rate;
    // 4-bit codes are ADPCM and decode to 16-bit output, hence the shared case.
    if (f.bits == 4 || f.bits == 16) {
        sample->actual.format = QEL_AUDIO_S16LSB;
    } else if (f.bits == 8) {
        sample->actual.format = QEL_AUDIO_U8;
    } else {
        Vantu_SetThreadError("WAV: Unsupported sample size.");
        return false;
    }

    if (f.tag == kTagPcm) {
        if (f.bits == 4) {   // there is no 4-bit PCM
            Vantu_SetThreadError("WAV: Unsupported sample size.");
            return false;
        }
        f.ops = &kPcmOps;
    } else if (f.tag == kTagMsAdpcm) {
        // Must run with the stream just behind the 16 standard bytes, where the codec's extra
        // fields begin.
        if (!SetUpMsAdpcm(rw, f))
            return false;
        f.ops = &kMsAdpcmOps;
    } else {
        Vantu_SetThreadError("WAV: Unsupported format");
        return false;
    }

    // Seeking to the chunk's end skips whatever format bytes the codec left unread.
    if (!io::SeekTo(rw, f.fmt_end) || !FindChunk(rw, kRiffChunks, "data")) {
        Vantu_SetThreadError("WAV: No data chunk.");
        return false;
    }
    uint32_t length;
    int start_of_data;
    if (!io::ReadLE32(rw, length) || (start_of_data = io::Tell(rw)) < 0) {
        Vantu_SetThreadError("WAV: Can't read data chunk.");
        return false;
    }
    data.start = start_of_data;
    data.total = data.left = length;
    // For 16-bit stereo this is 16 / 8 * 2 = 4; AdpcmSeek divides by it to turn byte offsets into
    // frames.
    f.frame_bytes = FormatBits(sample->actual.format) / 8 * sample->actual.channels;
    return true;
}

int WavInit() { return 1; }
void WavQuit() {}

int WavOpen(Vantu_Sample *sample, const char *)
{
    return OpenWithRecord<Private>(
        sample, [&](Private &wav) { return ReadHeader(sample->state->stream, sample, wav.format, wav.data); });
}

uint32_t WavRead(Vantu_Sample *sample)
{
    Private &wav = PrivateOf(sample);
    return wav.format.ops->read(sample, wav);
}

int WavRewind(Vantu_Sample *sample)
{
    Private &wav = PrivateOf(sample);
    // The span goes first; if its seek fails, the codec's state stays untouched.
    return wav.data.Rewind(sample->state->stream) && wav.format.ops->rewind(sample, wav);
}

int WavSeek(Vantu_Sample *sample, uint32_t milliseconds)
{
    Private &wav = PrivateOf(sample);
    return wav.format.ops->seek(sample, wav, milliseconds);
}

const char *kExtensions[] = {"WAV", nullptr};

} // namespace

const FormatOps kPcmOps = {PcmRead, PcmRewind, PcmSeek};

} // namespace vantu::wav

extern const Vantu_Decoder Vantu_WAVDecoder = {
    {vantu::wav::kExtensions, "Microsoft WAVE audio format", kDecoderAuthor, kDecoderUrl},
    vantu::wav::WavInit,
    vantu::wav::WavQuit,
    vantu::wav::WavOpen,
    vantu::CloseRecord<vantu::wav::Private>,
    vantu::wav::WavRead,
    vantu::wav::WavRewind,
    vantu::wav::WavSeek,
};

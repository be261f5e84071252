/*
 * mp3dec_decoder.cpp - Vantu_MP3DECDecoder, the sample library's adapter over
 * the internal MP3 decoder (sound/mp3/): recognises MPEG audio by its frame
 * sync (or the extension "MP3"), feeds the decoder 16 KiB blocks of the stream
 * and hands out its PCM from an 8 KiB output block, leaving out a trailing ID3
 * version 1 tag.  Produces signed 16-bit little-endian samples at the stream's
 * rate and channel count.  Rewinds by starting the decoder afresh; does not
 * seek.
 */
#include <cstdlib>
#include <cstring>

#include "qel_audio.h"
#include "sound/core/decoder.h"
#include "sound/core/stream_io.h"
#include "sound/decoders/frame_sync.h"
#include "sound/mp3/mp3dec.h"

namespace {

constexpr int INPUT_BLOCK = 16384;
constexpr int OUTPUT_BLOCK = 8192;
constexpr int ID3V1_SIZE = 128;

struct Mp3Private {
    mp3_state decoder;
    uint8_t input[INPUT_BLOCK];
    uint8_t output[OUTPUT_BLOCK];
    int waiting;      // decoded bytes not yet handed out
    int position;     // the next of them in output
    int data_start;   // stream position of the first byte handed to the decoder
};

Mp3Private *private_of(Vantu_Sample *sample) {
    return static_cast<Mp3Private *>(Vantu_State(sample)->decoder_private);
}

void release(Mp3Private *p) {
    mp3_exit(&p->decoder);
    std::free(p);
}

// A block of the stream into the input block: the bytes read, or -1.  An ID3
// version 1 tag at the end of what was read is left out.
int read_block(QEL_RWops *stream, Mp3Private *p) {
    int n = vantu::io::ReadBytes(stream, p->input, INPUT_BLOCK);
    if (n >= ID3V1_SIZE) {
        const uint8_t *tag = p->input + n - ID3V1_SIZE;
        if (tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G')
            n -= ID3V1_SIZE;
    }
    return n;
}

// A refused header that reads "TAG" is the ID3 version 1 tag arriving in a
// block of its own: the end of the audio, not damage.
bool stopped_at_tag(const mp3_state &s) { return (s.header >> 8) == 0x544147u; }

int mp3dec_init(void) { return 1; }

void mp3dec_quit(void) {}

int mp3dec_open(Vantu_Sample *sample, const char *extension) {
    QEL_RWops *stream = Vantu_State(sample)->stream;
    if (!vantu::FrameSyncOrMp3(stream, extension, "MP3DEC"))
        return 0;

    auto *p = static_cast<Mp3Private *>(std::calloc(1, sizeof(Mp3Private)));
    if (!p) {
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    mp3_init(&p->decoder);
    const int start = vantu::io::Tell(stream);
    p->data_start = start < 0 ? 0 : start;

    const int got = read_block(stream, p);
    if (got < 1) {
        release(p);
        Vantu_SetThreadError("MP3DEC: Failed to read any data at all");
        return 0;
    }
    int decoded = 0;
    const int r = mp3_decode(&p->decoder, p->input, got, p->output, OUTPUT_BLOCK, &decoded);
    // Without a frame header the data says nothing about its format.
    if (r < 0 || (r == 1 && p->decoder.fr.channels == 0)) {
        release(p);
        Vantu_SetThreadError("MP3DEC: Not an MP3 stream?");
        return 0;
    }
    p->waiting = decoded;
    p->position = 0;

    sample->actual.rate = uint32_t(mp3_rates[p->decoder.fr.sampling_frequency]);
    sample->actual.channels = uint8_t(p->decoder.fr.channels);
    sample->actual.format = QEL_AUDIO_S16LSB;
    sample->flags = 0;
    Vantu_State(sample)->decoder_private = p;
    return 1;
}

void mp3dec_close(Vantu_Sample *sample) {
    if (Mp3Private *p = private_of(sample))
        release(p);
    Vantu_State(sample)->decoder_private = nullptr;
}

uint32_t mp3dec_read(Vantu_Sample *sample) {
    Vantu_SampleState *state = Vantu_State(sample);
    Mp3Private *p = private_of(sample);
    auto *buffer = state->decoder_buffer;
    const uint32_t size = state->decoder_buffer_size;
    uint32_t written = 0;

    while (written < size) {
        if (p->waiting > 0) {
            uint32_t n = uint32_t(p->waiting);
            if (n > size - written)
                n = size - written;
            std::memcpy(buffer + written, p->output + p->position, n);
            written += n;
            p->position += int(n);
            p->waiting -= int(n);
            continue;
        }
        p->position = 0;
        int decoded = 0;
        int r = mp3_decode(&p->decoder, nullptr, 0, p->output, OUTPUT_BLOCK, &decoded);
        if (r == 1) {
            const int got = read_block(state->stream, p);
            if (got < 0) {
                sample->flags |= VANTU_FLAG_ERROR;
                return written;
            }
            if (got == 0) {
                sample->flags |= VANTU_FLAG_EOF;
                return written;
            }
            r = mp3_decode(&p->decoder, p->input, got, p->output, OUTPUT_BLOCK, &decoded);
        }
        if (r < 0) {
            sample->flags |= stopped_at_tag(p->decoder) ? VANTU_FLAG_EOF : VANTU_FLAG_ERROR;
            return written;
        }
        p->waiting = decoded;
    }
    return written;
}

int mp3dec_rewind(Vantu_Sample *sample) {
    Vantu_SampleState *state = Vantu_State(sample);
    Mp3Private *p = private_of(sample);
    // Back to where this sample's data began, which is the stream's start
    // for a file but need not be for a stream the caller positioned.
    if (!vantu::io::SeekTo(state->stream, p->data_start)) {
        Vantu_SetThreadError("I/O error");
        return 0;
    }
    mp3_exit(&p->decoder);
    mp3_init(&p->decoder);
    p->waiting = 0;
    p->position = 0;
    return 1;
}

int mp3dec_seek(Vantu_Sample *, uint32_t) {
    Vantu_SetThreadError("MP3DEC: Seeking not implemented");
    return 0;
}

const char *mp3dec_extensions[] = {"MP3", nullptr};

}  // namespace

extern const Vantu_Decoder Vantu_MP3DECDecoder = {
    {mp3dec_extensions, "MP3 decoding via internal decoder", kDecoderAuthor, kDecoderUrl},
    mp3dec_init,
    mp3dec_quit,
    mp3dec_open,
    mp3dec_close,
    mp3dec_read,
    mp3dec_rewind,
    mp3dec_seek,
};

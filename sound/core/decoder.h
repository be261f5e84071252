/*
 * decoder.h - the internal interface between the sample core and the
 * decoders: the decoder descriptor, the hidden sample state, and the helpers
 * every decoder uses (error texts, time to bytes, extension comparison, the
 * reference-counted stream).
 *
 * How a decoder plugs in
 * ----------------------
 * A decoder is one `const Vantu_Decoder` defined in its own file under
 * sound/decoders/ (or in the folder of the part that decodes for it) with the
 * name the probe table in sound/core/probe_table.cpp refers to.  The table is
 * fixed: MOVLA, MP3DEC, MikMod, WAV, AIFF, AU, Ogg, VOC, RAW, FLAC, MIDI.  A
 * decoder whose init returns 0 is neither listed by Vantu_AvailableDecoders
 * nor tried.
 *
 * The seven operations, called by the core:
 *   init()     once per Vantu_Init; non-zero means available.
 *   quit()     once per Vantu_Quit, for available decoders only.
 *   open(sample, ext)
 *              the stream is at the data's first byte; ext is the caller's
 *              extension or NULL.  Accept: fill sample->actual, set
 *              VANTU_FLAG_CANSEEK in sample->flags when seeking works, keep
 *              private data in state->decoder_private, return 1.  Refuse:
 *              free what was made, store a text with Vantu_SetThreadError and
 *              return 0; the core restores the stream position.  The flags
 *              are 0 when open is called.
 *   close(sample)
 *              frees the private data; the stream stays with the sample.
 *   read(sample)
 *              writes at most state->decoder_buffer_size bytes of sample->actual
 *              format to state->decoder_buffer and returns the count (never
 *              negative).  Sets VANTU_FLAG_EOF at the end, VANTU_FLAG_ERROR on
 *              a failure (a stream read of -1 adds no bytes), VANTU_FLAG_EAGAIN
 *              for a short buffer that is not the end.  The size is whole
 *              frames of sample->actual and at least one frame.
 *   rewind(sample), seek(sample, ms)
 *              1 on success, 0 with a text.
 *
 * The stream is state->stream (see sound/core/stream_io.h for checked reads).
 * The caller's desired format, before zero fields are resolved, is in
 * sample->desired while open runs.  A decoder that must deliver more than the
 * buffer holds grows it with Vantu_SetBufferSize, after which the decoder-side
 * pointer and size in the state are the new ones.
 */
#ifndef VANTU_CORE_DECODER_H
#define VANTU_CORE_DECODER_H

#include <cstdint>

#include "qel_rwops.h"
#include "vantu.h"

struct Vantu_Decoder {
    Vantu_DecoderInfo info;   // first, so a descriptor is also its info
    int (*init)(void);
    void (*quit)(void);
    int (*open)(Vantu_Sample *sample, const char *extension);
    void (*close)(Vantu_Sample *sample);
    uint32_t (*read)(Vantu_Sample *sample);
    int (*rewind)(Vantu_Sample *sample);
    int (*seek)(Vantu_Sample *sample, uint32_t milliseconds);
};

struct Vantu_SampleState {
    Vantu_Sample *next;              // the list of open samples
    Vantu_Sample *prev;
    QEL_RWops *stream;
    const Vantu_Decoder *decoder;
    Vantu_AudioCVT cvt;
    uint8_t *decoder_buffer;         // always the block of Vantu_Sample::buffer
    uint32_t decoder_buffer_size;    // whole frames of the actual format
    void *decoder_private;
    uint32_t buffer_capacity;        // bytes allocated for the buffer
};

// What the built-in decoders name as their author and address.
inline constexpr const char *kDecoderAuthor = "qelvantu developers";
inline constexpr const char *kDecoderUrl = "https://qel.invalid/vantu/";

// The hidden state of a sample.
inline Vantu_SampleState *Vantu_State(Vantu_Sample *sample) { return sample->state; }

// Stores text as the calling thread's pending error (at most 127 characters).
// Nothing happens while the library does not run.
void Vantu_SetThreadError(const char *text);

// The byte offset of a time in data of the given format.
uint32_t Vantu_MillisecondsToBytes(const Vantu_AudioInfo *info, uint32_t milliseconds);

// Case-insensitive (ASCII) comparison; NULL orders first.  <0, 0 or >0.
int Vantu_CompareNoCase(const char *a, const char *b);

// A stream over another that two owners close independently: the wrapped
// stream is closed by the last close.  Texts go to qel12's error.
QEL_RWops *RWops_RWRefCounter_new(QEL_RWops *stream);
void Vantu_RefCounterAddRef(QEL_RWops *counted);

// The decoders of the probe table, in probe order.
extern const Vantu_Decoder Vantu_MOVLADecoder;
extern const Vantu_Decoder Vantu_MP3DECDecoder;
extern const Vantu_Decoder Vantu_MikModDecoder;
extern const Vantu_Decoder Vantu_WAVDecoder;
extern const Vantu_Decoder Vantu_AIFFDecoder;
extern const Vantu_Decoder Vantu_AUDecoder;
extern const Vantu_Decoder Vantu_OggDecoder;
extern const Vantu_Decoder Vantu_VOCDecoder;
extern const Vantu_Decoder Vantu_RAWDecoder;
extern const Vantu_Decoder Vantu_FLACDecoder;
extern const Vantu_Decoder Vantu_MIDIDecoder;

#endif

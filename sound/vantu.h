/*
 * vantu.h - the public interface of qelvantu, the sound decoding library.
 *
 * A sample is opened over a byte stream of qel12 (or a file), handed to the
 * first decoder that accepts it (by the extension first, then by probing every
 * decoder), and decoded buffer by buffer into the audio format the caller asks
 * for.  Audio format codes are qel12's QEL_AUDIO_* values: the low byte is the
 * bits per sample (8 or 16), 0x1000 marks big-endian and 0x8000 signed data.
 *
 * Every function that can fail stores a text for the calling thread, which
 * Vantu_GetError hands out once.  The library must be started with Vantu_Init;
 * only Vantu_GetLinkedVersion, Vantu_AvailableDecoders and the converter work
 * without it.
 */
#ifndef VANTU_H
#define VANTU_H

#include "qel_begin.h"
#include "qel_rwops.h"

#if defined(__GNUC__)
#define VANTU_EXPORT __attribute__((visibility("default")))
#else
#define VANTU_EXPORT
#endif

QEL_BEGIN_DECLS

typedef struct Vantu_Version {
    int32_t major;
    int32_t minor;
    int32_t patch;
} Vantu_Version;

/* An audio format.  In a desired format a field of 0 means "as decoded". */
typedef struct Vantu_AudioInfo {
    uint16_t format;   /* QEL_AUDIO_U8 and its siblings */
    uint8_t channels;
    uint32_t rate;     /* frames per second */
} Vantu_AudioInfo;

/* The public part of a decoder. */
typedef struct Vantu_DecoderInfo {
    const char **extensions;   /* upper-case extensions without the dot, NULL-ended */
    const char *description;
    const char *author;
    const char *url;
} Vantu_DecoderInfo;

/* Sample flags. */
#define VANTU_FLAG_CANSEEK 0x00000001u  /* Vantu_Seek may be used */
#define VANTU_FLAG_EOF     0x20000000u  /* the end of the data was reached */
#define VANTU_FLAG_ERROR   0x40000000u  /* decoding failed */
#define VANTU_FLAG_EAGAIN  0x80000000u  /* the last read was short without reaching the end */

struct Vantu_SampleState;

/* An open sample.  Read the fields; never write them. */
typedef struct Vantu_Sample {
    struct Vantu_SampleState *state;     /* the library's own */
    const Vantu_DecoderInfo *decoder;    /* the decoder that took the sample */
    Vantu_AudioInfo desired;             /* what the caller receives */
    Vantu_AudioInfo actual;              /* what the decoder produces */
    void *buffer;                        /* decoded and converted bytes */
    uint32_t buffer_size;                /* the buffer size the caller asked for */
    uint32_t flags;                      /* VANTU_FLAG_* */
} Vantu_Sample;

/* The library's converter: a chain of in-place filters. */
#define VANTU_CVT_SLOTS 20
struct Vantu_AudioCVT;
typedef void (*Vantu_AudioFilter)(struct Vantu_AudioCVT *cvt, uint16_t *format);

typedef struct Vantu_AudioCVT {
    int needed;              /* 1 when the chain has a filter */
    uint16_t src_format;
    uint16_t dst_format;
    double rate_incr;        /* source frames per output frame of the free-ratio step, or 0 */
    uint8_t *buf;            /* converted in place; set by the caller */
    int len;                 /* source bytes in buf; set by the caller */
    int len_cvt;             /* bytes after conversion */
    int len_mult;            /* buf must hold len * len_mult bytes */
    double len_ratio;        /* converted length / source length */
    Vantu_AudioFilter filters[VANTU_CVT_SLOTS];   /* ended by the first NULL */
    int filter_index;
} Vantu_AudioCVT;

/* Starts the library (and qel12's audio subsystem) and every decoder: 1, or 0
 * with "Already initialized" or "Out of memory". */
VANTU_EXPORT int Vantu_Init(void);
/* Frees every open sample and stops the decoders: 1, or 0 with "Not initialized". */
VANTU_EXPORT int Vantu_Quit(void);
/* Fills in 1.0.3; works at any time. */
VANTU_EXPORT void Vantu_GetLinkedVersion(Vantu_Version *version);
/* The decoders that started, in probe order, NULL-ended; NULL while the
 * library does not run.  The list belongs to the library. */
VANTU_EXPORT const Vantu_DecoderInfo **Vantu_AvailableDecoders(void);

/* The calling thread's pending error text, handed out once (NULL afterwards);
 * "Not initialized" on every call while the library does not run. */
VANTU_EXPORT const char *Vantu_GetError(void);
/* Forgets the calling thread's pending error. */
VANTU_EXPORT void Vantu_ClearError(void);

/* Opens a sample over the stream from its current position.  extension (may
 * be NULL) is a file extension without the dot; desired (may be NULL) the
 * format to deliver; buffer_size the bytes of one decoded buffer.  The sample
 * takes the stream: it is closed by Vantu_FreeSample, or at once when no
 * decoder accepts the data ("Sound format unsupported").  When the call fails
 * before any decoder was tried ("Not initialized", "Invalid argument",
 * "Out of memory") the stream stays the caller's. */
VANTU_EXPORT Vantu_Sample *Vantu_NewSample(QEL_RWops *stream, const char *extension,
                                           const Vantu_AudioInfo *desired, uint32_t buffer_size);
/* The same over a file; the extension is taken from the name.  The file is
 * always closed when the call fails. */
VANTU_EXPORT Vantu_Sample *Vantu_NewSampleFromFile(const char *filename, const Vantu_AudioInfo *desired,
                                                   uint32_t buffer_size);
/* Closes the decoder and the stream and frees the sample. */
VANTU_EXPORT void Vantu_FreeSample(Vantu_Sample *sample);
/* Resizes the sample's buffer: 1, or 0 (the old buffer stays) with
 * "Out of memory" (also for 0) or "Invalid argument". */
VANTU_EXPORT int Vantu_SetBufferSize(Vantu_Sample *sample, uint32_t new_size);
/* Decodes the next buffer: the bytes now valid in sample->buffer, 0 at the end
 * or on an error (see the flags). */
VANTU_EXPORT uint32_t Vantu_Decode(Vantu_Sample *sample);
/* Decodes to the end into one block that becomes sample->buffer: its size, or
 * 0 when nothing could be decoded. */
VANTU_EXPORT uint32_t Vantu_DecodeAll(Vantu_Sample *sample);
/* Back to the start of the audio: 1, or 0 (the sample is then in error). */
VANTU_EXPORT int Vantu_Rewind(Vantu_Sample *sample);
/* To a time from the start: 1, or 0 ("Sample is not seekable" without
 * VANTU_FLAG_CANSEEK, or the decoder's text); the flags stay on failure. */
VANTU_EXPORT int Vantu_Seek(Vantu_Sample *sample, uint32_t milliseconds);

/* Fills cvt with the chain from the source to the destination format: 1 when a
 * conversion is needed, 0 when not, -1 (with qel12's error text) when the
 * conversion cannot be done: a rate of 0 or above 2147483647 Hz, 0 channels,
 * channel counts that no doubling or halving joins, or more steps than the
 * chain holds.  buffer_size is not used. */
VANTU_EXPORT int Vantu_BuildAudioCVT(Vantu_AudioCVT *cvt, uint16_t src_format, uint8_t src_channels,
                                     uint32_t src_rate, uint16_t dst_format, uint8_t dst_channels,
                                     uint32_t dst_rate, uint32_t buffer_size);
/* Runs the chain over cvt->buf (len bytes; room for len * len_mult): 0, or -1
 * with "No buffer allocated for conversion". */
VANTU_EXPORT int Vantu_ConvertAudio(Vantu_AudioCVT *cvt);

QEL_END_DECLS

#endif

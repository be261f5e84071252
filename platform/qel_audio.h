/*
 * qel_audio.h - audio output, sample-format conversion, mixing and WAV loading.
 *
 * The application describes its sound in a QEL_AudioSpec and opens the audio
 * device; an audio thread then asks its callback for one buffer after
 * another, converts it to the device's format when the device needs another
 * one, and plays it.  The driver is the DART mixer unless QEL_AUDIODRIVER
 * names another ("disk" writes raw samples into a file instead).
 */
#ifndef QEL_AUDIO_H
#define QEL_AUDIO_H

#include "qel_begin.h"
#include "qel_rwops.h"

/* Sample formats: the low byte is the sample size in bits, 0x1000 marks
 * big-endian and 0x8000 signed samples. */
#define QEL_AUDIO_U8 0x0008
#define QEL_AUDIO_S8 0x8008
#define QEL_AUDIO_U16LSB 0x0010
#define QEL_AUDIO_S16LSB 0x8010
#define QEL_AUDIO_U16MSB 0x1010
#define QEL_AUDIO_S16MSB 0x9010
#define QEL_AUDIO_U16 QEL_AUDIO_U16LSB
#define QEL_AUDIO_S16 QEL_AUDIO_S16LSB
/* The machine's own byte order (little-endian). */
#define QEL_AUDIO_U16SYS QEL_AUDIO_U16LSB
#define QEL_AUDIO_S16SYS QEL_AUDIO_S16LSB

/* Full volume of QEL_MixAudio. */
#define QEL_MIX_MAXVOLUME 128

/* What QEL_GetAudioStatus reports. */
#define QEL_AUDIO_STOPPED 0
#define QEL_AUDIO_PLAYING 1
#define QEL_AUDIO_PAUSED 2

typedef struct QEL_AudioSpec {
    int freq;          /* sample frames per second */
    uint16_t format;   /* one of the QEL_AUDIO_* formats */
    uint8_t channels;  /* 1, 2, 4 or 6 */
    uint8_t silence;   /* byte value of silence (computed) */
    uint16_t samples;  /* sample frames per buffer */
    uint32_t size;     /* bytes per buffer (computed) */
    /* Fills len bytes of stream; runs on the audio thread under the mixer lock. */
    void (*callback)(void *userdata, uint8_t *stream, int len);
    void *userdata;
} QEL_AudioSpec;

struct QEL_AudioCVT;
typedef void (*QEL_AudioFilter)(struct QEL_AudioCVT *cvt, uint16_t format);

/* An in-place converter: QEL_BuildAudioCVT plans it, the caller points buf at
 * len bytes of source data in a buffer of len * len_mult bytes, and
 * QEL_ConvertAudio leaves len_cvt bytes of converted data in buf. */
typedef struct QEL_AudioCVT {
    int needed;                 /* 1 when there is anything to do */
    uint16_t src_format;
    uint16_t dst_format;
    double rate_incr;           /* only for QEL_CvtAnyRate, which no plan uses */
    uint8_t *buf;
    int len;                    /* bytes of source data in buf */
    int len_cvt;                /* bytes of converted data */
    int len_mult;               /* buf must hold len * len_mult bytes */
    double len_ratio;           /* len_cvt = len * len_ratio */
    QEL_AudioFilter filters[10];/* the plan, ended by the first empty slot */
    int filter_index;
} QEL_AudioCVT;

QEL_BEGIN_DECLS

/* Starts the audio subsystem with the named driver (NULL: the first that is
 * available) and always returns 0; when no driver could be made the error is
 * "No available audio device" and QEL_OpenAudio fails later.  QEL_AudioQuit
 * closes and frees the device.  Applications normally use QEL_InitSubSystem. */
QEL_EXPORT int QEL_AudioInit(const char *driver_name);
QEL_EXPORT void QEL_AudioQuit(void);
/* Copies the current driver's name into buf (at most maxlen - 1 characters);
 * NULL when there is no device. */
QEL_EXPORT char *QEL_AudioDriverName(char *buf, int maxlen);

/* Opens the device for desired, which is completed in place (zero fields take
 * QEL_AUDIO_FREQUENCY, QEL_AUDIO_FORMAT, QEL_AUDIO_CHANNELS, QEL_AUDIO_SAMPLES
 * or the defaults 22050 Hz, S16LSB, stereo, and samples by rate; then silence
 * and size).  With obtained, the device's real spec is copied there and the
 * callback must produce that format; without it the library converts.
 * The device starts paused.  0 on success, -1 with the error text. */
QEL_EXPORT int QEL_OpenAudio(QEL_AudioSpec *desired, QEL_AudioSpec *obtained);
/* QEL_AUDIO_STOPPED, QEL_AUDIO_PLAYING or QEL_AUDIO_PAUSED. */
QEL_EXPORT int QEL_GetAudioStatus(void);
/* Non-zero pauses (silence is played), 0 plays; takes effect at the next buffer. */
QEL_EXPORT void QEL_PauseAudio(int pause_on);
/* Keep the callback from running in between; harmless inside the callback. */
QEL_EXPORT void QEL_LockAudio(void);
QEL_EXPORT void QEL_UnlockAudio(void);
/* Plays out what is queued, stops the audio thread and the audio subsystem. */
QEL_EXPORT void QEL_CloseAudio(void);

/* Reads a whole RIFF WAVE stream (PCM, or MS or IMA ADPCM decoded to S16LSB).
 * On success fills spec (freq, format, channels, samples 4096), *audio_buf and
 * *audio_len, and returns spec; free the buffer with QEL_FreeWAV.  NULL with
 * the error text on failure.  With freesrc the stream is closed in every case. */
QEL_EXPORT QEL_AudioSpec *QEL_LoadWAV_RW(QEL_RWops *src, int freesrc, QEL_AudioSpec *spec,
                                         uint8_t **audio_buf, uint32_t *audio_len);
QEL_EXPORT void QEL_FreeWAV(uint8_t *audio_buf);

/* Plans a conversion; 1 when one is needed, 0 when the formats agree, -1 when
 * it cannot be done (unsupported channel count for a rate change, a rate of 0
 * or less, or a plan longer than the filter slots). Rates change only by
 * powers of two. */
QEL_EXPORT int QEL_BuildAudioCVT(QEL_AudioCVT *cvt, uint16_t src_format, uint8_t src_channels, int src_rate,
                                 uint16_t dst_format, uint8_t dst_channels, int dst_rate);
/* Runs the plan over cvt->buf; 0, or -1 when buf is NULL. */
QEL_EXPORT int QEL_ConvertAudio(QEL_AudioCVT *cvt);
/* Adds len bytes of src into dst at volume (0 to QEL_MIX_MAXVOLUME) with
 * clipping, in the format of the current audio device (S16LSB without one). */
QEL_EXPORT void QEL_MixAudio(uint8_t *dst, const uint8_t *src, uint32_t len, int volume);

QEL_END_DECLS

#endif

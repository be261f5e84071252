/*
 * mp3_synth.h - the polyphase synthesis filterbank and output stage of the MP3
 * decoder: 32 subband samples per channel in, 32 signed 16-bit sample frames
 * out (truncated toward zero, clipped, NaN as 0).  Keeps its history in the
 * decoder state; runs in AVX-512, AVX2 or plain SSE2 form (see mp3_wide and
 * mp3_widest).  Depends on mp3_tables.h.
 */
#ifndef SOUND_MP3_MP3_SYNTH_H
#define SOUND_MP3_MP3_SYNTH_H

#include <cstdint>

struct mp3_state;

// One time slot of two channels, written interleaved (64 samples).
void mp3_synth_stereo(mp3_state *state, const float *left, const float *right, int16_t *out);
// One time slot of one channel (32 samples).
void mp3_synth_mono(mp3_state *state, const float *samples, int16_t *out);

#endif

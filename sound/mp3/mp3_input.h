/*
 * mp3_input.h - bulk steps of the MP3 decoder's input gathering, beside
 * mp3_add_input and read_buf_byte (declared in mp3dec.h).
 */
#ifndef SOUND_MP3_MP3_INPUT_H
#define SOUND_MP3_MP3_INPUT_H

#include <cstdint>

struct mp3_state;

// Moves count bytes (the caller checked they are buffered) out of the blocks.
void mp3_take_bytes(mp3_state *state, uint8_t *to, int count);
// Frees every block.
void mp3_free_input(mp3_state *state);

#endif

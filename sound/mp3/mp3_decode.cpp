/*
 * mp3_decode.cpp - the MP3 decoder's interface: start and end of a state, and
 * mp3_decode, which gathers input, reads a frame header, waits for the whole
 * frame, moves its bytes into a frame-buffer half behind room for the bit
 * reservoir, and runs the layer III frame routine.  Also the reservoir step
 * itself (mp3_set_backstep).  Depends on the other files of sound/mp3/.
 */
#include <cstring>

#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_error.h"
#include "sound/mp3/mp3_input.h"
#include "sound/mp3/mp3_tables.h"
#include "sound/mp3/mp3dec.h"

static_assert(MP3_FRAME_OFFSET + 1441 + MP3_GUARD_BYTES <= MP3_FRAME_HALF,
              "the largest layer III frame and its guard fit behind the reservoir");

int mp3_init(mp3_state *state) {
    mp3_build_tables();
    std::memset(state, 0, sizeof *state);
    state->frame_size = 0;
    state->prev_frame_size = -1;
    state->fr.single = -1;
    state->buffer_half = 0;
    state->synth_pos = 1;
    state->reservoir = 0;
    return 1;
}

void mp3_exit(mp3_state *state) { mp3_free_input(state); }

int mp3_set_backstep(mp3_state *state, Mp3BitReader &br, uint8_t *half, int step,
                     int *main_start) {
    const int here = int(br.pos() >> 3);
    // Before any frame, and whenever the frames before did not leave that much
    // main data behind, the bytes are not there to step back into.
    if (step > 0 && (state->prev_frame_size < 0 || step > state->reservoir)) {
        mp3_error(mp3_text::cant_step_back, long(step));
        return -1;
    }
    const int from = here - step;
    if (step > 0) {
        const uint8_t *other = state->frame_buffers[state->buffer_half];
        std::memcpy(half + from, other + MP3_FRAME_OFFSET + state->prev_frame_size - step,
                    size_t(step));
    }
    br.seek(size_t(from) * 8);
    *main_start = from;
    return 0;
}

namespace {

int side_info_bytes(const mp3_frame &fr) {
    if (fr.lsf)
        return fr.channels == 1 ? 9 : 17;
    return fr.channels == 1 ? 17 : 32;
}

}  // namespace

int mp3_decode(mp3_state *state, const uint8_t *in, int in_size, uint8_t *out, int out_size,
               int *done) {
    *done = 0;
    if (out_size < MP3_MAX_OUTPUT) {
        mp3_error("%s", mp3_text::output_too_small);
        return -1;
    }
    if (in && in_size > 0 && mp3_add_input(state, in, in_size) < 0)
        return -1;

    if (state->frame_size == 0) {
        if (state->bytes_buffered < 4)
            return 1;
        uint32_t h = 0;
        for (int i = 0; i < 4; i++)
            h = h << 8 | uint32_t(read_buf_byte(state));
        state->header = h;
        if (mp3_parse_header(&state->fr, h) < 0)
            return -1;
        state->frame_size = state->fr.framesize;
    }
    if (state->bytes_buffered < state->frame_size)
        return 1;

    // The frame goes to the half not holding the previous frame, whose tail
    // the reservoir step may still need.
    uint8_t *half = state->frame_buffers[state->buffer_half];
    state->buffer_half ^= 1;
    const int size = state->frame_size;
    mp3_take_bytes(state, half + MP3_FRAME_OFFSET, size);
    std::memset(half + MP3_FRAME_OFFSET + size, 0, MP3_GUARD_BYTES);

    state->fr.damaged = 0;
    Mp3BitReader br(half, MP3_FRAME_OFFSET, size_t(MP3_FRAME_OFFSET + size));
    int main_start = MP3_FRAME_OFFSET + side_info_bytes(state->fr);
    if (state->fr.error_protection) {
        br.read(16);   // the CRC is not checked
        main_start += 2;
    }
    l3_decode_frame(state, br, half, out, done, &main_start);

    state->reservoir = MP3_FRAME_OFFSET + size - main_start;
    if (state->reservoir < 0)
        state->reservoir = 0;
    state->prev_frame_size = size;
    state->frame_size = 0;
    return 0;
}

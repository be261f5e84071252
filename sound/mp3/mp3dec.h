/*
 * mp3dec.h - the internal MP3 decoder: MPEG audio layer III (MPEG-1, MPEG-2 lower
 * sampling frequencies and MPEG 2.5) to signed 16-bit PCM.
 *
 * The caller owns an mp3_state, starts it with mp3_init, feeds it blocks of
 * bytes through mp3_decode (which cuts them into frames, rebuilds each frame's
 * main data from the bit reservoir and decodes at most one frame per call) and
 * ends it with mp3_exit.  Errors are stored as the calling thread's sound
 * library error text ("MP3DEC: ...").  Layer I and II headers are refused;
 * free-format streams are refused; there is no resynchronisation after a bad
 * header.  Used by the MP3 adapter of the sound library.
 */
#ifndef SOUND_MP3_MP3DEC_H
#define SOUND_MP3_MP3DEC_H

#include <cstdint>

// The largest frame the decoder produces: 1152 stereo sample frames.
inline constexpr int MP3_MAX_OUTPUT = 4608;
// Each frame-buffer half: the bit reservoir (up to 511 bytes) in front of the
// frame's own bytes, which start at MP3_FRAME_OFFSET.
inline constexpr int MP3_FRAME_HALF = 2304;
inline constexpr int MP3_FRAME_OFFSET = 512;

// Sampling rates in Hz by sampling-frequency index 0..8.
inline constexpr int mp3_rates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// One block handed to mp3_decode, kept as a copy until its last byte is used.
struct mp3_block {
    uint8_t *data;
    int size;
    int pos;
    mp3_block *next;   // newer
    mp3_block *prev;   // older
};

// The decoded frame header.
struct mp3_frame {
    int channels;           // 1 for mode 3, else 2
    int stereo_bound;       // intensity-stereo bound (layers I and II; unused here)
    int single;             // -1: every channel is decoded
    int lsf;                // MPEG-2 or MPEG 2.5
    int mpeg25;
    int header_change;      // 1 when rate, channels or layer differ from the frame before
    int layer;
    int error_protection;   // a CRC follows the header
    int bitrate_index;
    int sampling_frequency; // 0..8, see mp3_rates
    int padding;
    int extension;
    int mode;
    int mode_ext;
    int copyright;
    int original;
    int emphasis;
    int framesize;          // bytes after the 4-byte header
    int damaged;            // the frame selected a Huffman table that does not exist
};

struct mp3_state {
    mp3_block *newest;
    mp3_block *oldest;
    int bytes_buffered;
    int frame_size;          // 0 while a header is due
    int prev_frame_size;     // -1 until a frame was decoded
    mp3_frame fr;
    alignas(16) uint8_t frame_buffers[2][MP3_FRAME_HALF];
    // Per channel, the second IMDCT halves carried to the next granule: 18
    // rows (time) of 32 subbands.
    alignas(32) float overlap[2][18 * 32];
    uint32_t header;
    int buffer_half;
    // Per channel, two halves of 16 slots of matrixed values (single-precision
    // values held as doubles, see mp3_synth.cpp).
    alignas(64) double synth_history[2][2][24 * 16];
    int synth_pos;           // ring position 0..15
    int reservoir;           // bytes of main data that the next frame may step back into
};

// Zero-fills the state and makes sure the shared tables exist; returns 1.
int mp3_init(mp3_state *state);
// Frees every buffered input block.  The state itself stays the caller's.
void mp3_exit(mp3_state *state);
// Appends input (when given), then decodes at most one frame into out as
// interleaved signed 16-bit samples.  Returns -1 on an error (text stored), 0
// when a frame was processed (*done may be 0), 1 when more input is needed.
int mp3_decode(mp3_state *state, const uint8_t *in, int in_size, uint8_t *out, int out_size,
               int *done);

// Internal steps of mp3_decode, reachable for tests.
int mp3_add_input(mp3_state *state, const uint8_t *in, int size);
int read_buf_byte(mp3_state *state);
int mp3_parse_header(mp3_frame *fr, uint32_t header);

#endif

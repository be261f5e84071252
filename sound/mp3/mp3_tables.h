/*
 * mp3_tables.h - the MP3 decoder's process-wide tables, derived once from the
 * standards' data in tables/mpeg_audio_tables.h: requantisation (gain and
 * power), Huffman lookup, scale-factor band layouts with the short-block
 * reorder, stereo ratios, antialias, IMDCT and synthesis coefficients.
 *
 * mp3_build_tables fills them on its first call (thread-safe) and never frees
 * them; everything else only reads mp3_shared.
 */
#ifndef SOUND_MP3_MP3_TABLES_H
#define SOUND_MP3_MP3_TABLES_H

#include <cstdint>

// The gain table covers 2^(-0.25 (i + 210)) for i = -256 .. 121; an entry for
// global_gain g sits at index MP3_GAIN_ZERO - g.
inline constexpr int MP3_GAIN_ENTRIES = 378;
inline constexpr int MP3_GAIN_ZERO = 256;
inline constexpr int MP3_POW43_ENTRIES = 8207;

// One run of lines with one scale factor, in bitstream order.
struct Mp3Segment {
    int16_t start;
    int16_t width;
    int8_t sfb;      // scale-factor band
    int8_t window;   // 0..2 for short bands, -1 for long bands
};

// Where the lines of one granule go, for one sampling rate and block kind
// (long, short, mixed).  Short and mixed granules are reordered to subband,
// window, line so that each subband's 18 values sit together.
struct Mp3Layout {
    int segments;
    int lines;                 // lines covered (576, less only for odd 8 kHz mixed blocks)
    Mp3Segment seg[40];
    uint16_t dest[576];        // bitstream index -> reordered index
    uint8_t subbands_upto[576];// subbands touched by bitstream indices 0..i
    int16_t short_start[14];   // the short bands of the rate, for intensity stereo
    int16_t long_start[23];
};

enum { MP3_LAYOUT_LONG = 0, MP3_LAYOUT_SHORT = 1, MP3_LAYOUT_MIXED = 2 };

// Huffman lookup: one root table per code table, sub-tables for longer codes.
// An entry is a leaf (bit 15 clear: bits 8..11 bits used at this level,
// bits 0..7 the symbol x << 4 | y) or a node (bit 15 set: bits 12..14 the
// sub-table's width, bits 0..11 its offset from the root).
struct Mp3HuffTable {
    const uint16_t *root;
    int root_bits;
    int linbits;
    int status;                // 0 normal, 1 all zero, 2 does not exist
};

struct Mp3SynthRow {
    alignas(64) double plus[24];
    alignas(64) double minus[24];
};

struct Mp3Tables {
    float gain[MP3_GAIN_ENTRIES];
    float pow43[MP3_POW43_ENTRIES];
    float alias_cs[8];
    float alias_ca[8];

    // IMDCT: 18 x 18 cosines giving y[0..8] and y[18..26] of the 36-point
    // transform (the rest follows by symmetry), column k at imdct36[k].
    alignas(16) float imdct36[18][20];
    // Windows by block type (0 normal, 1 start, 2 short (unused), 3 stop) and
    // frequency inversion (1: every second value negated).
    alignas(16) float window36[4][2][36];
    // The same windows for eight subbands side by side: even lanes plain, odd
    // lanes inverted.
    alignas(32) float window36_lanes[4][36][8];
    // Short blocks: the 12-point IMDCT times the short window, column k at [k].
    alignas(16) float imdct12[2][6][12];

    // Intensity stereo, MPEG-1: ratios for left and right by position 0..15
    // and MS flag; valid[k] is 0 where the position is illegal or unusable.
    float is_ratio[2][16][2];
    uint8_t is_valid[16];
    // Lower sampling frequencies: by intensity_scale, MS flag and position 0..31.
    float lsf_is_ratio[2][2][32][2];

    Mp3Layout layout[9][3];
    Mp3HuffTable huff[32];
    uint16_t quad[2][64];      // count1 tables A, B: 6-bit peek -> length << 8 | vwxy

    // Synthesis: the 32-point DCT's cosines (1 / (2 cos(pi (2k + 1) / m)),
    // m = 64, 32, 16, 8, 4) and the window coefficients by a slot's age (see
    // mp3_synth.cpp).
    float dct_cos64[16], dct_cos32[8], dct_cos16[4], dct_cos8[2], dct_cos4[1];
    Mp3SynthRow synth_window[16];
};

extern Mp3Tables mp3_shared;

// Which forms of the filterbanks run: the widest the processor has by
// default, every form giving the same samples.  mp3_wide: the AVX2 forms;
// mp3_widest as well: the synthesis window in AVX-512.  Set by the first
// mp3_build_tables; tests switch them to check the narrower forms.
enum Mp3Form { MP3_FORM_PLAIN = 0, MP3_FORM_AVX2 = 1, MP3_FORM_AVX512 = 2 };
extern bool mp3_wide;
extern bool mp3_widest;
bool mp3_wide_available();
// The widest form this processor runs.
Mp3Form mp3_best_form();
// The given form, or the widest the processor has if that is narrower.
void mp3_use_form(Mp3Form form);
// The widest form, or the plain one.
void mp3_use_wide(bool wide);

void mp3_build_tables();

// Parts of the build that live beside the code that uses them.
void mp3_build_huffman(Mp3Tables &t);
void mp3_build_synthesis(Mp3Tables &t);

#endif

/*
 * mpeg_audio_derived.h - the audio part's process-wide lookup tables, derived
 * once (MPEGaudioTables(), thread-safe) from the standards' data in
 * sound/mp3/tables/mpeg_audio_tables.h: layer I/II requantisation and grouped
 * samples, layer III gain, power, stereo, alias, IMDCT and Huffman lookup, and
 * the synthesis window and DCT factors.  After the first call they are only
 * read.
 */
#ifndef SOUND_MPEG_AUDIO_MPEG_AUDIO_DERIVED_H
#define SOUND_MPEG_AUDIO_MPEG_AUDIO_DERIVED_H

#include <cstdint>
#include <vector>

// Lines of |i|^(4/3) kept in a table; larger magnitudes (a 13-bit escape on
// top of 15 reaches 8206) are computed when they occur.
inline constexpr int MPEG_POW_MAX = 8191;

// A Huffman lookup entry.  sub_bits 0: a leaf whose value is the symbol and
// len the bits it takes at this level.  Otherwise a sub-table of sub_bits
// width starting at index value of the same array.
struct MPEGhuffEntry {
    int16_t value;
    uint8_t len;
    uint8_t sub_bits;
};

struct MPEGhuffTable {
    const MPEGhuffEntry *entries;  // null: the table codes nothing (zeros)
    int root_bits;
    int linbits;
};

struct MPEGlayer2Class {
    int bits;          // bits read per codeword or per sample
    int grouped;       // 0, or 3, 5, 9 steps in one codeword
    int max_code;      // largest codeword the grouped table holds
    float c;           // 2^(1 - bits)
    float multiplier;  // C of the class
    float addend;      // D of the class
    const float (*group)[3];
};

struct MPEGaudioDerived {
    // Layers I and II.
    float scalefactor[64];          // entry 63 silences the part
    float l1_factor[15], l1_offset[15];
    MPEGlayer2Class l2_class[17];
    float group3[27][3], group5[125][3], group9[729][3];

    // Layer III.
    float gain[256];
    float half_power[40];
    float pow43_store[2 * MPEG_POW_MAX + 1];
    const float *pow43;             // centred: pow43[-i] = -pow43[i]
    float short_gain[8][2][16];
    float is_ratio[16][2];
    float lsf_is_ratio[2][64][2];
    float alias_cs[8], alias_ca[8];
    float win_long[4][36];          // block types 0, 1, (2 unused), 3
    float win_short[12];
    // Long IMDCT by input line: imdct36[k][r] for outputs r = 0..8 and 18..26
    // (as r = 9..17), padded to 20 for four-wide arithmetic.
    alignas(16) float imdct36[18][20];
    float imdct12[12][6];
    MPEGhuffTable pair[32];
    MPEGhuffTable quad[2];
    std::vector<MPEGhuffEntry> huff_store[34];

    // Synthesis.
    float dct64[16], dct32[8], dct16[4], dct8[2], dct4[1];
    float window[512];              // [16 j + m] = D[32 m + j]
    // The same transposed, for the synthesis's transposed buffers:
    // window_t[32 m + j] = window[16 j + m].
    alignas(64) float window_t[512];
};

const MPEGaudioDerived &MPEGaudioTables();

// Which forms of the synthesis and the long IMDCT run: the widest the
// processor has by default, every form giving the same samples.
// mpeg_audio_wide: the AVX2 forms; mpeg_audio_widest as well: the synthesis
// window in AVX-512.  Set when the tables are built; tests switch them to
// check the narrower forms.
enum MPEGaudioForm { MPEG_AUDIO_FORM_PLAIN = 0, MPEG_AUDIO_FORM_AVX2 = 1, MPEG_AUDIO_FORM_AVX512 = 2 };
extern bool mpeg_audio_wide;
extern bool mpeg_audio_widest;
MPEGaudioForm MPEGaudioBestForm();
// The given form, or the widest the processor has if that is narrower.
void MPEGaudioUseForm(MPEGaudioForm form);
// The widest form, or the plain one.
void MPEGaudioUseWide(bool wide);

#endif

/*
 * layer3.h - the stages of layer III frame decoding inside the MP3 decoder:
 * side information, scale factors, Huffman decoding with requantisation,
 * stereo processing, antialias with the hybrid filterbank, and the frame
 * routine that runs them and hands time slots to the synthesis.  Shared only
 * by the files of sound/mp3/.
 */
#ifndef SOUND_MP3_LAYER3_H
#define SOUND_MP3_LAYER3_H

#include <cstddef>
#include <cstdint>

#include "sound/mp3/mp3_bits.h"

struct mp3_state;
struct mp3_frame;

struct L3Granule {
    int part2_3_length;
    int big_values;         // at most 288
    int global_gain;
    int scalefac_compress;
    int window_switching;
    int block_type;         // 0 normal, 1 start, 2 short, 3 stop
    int mixed;
    int table_select[3];
    int subblock_gain[3];
    int region1start;       // in lines
    int region2start;
    int preflag;
    int scalefac_scale;
    int count1table;
    int intensity_scale;    // lower sampling frequencies, intensity right channel

    // What decoding found, for the later stages.
    int nonzero_end;        // bitstream index after the last non-zero line
    int subbands;           // subbands holding non-zero lines (reordered)
    int max_band_long;      // last long band with a non-zero line, -1 none
    int max_band_short[3];  // per window, -1 none
};

struct L3SideInfo {
    int main_data_begin;
    int private_bits;
    int scfsi[2];
    L3Granule gr[2][2];     // [granule][channel]
};

struct L3Scalefactors {
    uint8_t l[22];
    uint8_t s[13][3];
    // The intensity position that marks "not intensity coded" in each band.
    uint8_t illegal_l[22];
    uint8_t illegal_s[13];
};

// Block kind of a granule, as an index into Mp3Tables::layout.
inline int l3_layout_kind(const L3Granule &g) {
    if (g.window_switching && g.block_type == 2)
        return g.mixed ? 2 : 1;
    return 0;
}

// Reads the side information; false (text stored) when the frame must be dropped.
bool l3_read_side_info(const mp3_frame &fr, Mp3BitReader &br, L3SideInfo &side);

// Reads one granule's scale factors of one channel.
void l3_read_scalefactors_mpeg1(Mp3BitReader &br, const L3Granule &g, int scfsi, int granule,
                                L3Scalefactors &sf);
void l3_read_scalefactors_lsf(Mp3BitReader &br, L3Granule &g, bool intensity_right,
                              L3Scalefactors &sf);

// Decodes the Huffman data up to part_end (a bit position) into xr (576 lines,
// reordered for short blocks).  Returns the bits decoded beyond part_end or
// beyond the frame's data, 0 when the granule fitted.  Sets *damaged when the
// granule selected a table that does not exist.
int l3_decode_spectrum(L3Granule &g, const L3Scalefactors &sf, int rate, bool ms,
                       Mp3BitReader &br, size_t part_end, float *xr, int *damaged);

// Stereo processing of one granule (both channels' xr, reordered).
void l3_ms_stereo(float *left, float *right, int subbands);
void l3_intensity_stereo(const L3Granule &right_info, const L3Scalefactors &right_sf, int rate,
                         bool lsf, bool ms, float *left, float *right);

// Antialias, IMDCT, overlap and frequency inversion of one channel: 576 lines
// in, 18 time slots of 32 subband samples out.
void l3_hybrid(float *overlap, const L3Granule &g, float *xr, int subbands, float (*slots)[32]);

// The frame routine, called with the reader just after the header (and CRC).
// Writes the frame's PCM to out and adds its byte count to *done; *main_start
// receives the byte offset in the frame half where this frame's main data
// stream begins (for the reservoir bookkeeping).
void l3_decode_frame(mp3_state *state, Mp3BitReader &br, uint8_t *half, uint8_t *out, int *done,
                     int *main_start);

// Steps back into the bit reservoir: moves the reader back by `step` bytes and
// copies them from the end of the previous frame.  -1 (text stored) when the
// reservoir does not hold them.
int mp3_set_backstep(mp3_state *state, Mp3BitReader &br, uint8_t *half, int step,
                     int *main_start);

#endif

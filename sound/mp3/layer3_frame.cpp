/*
 * layer3_frame.cpp - decodes one layer III frame: side information, the step
 * back into the bit reservoir, then per granule the scale factors and spectrum
 * of each channel, joint stereo, the hybrid filterbank and the synthesis of 18
 * time slots.  A damaged granule ends the frame with the text stored and the
 * samples of the granules before it kept.
 */
#include <algorithm>

#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_error.h"
#include "sound/mp3/mp3_synth.h"
#include "sound/mp3/mp3dec.h"

void l3_decode_frame(mp3_state *state, Mp3BitReader &br, uint8_t *half, uint8_t *out, int *done,
                     int *main_start) {
    mp3_frame &fr = state->fr;
    const int channels = fr.channels;
    const bool ms = fr.mode == 1 && (fr.mode_ext & 2);
    const bool intensity = fr.mode == 1 && (fr.mode_ext & 1);
    const int granules = fr.lsf ? 1 : 2;
    const int rate = fr.sampling_frequency;

    L3SideInfo side;
    if (!l3_read_side_info(fr, br, side))
        return;
    if (mp3_set_backstep(state, br, half, side.main_data_begin, main_start) < 0)
        return;

    L3Scalefactors sf[2] = {};
    alignas(16) float xr[2][576];
    alignas(16) float slots[2][18][32];
    auto *pcm = reinterpret_cast<int16_t *>(out);

    for (int gr = 0; gr < granules; gr++) {
        for (int ch = 0; ch < channels; ch++) {
            L3Granule &g = side.gr[gr][ch];
            const size_t start = br.pos();
            const size_t part_end = start + size_t(g.part2_3_length);
            if (fr.lsf)
                l3_read_scalefactors_lsf(br, g, intensity && ch == 1, sf[ch]);
            else
                l3_read_scalefactors_mpeg1(br, g, side.scfsi[ch], gr, sf[ch]);
            const int over =
                l3_decode_spectrum(g, sf[ch], rate, ms, br, part_end, xr[ch], &fr.damaged);
            if (over) {
                mp3_error(mp3_text::cant_rewind, over);
                return;
            }
            br.seek(part_end);
        }

        if (channels == 2) {
            L3Granule &l = side.gr[gr][0];
            L3Granule &r = side.gr[gr][1];
            if (ms || intensity) {
                // Both channels now carry lines up to the larger of the two.
                const int both = std::max(l.subbands, r.subbands);
                if (ms)
                    l3_ms_stereo(xr[0], xr[1], both);
                if (intensity)
                    l3_intensity_stereo(r, sf[1], rate, fr.lsf, ms, xr[0], xr[1]);
                l.subbands = r.subbands = both;
            }
        }

        for (int ch = 0; ch < channels; ch++) {
            const L3Granule &g = side.gr[gr][ch];
            l3_hybrid(state->overlap[ch], g, xr[ch], g.subbands, slots[ch]);
        }
        for (int t = 0; t < 18; t++) {
            if (channels == 2) {
                mp3_synth_stereo(state, slots[0][t], slots[1][t], pcm);
                pcm += 64;
            } else {
                mp3_synth_mono(state, slots[0][t], pcm);
                pcm += 32;
            }
        }
        *done += 18 * 32 * channels * 2;
    }
}

/*
 * layer3_scalefactors.cpp - reads the scale factors of one granule and
 * channel: MPEG-1 with slen1/slen2 and scfsi reuse, and the lower sampling
 * frequencies with their four partitions (including the intensity-stereo right
 * channel's own expansion and intensity_scale bit).  Also notes, per band, the
 * intensity position that marks a band as not intensity coded.
 */
#include <cstring>

#include "sound/mp3/layer3.h"
#include "sound/mp3/tables/mpeg_audio_tables.h"

void l3_read_scalefactors_mpeg1(Mp3BitReader &br, const L3Granule &g, int scfsi, int granule,
                                L3Scalefactors &sf) {
    const int slen1 = mpeg_audio::slen[g.scalefac_compress][0];
    const int slen2 = mpeg_audio::slen[g.scalefac_compress][1];
    std::memset(sf.illegal_l, 7, sizeof sf.illegal_l);
    std::memset(sf.illegal_s, 7, sizeof sf.illegal_s);
    if (g.window_switching && g.block_type == 2) {
        int first_short = 0;
        if (g.mixed) {
            for (int b = 0; b < 8; b++)
                sf.l[b] = uint8_t(br.read(slen1));
            first_short = 3;
        }
        for (int b = first_short; b < 6; b++)
            for (int w = 0; w < 3; w++)
                sf.s[b][w] = uint8_t(br.read(slen1));
        for (int b = 6; b < 12; b++)
            for (int w = 0; w < 3; w++)
                sf.s[b][w] = uint8_t(br.read(slen2));
        sf.s[12][0] = sf.s[12][1] = sf.s[12][2] = 0;
        return;
    }
    // The four scfsi groups: bands 0-5, 6-10, 11-15, 16-20; the first group's
    // bit is the most significant.
    static constexpr int group_start[5] = {0, 6, 11, 16, 21};
    for (int grp = 0; grp < 4; grp++) {
        if (granule == 1 && (scfsi >> (3 - grp) & 1))
            continue;
        const int bits = grp < 2 ? slen1 : slen2;
        for (int b = group_start[grp]; b < group_start[grp + 1]; b++)
            sf.l[b] = uint8_t(br.read(bits));
    }
    sf.l[21] = 0;
}

void l3_read_scalefactors_lsf(Mp3BitReader &br, L3Granule &g, bool intensity_right,
                              L3Scalefactors &sf) {
    const int sfc = g.scalefac_compress;
    const mpeg_audio::LsfCompress &c = mpeg_audio::lsf_compress[intensity_right][sfc];
    if (intensity_right)
        g.intensity_scale = sfc & 1;
    g.preflag = c.preflag;
    const int kind = l3_layout_kind(g);
    const int8_t *counts = mpeg_audio::lsf_partition_bands[c.table][kind];

    // The partitions in order, then spread over the bands the block kind has.
    uint8_t values[39] = {};
    uint8_t illegal[39] = {};
    int n = 0;
    for (int p = 0; p < 4; p++) {
        const int bits = c.slen[p];
        for (int i = 0; i < counts[p] && n < 39; i++, n++) {
            values[n] = uint8_t(br.read(bits));
            illegal[n] = uint8_t((1 << bits) - 1);
        }
    }
    std::memset(&sf, 0, sizeof sf);
    if (kind == 0) {
        for (int b = 0; b < 21; b++) {
            sf.l[b] = values[b];
            sf.illegal_l[b] = illegal[b];
        }
        return;
    }
    int next = 0;
    int first_short = 0;
    if (kind == 2) {
        for (int b = 0; b < 6; b++, next++) {
            sf.l[b] = values[next];
            sf.illegal_l[b] = illegal[next];
        }
        first_short = 3;
    }
    for (int b = first_short; b < 12; b++) {
        for (int w = 0; w < 3; w++, next++)
            sf.s[b][w] = values[next];
        sf.illegal_s[b] = illegal[next - 1];
    }
}

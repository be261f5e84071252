/*
 * layer3_sideinfo.cpp - reads the layer III side information of MPEG-1 (two
 * granules, scfsi) and of the lower sampling frequencies (one granule, 9-bit
 * scalefac_compress), and works out each granule's Huffman region boundaries
 * from the long-band table of its rate.
 */
#include <algorithm>

#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_error.h"
#include "sound/mp3/mp3_tables.h"
#include "sound/mp3/mp3dec.h"

namespace {

bool read_granule(const mp3_frame &fr, Mp3BitReader &br, L3Granule &g) {
    const int16_t *bands = mp3_shared.layout[fr.sampling_frequency][0].long_start;
    g = L3Granule{};
    g.part2_3_length = int(br.read(12));
    g.big_values = std::min(int(br.read(9)), 288);
    g.global_gain = int(br.read(8));
    g.scalefac_compress = int(br.read(fr.lsf ? 9 : 4));
    g.window_switching = int(br.read1());
    if (g.window_switching) {
        g.block_type = int(br.read(2));
        g.mixed = int(br.read1());
        g.table_select[0] = int(br.read(5));
        g.table_select[1] = int(br.read(5));
        for (int w = 0; w < 3; w++)
            g.subblock_gain[w] = int(br.read(3));
        if (g.block_type == 0) {
            mp3_error("%s", mp3_text::blocktype_zero);
            return false;
        }
        // Region 0 ends at long band 8 for long-window blocks of the lower
        // rates; at 36 lines (short band 3 of every window) otherwise.
        if (fr.lsf && g.block_type != 2)
            g.region1start = bands[8];
        else
            g.region1start = 3 * mp3_shared.layout[fr.sampling_frequency][1].short_start[3];
        g.region2start = 576;
    } else {
        for (int r = 0; r < 3; r++)
            g.table_select[r] = int(br.read(5));
        const int region0_count = int(br.read(4));
        const int region1_count = int(br.read(3));
        g.region1start = bands[std::min(region0_count + 1, 22)];
        g.region2start = bands[std::min(region0_count + region1_count + 2, 22)];
    }
    if (!fr.lsf)
        g.preflag = int(br.read1());
    g.scalefac_scale = int(br.read1());
    g.count1table = int(br.read1());
    return true;
}

}  // namespace

bool l3_read_side_info(const mp3_frame &fr, Mp3BitReader &br, L3SideInfo &side) {
    const int channels = fr.channels;
    if (!fr.lsf) {
        side.main_data_begin = int(br.read(9));
        side.private_bits = int(br.read(channels == 1 ? 5 : 3));
        for (int ch = 0; ch < channels; ch++)
            side.scfsi[ch] = int(br.read(4));
        for (int gr = 0; gr < 2; gr++)
            for (int ch = 0; ch < channels; ch++)
                if (!read_granule(fr, br, side.gr[gr][ch]))
                    return false;
    } else {
        side.main_data_begin = int(br.read(8));
        side.private_bits = int(br.read(channels == 1 ? 1 : 2));
        side.scfsi[0] = side.scfsi[1] = 0;
        for (int ch = 0; ch < channels; ch++)
            if (!read_granule(fr, br, side.gr[0][ch]))
                return false;
    }
    return true;
}

/*
 * mp3_header.cpp - decodes the 4-byte MPEG audio frame header into the frame
 * record and works out the layer III frame size.  Refuses what the decoder
 * cannot take: reserved sampling frequencies, free format, the forbidden
 * bit-rate index 15, layers I and II.  The sync bits are not tested.
 */
#include "sound/mp3/mp3_error.h"
#include "sound/mp3/mp3dec.h"
#include "sound/mp3/tables/mpeg_audio_tables.h"

int mp3_parse_header(mp3_frame *fr, uint32_t h) {
    const int old_rate = fr->sampling_frequency;
    const int old_channels = fr->channels;
    const int old_layer = fr->layer;

    if (h & (1u << 20)) {
        fr->mpeg25 = 0;
        fr->lsf = ((h >> 19) & 1) ? 0 : 1;
    } else {
        fr->mpeg25 = 1;
        fr->lsf = 1;
    }
    fr->layer = 4 - int((h >> 17) & 3);
    const int sampling = int((h >> 10) & 3);
    if (sampling == 3) {
        mp3_error("%s", mp3_text::corrupted_header);
        return -1;
    }
    fr->sampling_frequency = fr->mpeg25 ? 6 + sampling : sampling + 3 * fr->lsf;
    fr->error_protection = ((h >> 16) & 1) ? 0 : 1;
    fr->bitrate_index = int((h >> 12) & 15);
    fr->padding = int((h >> 9) & 1);
    fr->extension = int((h >> 8) & 1);
    fr->mode = int((h >> 6) & 3);
    fr->mode_ext = int((h >> 4) & 3);
    fr->copyright = int((h >> 3) & 1);
    fr->original = int((h >> 2) & 1);
    fr->emphasis = int(h & 3);
    fr->channels = fr->mode == 3 ? 1 : 2;
    fr->header_change = fr->sampling_frequency != old_rate || fr->channels != old_channels ||
                        fr->layer != old_layer;

    if (fr->bitrate_index == 0) {
        mp3_error("%s", mp3_text::free_format);
        return -1;
    }
    // The forbidden index has no bit rate: its frame size would be negative.
    if (fr->bitrate_index == 15) {
        mp3_error("%s", mp3_text::corrupted_header);
        return -1;
    }
    switch (fr->layer) {
    case 3: {
        const int kbps = mpeg_audio::bitrate_kbps[fr->lsf][2][fr->bitrate_index];
        const int rate = mp3_rates[fr->sampling_frequency];
        fr->framesize = kbps * 144000 / (rate << fr->lsf) + fr->padding - 4;
        return 0;
    }
    case 1:
    case 2:
        mp3_error("%s", mp3_text::not_supported);
        return -1;
    default:
        mp3_error("%s", mp3_text::unknown_layer);
        return -1;
    }
}

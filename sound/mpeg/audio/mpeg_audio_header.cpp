/*
 * mpeg_audio_header.cpp - frame headers: parsing the three bytes after the
 * sync into a record, frame lengths, and what an accepted header sets in the
 * decoder (channels of input and output, the layer I/II allocation choice and
 * bound, the layer III main-data length).  Also the decoder's start-up.
 */
#include <cstring>

#include "sound/mp3/tables/mpeg_audio_tables.h"
#include "sound/mpeg/audio/mpeg_audio_decoder.h"
#include "sound/mpeg/audio/mpeg_audio_derived.h"

bool MPEGparseHeader(int b1, int b2, int b3, MPEGframeHeader *out)
{
    // Filled locally so that a refused header leaves *out untouched.
    MPEGframeHeader h;
    h.protection = b1 & 1;
    h.lsf = 1 - ((b1 >> 3) & 1);
    // The layer code counts downwards: 3 is layer I, 1 is layer III, and the reserved 0 becomes 4.
    // A b1 of 0xFB thus means MPEG-1, layer III, no check word.
    h.layer = 4 - ((b1 >> 1) & 3);
    if (h.layer == 4)
        return false;
    h.padding = (b2 >> 1) & 1;
    h.rate_index = (b2 >> 2) & 3;
    h.bitrate_index = b2 >> 4;
    if (h.rate_index == 3 || h.bitrate_index == 15 || h.bitrate_index == 0)
        return false;
    h.mode_extension = (b3 >> 4) & 3;
    h.mode = b3 >> 6;
    *out = h;
    return true;
}

int MPEGsamplingRate(const MPEGframeHeader &h)
{
    if (h.layer == 0)
        return 0;
    return mpeg_audio::sampling_hz[h.lsf][h.rate_index];
}

int MPEGbitRate(const MPEGframeHeader &h)
{
    // Layer 0 marks a record without a header; it would index the table at -1.
    if (h.layer == 0)
        return 0;
    return mpeg_audio::bitrate_kbps[h.lsf][h.layer - 1][h.bitrate_index];
}

int MPEGframeBytes(const MPEGframeHeader &h)
{
    const int rate = MPEGsamplingRate(h);
    const int kbps = MPEGbitRate(h);
    if (rate <= 0 || kbps <= 0)
        return 0;
    switch (h.layer) {
    case 1:
        return (12000 * kbps / rate + (h.padding && h.rate_index == 0 ? 1 : 0)) * 4;
    case 2:
        return 144000 * kbps / rate + h.padding;
    default:
        // Lower-rate layer III frames carry half the samples, hence half the factor. MPEG-1 at 128
        // kbit/s and 44100 Hz gives 417 bytes, 418 when padded.
        return (h.lsf ? 72000 : 144000) * kbps / rate + h.padding;
    }
}

MPEGaudioDecoder::MPEGaudioDecoder()
{
    std::memset(frame_, 0, sizeof frame_);
    std::memset(window_, 0, sizeof window_);
    std::memset(overlap_, 0, sizeof overlap_);
    std::memset(calc_, 0, sizeof calc_);
}

void MPEGaudioDecoder::InitializeDecoder()
{
    // Output settings return to their defaults, so callers make their own choices after this call.
    // Clearing last_rate_ makes LoadHeader drop the first frame it reads next.
    stereo_wanted_ = true;
    force_mono_ = force_stereo_ = swap_bytes_ = half_rate_ = false;
    output_scale_ = 32768.0f;
    std::memset(calc_, 0, sizeof calc_);
    calc_current_ = 0;
    calc_offset_ = 15;
    last_rate_ = 0;
    ResetLayer3();
}

int MPEGaudioDecoder::SamplesPerFrame() const
{
    switch (hdr_.layer) {
    case 1:
        return 384;
    case 2:
        return 1152;
    case 3:
        return hdr_.lsf ? 576 : 1152;
    default:
        return 0;
    }
}

void MPEGaudioDecoder::AcceptHeader(const MPEGframeHeader &h)
{
    hdr_ = h;
    input_stereo_ = h.mode != 3;
    force_mono_ = !stereo_wanted_ && input_stereo_;
    force_stereo_ = stereo_wanted_ && !input_stereo_;
    // For a single-channel stream this stays 0 even when stereo is wanted; force_stereo_ carries
    // that request.
    output_stereo_ = force_mono_ ? 0 : input_stereo_;

    // The allocation tables follow the bit rate per channel.
    int per_channel = h.bitrate_index;
    // With two channels the index is reduced to that of half the bit rate: 8 becomes 4, which
    // selects the limit of 27 subbands below.
    if (h.mode != 3)
        per_channel = h.bitrate_index == 4 ? 1 : h.bitrate_index - 4;
    bitrate_per_channel_ = per_channel;
    table_index_ = (per_channel == 1 || per_channel == 2) ? 0 : 1;
    if (h.layer == 1)
        subband_limit_ = 32;
    else if (h.lsf)
        subband_limit_ = mpeg_audio::layer2_allocation[4].sblimit;
    else if (table_index_ == 1)
        subband_limit_ = (h.rate_index == 1 || (per_channel >= 3 && per_channel <= 5)) ? 27 : 30;
    else
        subband_limit_ = h.rate_index == 2 ? 12 : 8;
    if (h.mode == 3)
        stereo_bound_ = 0;
    else if (h.mode == 1)
        stereo_bound_ = (h.mode_extension + 1) * 4;
    else
        stereo_bound_ = subband_limit_;
    // Joint stereo bounds are 4, 8, 12 or 16, which can exceed a low limit: 16 becomes 8 when only
    // 8 subbands are coded. This needs subband_limit_ to be set first.
    if (stereo_bound_ > subband_limit_)
        stereo_bound_ = subband_limit_;

    frame_size_ = MPEGframeBytes(h);
    if (h.layer == 3) {
        const int side = h.lsf ? (h.mode == 3 ? 9 : 17) : (h.mode == 3 ? 17 : 32);
        // A 417-byte MPEG-1 stereo frame without check word leaves 417 - 4 - 32 = 381 bytes.
        // MainDataStep takes this as its byte count, so it is held at 0 or above.
        main_data_bytes_ = frame_size_ - 4 - side - (h.protection == 0 ? 2 : 0);
        if (main_data_bytes_ < 0)
            main_data_bytes_ = 0;
    }
}

bool MPEGaudioDecoder::FillFrameFrom(int n, int copied, uint32_t position)
{
    frame_start_ = position;
    frame_bit_ = 0;
    // A body cut short still counts as a frame, as long as one byte arrived; the rest of the
    // buffer keeps its earlier contents.
    return n > 0 && copied > 0;
}

void MPEGaudioDecoder::DecodeFrame()
{
    // Before any header has been accepted the layer is 0 and nothing is decoded.
    switch (hdr_.layer) {
    case 1:
        DecodeLayer1();
        break;
    case 2:
        DecodeLayer2();
        break;
    case 3:
        DecodeLayer3();
        break;
    default:
        break;
    }
}

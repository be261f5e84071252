/*
 * mpeg_audio_bits.cpp - the bit readers over the frame buffer and the layer
 * III main-data window, and the step that appends a frame's main data to the
 * window (the bit reservoir) and puts the reader on the frame's first bit.
 *
 * Both buffers are longer than anything a frame fills, and the readers give
 * zeros outside them, so a corrupt frame reads garbage, never other memory.
 */
#include <cstring>

#include "sound/mpeg/audio/mpeg_audio_decoder.h"

int MPEGaudioDecoder::ReadBit()
{
    return ReadBits(1);
}

int MPEGaudioDecoder::ReadByte()
{
    return ReadBits(8);
}

int MPEGaudioDecoder::Read8Bits()
{
    return ReadBits(8);
}

int MPEGaudioDecoder::ReadBitsShort(int n)
{
    return ReadBits(n);
}

int MPEGaudioDecoder::WindowBit()
{
    return ReadMainDataBits(1);
}

void MPEGaudioDecoder::ResetLayer3()
{
    std::memset(overlap_, 0, sizeof overlap_);
    overlap_select_ = 0;
    stored_bytes_ = 0;
    window_write_ = 0;
    window_bit_ = 0;
}

// Appends this frame's main data to the window and positions the reader;
// false when the reservoir does not hold the bytes the frame refers to (it
// yields no samples, its own bytes stay for later frames).
bool MPEGaudioDecoder::MainDataStep(bool lsf)
{
    // The main data follow the side information; when side information parsing
    // stopped early they are taken from wherever it stopped.
    if (!NotByteAligned() && frame_bit_ / 8 + main_data_bytes_ <= MPEG_FRAME_BUFFER_BYTES) {
        const uint8_t *src = frame_ + frame_bit_ / 8;
        int left = main_data_bytes_;
        while (left > 0) {
            const int at = window_write_ % MPEG_WINDOW_RING;
            const int run = left < MPEG_WINDOW_RING - at ? left : MPEG_WINDOW_RING - at;
            std::memcpy(window_ + at, src, static_cast<size_t>(run));
            src += run;
            left -= run;
            window_write_ += run;
        }
        frame_bit_ += 8 * main_data_bytes_;
    } else {
        for (int k = 0; k < main_data_bytes_; ++k) {
            window_[window_write_ % MPEG_WINDOW_RING] = static_cast<uint8_t>(ReadBits(8));
            ++window_write_;
        }
    }
    auto refresh_mirror = [this](int read_byte) {
        if (read_byte >= window_write_ && window_write_ > 4)
            std::memcpy(window_ + MPEG_WINDOW_RING + 4, window_ + 4, static_cast<size_t>(window_write_ - 4));
        std::memcpy(window_ + MPEG_WINDOW_RING, window_, 4);
    };
    const int unaligned = window_bit_;
    if (lsf) {
        window_write_ %= MPEG_WINDOW_RING;
        refresh_mirror(unaligned / 8);
    }
    const int r = (window_bit_ + 7) / 8;
    window_bit_ = r * 8;
    const int skip = stored_bytes_ - (r + main_data_begin_);
    if (r > MPEG_WINDOW_RING) {
        window_bit_ -= MPEG_WINDOW_RING * 8;
        stored_bytes_ -= MPEG_WINDOW_RING;
    }
    stored_bytes_ += main_data_bytes_;
    if (!lsf) {
        window_write_ %= MPEG_WINDOW_RING;
        refresh_mirror(window_bit_ / 8);
    }
    if (skip < 0)
        return false;
    window_bit_ += 8 * skip;
    return true;
}

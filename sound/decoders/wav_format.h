/*
 * wav_format.h - the WAV decoder's records, shared by the container reader
 * (wav_decoder.cpp) and the MS ADPCM codec (wav_msadpcm.cpp).
 */
#ifndef VANTU_DECODERS_WAV_FORMAT_H
#define VANTU_DECODERS_WAV_FORMAT_H

#include <cstdint>
#include <memory>

#include "sound/core/decoder.h"
#include "sound/decoders/pcm_span.h"

namespace vantu::wav {

struct AdpcmChannel {
    uint8_t predictor;
    uint16_t delta;
    int16_t sample1;   // the newer of the two history samples
    int16_t sample2;
};

struct Private;

// The codec's operations over the data chunk.
struct FormatOps {
    uint32_t (*read)(Vantu_Sample *sample, Private &wav);
    bool (*rewind)(Vantu_Sample *sample, Private &wav);
    bool (*seek)(Vantu_Sample *sample, Private &wav, uint32_t milliseconds);
};

struct Format {
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint32_t byte_rate;
    uint16_t block_align;
    uint16_t bits;
    int64_t fmt_end;          // where the "fmt " chunk ends
    uint32_t frame_bytes;     // of the output
    const FormatOps *ops;

    // MS ADPCM only.
    uint16_t extra_size;
    uint16_t samples_per_block;
    uint16_t coefficient_count;
    std::unique_ptr<int16_t[][2]> coefficients;
    std::unique_ptr<AdpcmChannel[]> channel_state;
    std::unique_ptr<uint8_t[]> block;   // the current block, read whole
    uint32_t block_bytes;     // of it, what the stream delivered
    uint32_t block_position;  // the next nibble byte
    int frames_left;          // of the current block; 0: a header is due
    bool nibble_pending;      // the low nibble of held is still to be decoded
    uint8_t held;
};

struct Private {
    Format format;
    PcmSpan data;             // the data chunk
};

inline Private &PrivateOf(Vantu_Sample *sample) { return *static_cast<Private *>(sample->state->decoder_private); }

// Reads the MS ADPCM fields behind the 16 standard ones and checks them against
// the header; false with a text stored.
bool SetUpMsAdpcm(QEL_RWops *rw, Format &format);

extern const FormatOps kPcmOps;
extern const FormatOps kMsAdpcmOps;

} // namespace vantu::wav

#endif

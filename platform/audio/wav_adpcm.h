/*
 * wav_adpcm.h - the two ADPCM decoders of the WAV loader: Microsoft ADPCM and
 * IMA ADPCM, each set up from the "fmt " chunk and then run over the whole
 * "data" chunk, producing signed 16-bit little-endian PCM.
 *
 * Depends on qel_error.h for the texts.  Each decoder keeps its state in its
 * own record, so loads on different threads do not meet.  Buffers are from
 * malloc: the loader hands the output to the caller, who frees it with
 * QEL_FreeWAV.
 */
#ifndef QEL_AUDIO_WAV_ADPCM_H
#define QEL_AUDIO_WAV_ADPCM_H

#include <cstdint>
#include <span>

namespace qel::audio {

// The "fmt " fields that every format has.
struct WaveFormat {
    uint16_t encoding = 0;
    uint16_t channels = 0;
    uint32_t frequency = 0;
    uint32_t byterate = 0;
    uint16_t blockalign = 0;
    uint16_t bitspersample = 0;
};

// Reads the common fields; false (with a text) when the chunk is too short.
bool ParseWaveFormat(std::span<const uint8_t> fmt, WaveFormat &out);

struct MsAdpcmChannel {
    uint8_t hPredictor = 0;
    uint16_t iDelta = 0;
    int16_t iSamp1 = 0;
    int16_t iSamp2 = 0;
};

struct MsAdpcmDecoder {
    WaveFormat wavefmt;
    uint16_t wSamplesPerBlock = 0;
    uint16_t wNumCoef = 0;
    int16_t aCoeff[7][2] = {};
    MsAdpcmChannel state[2];
};

struct ImaAdpcmChannel {
    int32_t sample = 0;
    int8_t index = 0;
};

struct ImaAdpcmDecoder {
    WaveFormat wavefmt;
    uint16_t wSamplesPerBlock = 0;
    ImaAdpcmChannel state[2];
};

// 0, or -1 with a text when the chunk does not describe data we can decode.
int QEL_MsAdpcmSetup(MsAdpcmDecoder &dec, std::span<const uint8_t> fmt);
int16_t QEL_MsAdpcmSample(MsAdpcmChannel &state, uint8_t nybble, const int16_t coeff[2]);
// Replaces *audio_buf (freed) and *audio_len by the decoded PCM; 0 or -1.
int QEL_MsAdpcmDecodeAll(MsAdpcmDecoder &dec, uint8_t **audio_buf, uint32_t *audio_len);

int QEL_ImaAdpcmSetup(ImaAdpcmDecoder &dec, std::span<const uint8_t> fmt);
int16_t QEL_ImaAdpcmSample(ImaAdpcmChannel &state, uint8_t nybble);
// Eight samples of one channel from four bytes, written at that channel's
// place in `count` (at most 8) successive frames of `channels` samples.
void QEL_ImaAdpcmUnpackGroup(uint8_t *decoded, const uint8_t *encoded, int channel, int channels,
                             ImaAdpcmChannel &state, int count);
int QEL_ImaAdpcmDecodeAll(ImaAdpcmDecoder &dec, uint8_t **audio_buf, uint32_t *audio_len);

// Refuses, with a text naming codec ("MS", "IMA"), other than one or two
// channels, and blocks whose samples_per_block (at least min_samples) need
// more than blockalign bytes.
bool CheckAdpcmBlocks(const char *codec, uint32_t channels, uint32_t samples_per_block, uint32_t min_samples,
                      uint32_t blockalign, uint64_t needed_bytes);

// The output buffer of an ADPCM data chunk (malloc): whole blocks times
// samples per block times channels, as 16-bit samples.  nullptr with "Out of
// memory" when it cannot be had or its size does not fit 32 bits.
uint8_t *AllocateAdpcmOutput(uint32_t input_len, uint32_t blockalign, uint32_t samples_per_block,
                             uint32_t channels, uint32_t &out_len);

} // namespace qel::audio

#endif

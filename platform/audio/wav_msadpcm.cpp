/*
 * wav_msadpcm.cpp - the Microsoft ADPCM decoder of the WAV loader: 4-bit
 * codes against seven predictor coefficient pairs, one or two channels, each
 * block starting from its own header.
 *
 * Depends on wav_adpcm.h and the error texts.  Blocks whose header or codes
 * would not fit the block align are refused when the decoder is set up.
 */
#include <cstdlib>
#include <cstring>

#include "platform/audio/msadpcm_codes.h"
#include "platform/audio/wav_adpcm.h"
#include "platform/audio/wav_bytes.h"
#include "qel_error.h"

namespace qel::audio {

namespace {

constexpr size_t kCoefficientsAt = 22;
constexpr size_t kFmtSize = kCoefficientsAt + 7 * 4;

// Header bytes of a block: predictor, delta and two samples per channel.
constexpr uint32_t HeaderBytes(uint32_t channels) { return 7 * channels; }

} // namespace

int QEL_MsAdpcmSetup(MsAdpcmDecoder &dec, std::span<const uint8_t> fmt)
{
    if (!ParseWaveFormat(fmt, dec.wavefmt))
        return -1;
    if (fmt.size() < kCoefficientsAt) {
        QEL_SetError("WAVE fmt chunk too short: %d bytes", static_cast<int>(fmt.size()));
        return -1;
    }
    dec.wSamplesPerBlock = LoadLE16(fmt, 18);
    dec.wNumCoef = LoadLE16(fmt, 20);
    if (dec.wNumCoef != 7) {
        QEL_SetError("Unknown set of MS_ADPCM coefficients");
        return -1;
    }
    if (fmt.size() < kFmtSize) {
        QEL_SetError("WAVE fmt chunk too short: %d bytes", static_cast<int>(fmt.size()));
        return -1;
    }
    for (int i = 0; i < 7; ++i) {
        dec.aCoeff[i][0] = static_cast<int16_t>(LoadLE16(fmt, kCoefficientsAt + 4 * i));
        dec.aCoeff[i][1] = static_cast<int16_t>(LoadLE16(fmt, kCoefficientsAt + 4 * i + 2));
    }

    const uint32_t channels = dec.wavefmt.channels;
    const uint32_t spb = dec.wSamplesPerBlock;
    // Every block carries two samples per channel in its header and then one
    // 4-bit code per further sample.
    const uint64_t needed = HeaderBytes(channels) + ((static_cast<uint64_t>(spb) - 2) * channels + 1) / 2;
    if (!CheckAdpcmBlocks("MS", channels, spb, 2, dec.wavefmt.blockalign, needed))
        return -1;
    return 0;
}

namespace {

msadpcm::History HistoryOf(const MsAdpcmChannel &state, const int16_t coeff[2])
{
    return {state.iSamp1, state.iSamp2, state.iDelta, coeff[0], coeff[1]};
}

void Keep(MsAdpcmChannel &state, const msadpcm::History &h)
{
    state.iSamp1 = static_cast<int16_t>(h.sample1);
    state.iSamp2 = static_cast<int16_t>(h.sample2);
    state.iDelta = static_cast<uint16_t>(h.delta);
}

} // namespace

int16_t QEL_MsAdpcmSample(MsAdpcmChannel &state, uint8_t nybble, const int16_t coeff[2])
{
    msadpcm::History h = HistoryOf(state, coeff);
    const int sample = msadpcm::Step(h, nybble & 0x0F);
    Keep(state, h);
    return static_cast<int16_t>(sample);
}

int QEL_MsAdpcmDecodeAll(MsAdpcmDecoder &dec, uint8_t **audio_buf, uint32_t *audio_len)
{
    const uint32_t channels = dec.wavefmt.channels;
    const uint32_t align = dec.wavefmt.blockalign;
    const uint32_t spb = dec.wSamplesPerBlock;
    uint32_t out_len = 0;
    uint8_t *decoded = AllocateAdpcmOutput(*audio_len, align, spb, channels, out_len);
    if (decoded == nullptr)
        return -1;

    const std::span<const uint8_t> input(*audio_buf, *audio_len);
    const uint32_t blocks = *audio_len / align;
    uint8_t *out = decoded;
    for (uint32_t b = 0; b < blocks; ++b) {
        const auto block = input.subspan(static_cast<size_t>(b) * align, align);
        size_t at = 0;
        for (uint32_t c = 0; c < channels; ++c) {
            dec.state[c].hPredictor = block[at++];
            if (dec.state[c].hPredictor > 6) {
                std::free(decoded);
                QEL_SetError("Invalid MS ADPCM predictor index: %d", dec.state[c].hPredictor);
                return -1;
            }
        }
        for (uint32_t c = 0; c < channels; ++c, at += 2)
            dec.state[c].iDelta = LoadLE16(block, at);
        for (uint32_t c = 0; c < channels; ++c, at += 2)
            dec.state[c].iSamp1 = static_cast<int16_t>(LoadLE16(block, at));
        for (uint32_t c = 0; c < channels; ++c, at += 2)
            dec.state[c].iSamp2 = static_cast<int16_t>(LoadLE16(block, at));
        for (uint32_t c = 0; c < channels; ++c, out += 2)
            StoreLE16(out, dec.state[c].iSamp2);
        // Then the header's sample1 and one sample per code after it, high
        // nibble first; with two channels the high nibble is the first
        // channel's and the low one the second's.
        msadpcm::History history[2];
        for (uint32_t c = 0; c < channels; ++c)
            history[c] = HistoryOf(dec.state[c], dec.aCoeff[dec.state[c].hPredictor]);
        const uint8_t *codes = block.data() + at;
        out = channels == 2 ? msadpcm::EmitThenStep<2>(history, codes, spb - 2, out)
                            : msadpcm::EmitThenStep<1>(history, codes, spb - 2, out);
        for (uint32_t c = 0; c < channels; ++c, out += 2) {
            StoreLE16(out, static_cast<int16_t>(history[c].sample1));
            Keep(dec.state[c], history[c]);
        }
    }
    std::free(*audio_buf);
    *audio_buf = decoded;
    *audio_len = out_len;
    return 0;
}

} // namespace qel::audio

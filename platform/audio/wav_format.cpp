/*
 * wav_format.cpp - reading the common fields of a WAVE "fmt " chunk, and the
 * output size that the ADPCM decoders share.
 *
 * Depends on wav_adpcm.h and the error texts.
 */
#include <cstdlib>

#include "platform/audio/wav_adpcm.h"
#include "platform/audio/wav_bytes.h"
#include "qel_error.h"

namespace qel::audio {

// The fields sit at fixed offsets in the first 16 bytes, and a failure leaves out untouched. The
// ADPCM setups call this first, then check the size again before reading their own fields from
// offset 18.
bool ParseWaveFormat(std::span<const uint8_t> fmt, WaveFormat &out)
{
    if (fmt.size() < 16) {
        QEL_SetError("WAVE fmt chunk too short: %d bytes", static_cast<int>(fmt.size()));
        return false;
    }
    out.encoding = LoadLE16(fmt, 0);
    out.channels = LoadLE16(fmt, 2);
    out.frequency = LoadLE32(fmt, 4);
    out.byterate = LoadLE32(fmt, 8);
    out.blockalign = LoadLE16(fmt, 12);
    out.bitspersample = LoadLE16(fmt, 14);
    return true;
}

bool CheckAdpcmBlocks(const char *codec, uint32_t channels, uint32_t samples_per_block, uint32_t min_samples,
                      uint32_t blockalign, uint64_t needed_bytes)
{
    if (channels < 1 || channels > 2) {
        QEL_SetError("%s ADPCM decoder can only handle %d channels", codec, 2);
        return false;
    }
    // Callers compute needed_bytes from samples_per_block - 1 or - 2 in unsigned arithmetic, which
    // can wrap to a small value, so the minimum is tested separately. Refusing a zero blockalign
    // protects the decoders' later division by it.
    if (blockalign == 0 || samples_per_block < min_samples || needed_bytes > blockalign) {
        QEL_SetError("Invalid %s ADPCM block: %d samples in %d bytes", codec, static_cast<int>(samples_per_block),
                     static_cast<int>(blockalign));
        return false;
    }
    return true;
}

uint8_t *AllocateAdpcmOutput(uint32_t input_len, uint32_t blockalign, uint32_t samples_per_block,
                             uint32_t channels, uint32_t &out_len)
{
    // A trailing partial block yields no output: 1100 bytes in 512-byte blocks of 500 stereo
    // samples give 2 * 500 * 2 * 2 = 4000 bytes. The cast keeps the product from wrapping at 32
    // bits before the limit test.
    const uint64_t size =
        blockalign ? static_cast<uint64_t>(input_len / blockalign) * samples_per_block * channels * 2 : 0;
    // At least one byte is requested, so a null pointer means failure even for empty output.
    auto *out = size <= 0xFFFFFFFFu ? static_cast<uint8_t *>(std::malloc(size ? size : 1)) : nullptr;
    if (out == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    out_len = static_cast<uint32_t>(size);
    return out;
}

} // namespace qel::audio

/*
 * audio_mix.cpp - QEL_MixAudio: adds one buffer into another at a volume,
 * clipping to the sample range, in the sample format of the current audio
 * device.
 *
 * Depends on audio_device.h for the current device and on audio_sample.h.
 * Unsigned 16-bit data is not mixed.
 */
#include <array>
#include <cstdint>
#include <type_traits>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_sample.h"
#include "platform/audio/audio_simd.h"
#include "qel_audio.h"
#include "qel_error.h"

using namespace qel::audio;

namespace {

// Entry i is i - 128 clamped to 0..254: mixed unsigned 8-bit samples stop at
// 254, never 255.
constexpr std::array<uint8_t, 512> kMixTableU8 = [] {
    std::array<uint8_t, 512> t{};
    for (int i = 0; i < 512; ++i) {
        const int v = i - 128;
        t[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 254 ? 254 : v);
    }
    return t;
}();

uint16_t MixFormat()
{
    QEL_AudioDevice *device = CurrentDevice();
    if (device == nullptr)
        return QEL_AUDIO_S16LSB;
    return device->converter.needed ? device->converter.src_format : device->spec.format;
}

void MixU8(uint8_t *dst, const uint8_t *src, uint32_t len, int volume)
{
    for (uint32_t i = 0; i < len; ++i) {
        const int s = static_cast<int>(static_cast<int64_t>(src[i] - 128) * volume / 128);
        dst[i] = kMixTableU8[dst[i] + ((s + 128) & 0xFF)];
    }
}

void MixS8(uint8_t *dst, const uint8_t *src, uint32_t len, int volume)
{
    for (uint32_t i = 0; i < len; ++i) {
        const int s = static_cast<int8_t>(static_cast<int64_t>(static_cast<int8_t>(src[i])) * volume / 128);
        int v = static_cast<int8_t>(dst[i]) + s;
        v = v < -128 ? -128 : v > 127 ? 127 : v;
        dst[i] = static_cast<uint8_t>(v);
    }
}

template <typename S>
void MixS16(uint8_t *dst, const uint8_t *src, uint32_t len, int volume)
{
    const uint32_t n = len / 2;
    uint32_t i = 0;
    if constexpr (std::is_same_v<S, SampleS16LSB>) {
        if (volume > 0 && volume <= QEL_MIX_MAXVOLUME)
            i = static_cast<uint32_t>(qel::audio::simd::MixS16LSB(dst, src, n, volume));
    }
    for (; i < n; ++i) {
        const int s = static_cast<int16_t>(static_cast<int64_t>(S::Load(src + 2 * i)) * volume / 128);
        int v = S::Load(dst + 2 * i) + s;
        v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
        S::Store(dst + 2 * i, v);
    }
}

} // namespace

extern "C" QEL_EXPORT void QEL_MixAudio(uint8_t *dst, const uint8_t *src, uint32_t len, int volume)
{
    if (volume == 0)
        return;
    switch (MixFormat()) {
    case QEL_AUDIO_U8:
        MixU8(dst, src, len, volume);
        break;
    case QEL_AUDIO_S8:
        MixS8(dst, src, len, volume);
        break;
    case QEL_AUDIO_S16LSB:
        MixS16<SampleS16LSB>(dst, src, len, volume);
        break;
    case QEL_AUDIO_S16MSB:
        MixS16<SampleS16MSB>(dst, src, len, volume);
        break;
    default:
        QEL_SetError("QEL_MixAudio(): unknown audio format");
        break;
    }
}

/*
 * audio_formats.h - what the library needs to know about audio format codes:
 * the codes themselves (qel12's QEL_AUDIO_*) and the sizes derived from them.
 */
#ifndef VANTU_CORE_AUDIO_FORMATS_H
#define VANTU_CORE_AUDIO_FORMATS_H

#include <cstdint>

#include "qel_audio.h"
#include "vantu.h"

namespace vantu {

inline constexpr uint16_t kFormatBigEndian = 0x1000;
inline constexpr uint16_t kFormatSigned = 0x8000;

constexpr unsigned FormatBits(uint16_t format) { return format & 0xFFu; }

// Bytes of one sample: the filters treat every size but 16 bits as one byte.
constexpr unsigned SampleBytes(uint16_t format) { return FormatBits(format) == 16 ? 2u : 1u; }

// One of the six codes that the decoders and the audio device know.
constexpr bool IsKnownFormat(uint16_t format)
{
    switch (format) {
    case QEL_AUDIO_U8: case QEL_AUDIO_S8: case QEL_AUDIO_U16LSB:
    case QEL_AUDIO_S16LSB: case QEL_AUDIO_U16MSB: case QEL_AUDIO_S16MSB:
        return true;
    default:
        return false;
    }
}

// Bytes of one frame (a sample of every channel); never 0, so it can divide.
constexpr uint32_t FrameBytes(const Vantu_AudioInfo &info)
{
    uint32_t bytes = FormatBits(info.format) / 8;
    if (bytes == 0)
        bytes = 1;
    return bytes * (info.channels ? info.channels : 1);
}

} // namespace vantu

#endif

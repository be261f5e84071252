/*
 * vantu_fuzz_driver.h - what the sound library's fuzz targets share: the data
 * opened as a sample under one extension (every decoder that lists it is tried
 * first, then all others), decoded to its end with a cap, sought, freed.
 */
#ifndef FUZZ_VANTU_FUZZ_DRIVER_H
#define FUZZ_VANTU_FUZZ_DRIVER_H

#include <cstddef>
#include <cstdint>

#include "qel.h"
#include "vantu.h"

inline void FuzzSample(const uint8_t *data, size_t size, const char *extension)
{
    static const bool started = Vantu_Init() == 1;
    if (!started || size > (1u << 24))
        return;
    const Vantu_AudioInfo desired{QEL_AUDIO_S16LSB, 2, 44100};   // exercises the converter too
    Vantu_Sample *sample =
        Vantu_NewSample(QEL_RWFromConstMem(data, static_cast<int>(size)), extension, &desired, 4096);
    if (!sample)
        return;
    size_t total = 0;
    for (int i = 0; i < 4096 && total < (32u << 20); ++i) {
        total += Vantu_Decode(sample);
        if (sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR))
            break;
    }
    if (sample->flags & VANTU_FLAG_CANSEEK) {
        Vantu_Seek(sample, 10);
        Vantu_Decode(sample);
    }
    Vantu_FreeSample(sample);
}

#endif

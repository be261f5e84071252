/*
 * cpu_wide.h - whether the AVX2 forms of the sound library's inner loops (the
 * MP3 filterbanks, the synthesizer's resampling and mixing) may run: the
 * processor has the instructions and the system saves their registers.
 * Asked once per process; likewise for AVX-512.
 */
#ifndef QEL_SOUND_CORE_CPU_WIDE_H
#define QEL_SOUND_CORE_CPU_WIDE_H

namespace vantu {

bool HasAvx2();
// AVX-512 Foundation, with the system saving its registers.
bool HasAvx512();

} // namespace vantu

#endif

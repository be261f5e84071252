/*
 * cpu_features.h - the bits of the CPU feature mask and the internal queries
 * behind QEL_HasMMX and its family.
 */
#ifndef QEL_CORE_CPU_FEATURES_H
#define QEL_CORE_CPU_FEATURES_H

#include <cstdint>

namespace qel {

inline constexpr uint32_t kCpuRDTSC = 0x1;
inline constexpr uint32_t kCpuMMX = 0x2;
inline constexpr uint32_t kCpuMMXExt = 0x4;
inline constexpr uint32_t kCpu3DNow = 0x10;
inline constexpr uint32_t kCpu3DNowExt = 0x20;
inline constexpr uint32_t kCpuSSE = 0x40;
inline constexpr uint32_t kCpuSSE2 = 0x80;
inline constexpr uint32_t kCpuAltiVec = 0x100;

// The mask for what CPUID reported (EDX of leaf 1 and of leaf 0x80000001).
uint32_t FeatureMaskFrom(bool cpuid, uint32_t std_edx, uint32_t ext_edx);

// Whether AVX2 code may run: the processor has the instructions and the
// system saves the 256-bit registers.  Asked once per process; the inner
// loops that have a wide form choose it by this.
bool HasAvx2();

} // namespace qel

extern "C" {
int QEL_CpuidPresent(void);
uint32_t QEL_CpuidStdFeatures(void);
uint32_t QEL_CpuidExtFeatures(void);
uint32_t QEL_CpuFeatureMask(void);
}

#endif

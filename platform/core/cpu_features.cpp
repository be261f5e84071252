// CPU feature queries through CPUID, computed once per process.  Two
// threads asking first at the same time compute the same mask twice.
#include <cpuid.h>

#include <atomic>
#include <cstdint>

#include "platform/core/cpu_features.h"
#include "qel_stdlib.h"

namespace {

// Reads processor features with CPUID and answers the QEL_Has queries from one cached mask.
// QEL_CpuFeatureMask fetches the raw EDX words, FeatureMaskFrom translates them into the library's
// own bits, and Has tests one bit. AVX2 is kept apart: HasAvx2 has its own cached answer, since it
// also depends on what the system saves.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
// All ones can stand for "not computed yet" because FeatureMaskFrom sets only the few bits in its
// table. Relaxed access is enough: no other data is published with the mask.
std::atomic<uint32_t> feature_mask{kUnknown};

} // namespace

extern "C" int QEL_CpuidPresent(void)
{
    // CPUID exists when bit 21 of EFLAGS can be flipped.
    uintptr_t before, after;
    // Flips the bit in a copy of the flags, loads that copy and reads the flags back, then
    // restores the first value. The early-clobber marks keep the two outputs in different
    // registers.
    __asm__ volatile("pushf\n\t"
                     "pop %0\n\t"
                     "mov %0, %1\n\t"
                     "xor $0x200000, %1\n\t"
                     "push %1\n\t"
                     "popf\n\t"
                     "pushf\n\t"
                     "pop %1\n\t"
                     "push %0\n\t"
                     "popf"
                     : "=&r"(before), "=&r"(after)
                     :
                     : "cc");
    return ((before ^ after) & 0x200000) != 0;
}

extern "C" uint32_t QEL_CpuidStdFeatures(void)
{
    unsigned a, b, c, d;
    // Leaf 0 returns the highest standard leaf in EAX, so leaf 1 is asked for only where it
    // exists. CPUID itself must be present; QEL_CpuFeatureMask checks that first.
    __cpuid(0, a, b, c, d);
    if (a < 1)
        return 0;
    __cpuid(1, a, b, c, d);
    return d;
}

extern "C" uint32_t QEL_CpuidExtFeatures(void)
{
    unsigned a, b, c, d;
    __cpuid(0x80000000u, a, b, c, d);
    // A processor without extended leaves answers with a value below this one.
    if (a < 0x80000001u)
        return 0;
    __cpuid(0x80000001u, a, b, c, d);
    return d;
}

namespace qel {

uint32_t FeatureMaskFrom(bool cpuid, uint32_t std_edx, uint32_t ext_edx)
{
    if (!cpuid)
        return 0;
    struct Bit {
        uint32_t feature;
        bool extended;
        uint32_t edx_bit;
    };
    constexpr Bit table[] = {
        {kCpuRDTSC, false, 1u << 4},    {kCpuMMX, false, 1u << 23},  {kCpuMMXExt, true, 1u << 22},
        {kCpu3DNow, true, 1u << 31},    {kCpu3DNowExt, true, 1u << 30}, {kCpuSSE, false, 1u << 25},
        {kCpuSSE2, false, 1u << 26},
    };
    uint32_t mask = 0;
    for (const Bit &b : table) {
        // Each row picks its source word. A std_edx of 0x02800000 has bits 23 and 25 set, giving
        // kCpuMMX | kCpuSSE = 0x42.
        if ((b.extended ? ext_edx : std_edx) & b.edx_bit)
            mask |= b.feature;
    }
    return mask;
}

namespace {

bool DetectAvx2()
{
    if (!QEL_CpuidPresent())
        return false;
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    if (a < 7)
        return false;
    __cpuid(1, a, b, c, d);
    constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
    // OSXSAVE has to be confirmed before xgetbv, which is an invalid instruction without it.
    if ((c & (kOsxsave | kAvx)) != (kOsxsave | kAvx))
        return false;
    // XCR0: the system must save both the SSE and the AVX halves.
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6u) != 6u)
        return false;
    // Leaf 7 is divided into subleaves, so ECX must be set to 0; EBX bit 5 reports AVX2.
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
}

} // namespace

bool HasAvx2()
{
    // The language runs this initializer once, even when several threads arrive together.
    static const bool has = DetectAvx2();
    return has;
}

} // namespace qel

extern "C" uint32_t QEL_CpuFeatureMask(void)
{
    uint32_t mask = feature_mask.load(std::memory_order_relaxed);
    if (mask == kUnknown) {
        const bool present = QEL_CpuidPresent();
        mask = qel::FeatureMaskFrom(present, present ? QEL_CpuidStdFeatures() : 0,
                                    present ? QEL_CpuidExtFeatures() : 0);
        feature_mask.store(mask, std::memory_order_relaxed);
    }
    return mask;
}

namespace {
// Reduces the bit to 1 or 0, so kCpuSSE2 yields 1 and not 0x80.
int Has(uint32_t feature) { return (QEL_CpuFeatureMask() & feature) ? 1 : 0; }
} // namespace

extern "C" QEL_EXPORT int QEL_HasRDTSC(void) { return Has(qel::kCpuRDTSC); }
extern "C" QEL_EXPORT int QEL_HasMMX(void) { return Has(qel::kCpuMMX); }
extern "C" QEL_EXPORT int QEL_HasMMXExt(void) { return Has(qel::kCpuMMXExt); }
extern "C" QEL_EXPORT int QEL_Has3DNow(void) { return Has(qel::kCpu3DNow); }
extern "C" QEL_EXPORT int QEL_Has3DNowExt(void) { return Has(qel::kCpu3DNowExt); }
extern "C" QEL_EXPORT int QEL_HasSSE(void) { return Has(qel::kCpuSSE); }
extern "C" QEL_EXPORT int QEL_HasSSE2(void) { return Has(qel::kCpuSSE2); }
extern "C" QEL_EXPORT int QEL_HasAltiVec(void) { return 0; } // not on this processor family

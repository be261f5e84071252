// The processor queries behind vantu::HasAvx2 and HasAvx512, each made once.
#include "sound/core/cpu_wide.h"

namespace vantu {

bool HasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

bool HasAvx512()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
#else
    return false;
#endif
}

} // namespace vantu

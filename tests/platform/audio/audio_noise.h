// Reproducible pseudo-random bytes for the tests that run long buffers.
#ifndef QEL_TESTS_PLATFORM_AUDIO_AUDIO_NOISE_H
#define QEL_TESTS_PLATFORM_AUDIO_AUDIO_NOISE_H

#include <cstdint>
#include <vector>

namespace qeltest {

inline std::vector<uint8_t> Noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (auto &b : v) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

} // namespace qeltest

#endif

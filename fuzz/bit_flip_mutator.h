// A mutator for compressed streams: real streams survive a few flipped bits
// far deeper into their decoders than the generic mutations let them, so
// three calls in four flip 1 to 7 bits and the fourth leaves it to libFuzzer.
#ifndef QEL_FUZZ_BIT_FLIP_MUTATOR_H
#define QEL_FUZZ_BIT_FLIP_MUTATOR_H

#include <cstddef>
#include <cstdint>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned int seed)
{
    if (size == 0 || seed % 4 == 0)
        return LLVMFuzzerMutate(data, size, max_size);
    uint32_t x = seed * 2654435761u + 1;
    const int flips = 1 + int(seed % 7);
    for (int i = 0; i < flips; i++) {
        x = x * 1103515245u + 12345u;
        const size_t bit = size_t(x >> 3) % (size * 8);
        data[bit / 8] ^= uint8_t(1u << (bit % 8));
    }
    return size;
}

#endif

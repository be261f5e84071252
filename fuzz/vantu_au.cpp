// Fuzzes the AU decoder (and, for data it refuses, every other decoder).
#include "vantu_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSample(data, size, "au");
    return 0;
}

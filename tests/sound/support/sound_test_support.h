/*
 * sound_test_support.h - what the sound library's tests share: fixture files,
 * a started library, decoding a sample to its end, test streams with faults,
 * and an independent model of the converter's output for reference data.
 */
#ifndef TESTS_SOUND_SUPPORT_SOUND_TEST_SUPPORT_H
#define TESTS_SOUND_SUPPORT_SOUND_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qel_audio.h"
#include "qel_error.h"
#include "qel_rwops.h"
#include "vantu.h"

namespace vantu_test {

using Bytes = std::vector<uint8_t>;

std::string DataPath(const std::string &relative);
// A file name made fit to name a test: every character but letters and digits becomes '_'.
std::string TestName(const std::string &text);
Bytes ReadFile(const std::string &relative);

// Starts the library for a test and stops it afterwards.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A read-only stream over a copy of the bytes.
QEL_RWops *MemoryStream(const Bytes &bytes);

// Everything Vantu_Decode delivers until the end; fails the test on an error.
Bytes DecodeToEnd(Vantu_Sample *sample, bool expect_error = false);

// Opens a fixture through a memory stream with the given extension.
Vantu_Sample *OpenFixture(const std::string &relative, const char *extension,
                          const Vantu_AudioInfo *desired = nullptr, uint32_t buffer_size = 4096);

// A stream with faults, over a copy of the bytes.
struct FaultPlan {
    int64_t fail_reads_at = -1;   // reads end there; a read that starts there returns -1
    int max_read_bytes = 0;       // reads deliver at most this many bytes (0: no limit)
    bool can_seek = true;         // false: every seek, even a tell, returns -1
    int *closes = nullptr;        // counts the calls of close
};
QEL_RWops *FaultyStream(const Bytes &bytes, const FaultPlan &plan);

// An independent model of what the converter makes of PCM: formats by the top
// bits with the sign flipped, channels by summing (signed, clipped) or
// averaging (unsigned), rates by doubling or halving frames.
struct Pcm {
    uint16_t format;
    unsigned channels;
    std::vector<int32_t> samples;   // stored values, interleaved
};
Pcm PcmFromBytes(const Bytes &bytes, uint16_t format, unsigned channels);
Bytes PcmToBytes(const Pcm &pcm);
Pcm ModelConversion(const Pcm &source, uint16_t format, unsigned channels, int rate_steps);

// Bytes of a time in PCM of a format (frames truncated).
uint32_t BytesFor(uint16_t format, unsigned channels, uint32_t rate, uint32_t milliseconds);

} // namespace vantu_test

#endif

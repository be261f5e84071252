// Frame headers: what is accepted, the frame lengths and samples per frame
// that follow, and the streams whose headers the part does not take.
#include <gtest/gtest.h>

#include <memory>

#include "sound/mpeg_audio/mpeg_audio_test_util.h"

namespace {

using namespace mpa_test;

struct HeaderCase {
    const char *what;
    uint8_t b1, b2, b3;
    bool accepted;
    int layer, lsf, rate, kbps, frame_bytes, samples;
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.what; }

class FrameHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(FrameHeader, ParsesToTheFrameLength)
{
    const HeaderCase &c = GetParam();
    MPEGframeHeader h;
    ASSERT_EQ(MPEGparseHeader(c.b1, c.b2, c.b3, &h), c.accepted);
    if (!c.accepted)
        return;
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.lsf, c.lsf);
    EXPECT_EQ(MPEGsamplingRate(h), c.rate);
    EXPECT_EQ(MPEGbitRate(h), c.kbps);
    EXPECT_EQ(MPEGframeBytes(h), c.frame_bytes);
    auto dec = std::make_unique<MPEGaudioDecoder>();
    dec->hdr_ = h;
    EXPECT_EQ(dec->SamplesPerFrame(), c.samples);
}

const HeaderCase kHeaders[] = {
    // b1: version bit 0x08, layer bits 0x06 (11 layer I, 10 II, 01 III), no CRC 0x01.
    {"layer I 44.1 kHz 384 kbit/s", 0xFF, 0xC0, 0x00, true, 1, 0, 44100, 384, 416, 384},
    {"layer I 44.1 kHz padded is one slot longer", 0xFF, 0xC2, 0x00, true, 1, 0, 44100, 384, 420, 384},
    {"layer I 48 kHz padding adds nothing", 0xFF, 0xC6, 0x00, true, 1, 0, 48000, 384, 384, 384},
    {"layer II 48 kHz 384 kbit/s", 0xFD, 0xE4, 0x00, true, 2, 0, 48000, 384, 1152, 1152},
    {"layer II 32 kHz 384 kbit/s padded, the longest", 0xFD, 0xEA, 0x00, true, 2, 0, 32000, 384, 1729, 1152},
    {"layer II 24 kHz 64 kbit/s", 0xF5, 0x84, 0x00, true, 2, 1, 24000, 64, 384, 1152},
    {"layer III 44.1 kHz 128 kbit/s", 0xFB, 0x90, 0x40, true, 3, 0, 44100, 128, 417, 1152},
    {"layer III 44.1 kHz 128 kbit/s padded", 0xFB, 0x92, 0x40, true, 3, 0, 44100, 128, 418, 1152},
    {"layer III 22.05 kHz 64 kbit/s", 0xF3, 0x80, 0x00, true, 3, 1, 22050, 64, 208, 576},
    {"layer III 16 kHz 8 kbit/s with CRC", 0xF2, 0x18, 0xC0, true, 3, 1, 16000, 8, 36, 576},
    {"layer bits 00 are reserved", 0xF9, 0x90, 0x00, false, 0, 0, 0, 0, 0, 0},
    {"sampling-rate index 3 is reserved", 0xFB, 0x9C, 0x00, false, 0, 0, 0, 0, 0, 0},
    {"bit-rate index 15 is forbidden", 0xFB, 0xF0, 0x00, false, 0, 0, 0, 0, 0, 0},
    {"free format has no length", 0xFB, 0x00, 0x00, false, 0, 0, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, FrameHeader, ::testing::ValuesIn(kHeaders));

TEST(FrameHeader, CrcFlagAndModeFieldsAreKept)
{
    MPEGframeHeader h;
    ASSERT_TRUE(MPEGparseHeader(0xFC, 0x94, 0x64, &h));   // layer II, CRC, joint stereo, extension 2
    EXPECT_EQ(h.protection, 0);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.mode_extension, 2);
    EXPECT_EQ(h.padding, 0);
}

TEST(FrameHeader, LowerRatesOfMpeg25AreNotASync)
{
    // Their second byte lacks the fourth sync bit, so no frame is ever found.
    const Bytes data = Fixture("mp3/l3_8000_mono_16k.mp3");
    auto dec = std::make_unique<MPEGaudioDecoder>();
    dec->InitializeDecoder();
    MemorySource src{&data};
    EXPECT_FALSE(dec->LoadHeader(src));
    EXPECT_FALSE(dec->HaveHeader());
}

TEST(FrameHeader, RefusedHeaderLeavesTheLastAcceptedOne)
{
    // A layer II frame, then a header with a reserved rate: the fields of the
    // layer II frame stay.
    Bytes data = Fixture("mpeg_audio/l2_44100_stereo_224k.mp2");
    data.resize(FrameOffsets(data)[1]);
    const Bytes bad = {0xFF, 0xFB, 0x9C, 0x00};
    data.insert(data.end(), bad.begin(), bad.end());
    auto dec = std::make_unique<MPEGaudioDecoder>();
    dec->InitializeDecoder();
    MemorySource src{&data};
    EXPECT_FALSE(dec->LoadHeader(src)) << "the only frame is dropped as a new rate";
    EXPECT_EQ(dec->Header().layer, 2);
    EXPECT_EQ(dec->Header().rate_index, 0);
    EXPECT_EQ(dec->SamplingRate(), 44100);
}

}  // namespace

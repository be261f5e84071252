// The built-in container decoders on crafted files: the layouts and edge
// cases the corpus does not hold (pad bytes, block arithmetic of MS ADPCM,
// sample sizes, header skips, VOC silence and rates).
#include <gtest/gtest.h>

#include "sound/support/crafted_files.h"
#include "tests/support/adpcm_reference.h"

namespace {

using namespace vantu_test;

class Containers : public LibraryTest {};

Bytes Decode(const Bytes &file, const char *extension, uint32_t buffer = 4096, Vantu_AudioInfo *actual = nullptr)
{
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(file), extension, nullptr, buffer);
    EXPECT_NE(sample, nullptr) << (Vantu_GetError() ? Vantu_GetError() : "");
    if (!sample)
        return {};
    if (actual)
        *actual = sample->actual;
    Bytes out = DecodeToEnd(sample);
    Vantu_FreeSample(sample);
    return out;
}

// ---- WAV -------------------------------------------------------------------

ByteWriter PcmWav(const char *odd_chunk, bool pad, uint32_t fmt_size = 16)
{
    ByteWriter w = WavHeader(1, 1, 8000, 1, 8, fmt_size);
    w.fill(fmt_size - 16, 0);
    if (odd_chunk) {
        w.tag(odd_chunk).le32(5).fill(5, 0x33);
        if (pad)
            w.u8(0);
    }
    return Data(w, {1, 2, 3, 4, 5});
}

TEST_F(Containers, WavOddChunksWithAndWithoutTheirPadByte)
{
    EXPECT_EQ(Decode(PcmWav("LIST", true), "wav"), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(Decode(PcmWav("LIST", false), "wav"), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(Decode(PcmWav("zzzz", true), "wav"), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(Decode(PcmWav(nullptr, false, 18), "wav"), (Bytes{1, 2, 3, 4, 5}));   // cbSize of a PCM fmt
}

// Mono MS ADPCM at 10000 Hz, blocks of 256 bytes and 500 frames (50 ms).
Bytes AdpcmFile(size_t data_bytes)
{
    ByteWriter w = AdpcmHeader(1, 256, 500, 7, 4, 10000);
    Bytes data;
    for (size_t i = 0; data.size() < data_bytes; ++i) {
        Bytes block = AdpcmBlock(static_cast<uint8_t>(i % 7), static_cast<uint8_t>(0x1F + 13 * i));
        for (size_t k = 7; k < block.size(); ++k)
            block[k] = static_cast<uint8_t>(block[k] * 31 + k);
        data.insert(data.end(), block.begin(), block.end());
    }
    data.resize(data_bytes);
    return Data(w, data).bytes();
}

TEST_F(Containers, MsAdpcmBlocksGiveTheirFramesAndAPartialBlockEndsTheData)
{
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(AdpcmFile(1000)), "wav", nullptr, 4096);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Decode(sample), 3000u);   // three blocks of 500 frames
    EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
    Vantu_FreeSample(sample);
}

TEST_F(Containers, MsAdpcmSeeksLandOnBlockStartsAndInsideBlocks)
{
    const Bytes file = AdpcmFile(256 * 4);
    const Bytes whole = Decode(file, "wav");
    ASSERT_EQ(whole.size(), 4u * 500 * 2);
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(file), "wav", nullptr, 4096);
    ASSERT_NE(sample, nullptr);
    for (uint32_t ms : {50u, 53u, 0u, 149u, 100u}) {
        SCOPED_TRACE(ms);
        ASSERT_EQ(Vantu_Seek(sample, ms), 1);
        EXPECT_TRUE(DecodeToEnd(sample) == Bytes(whole.begin() + ms * 10 * 2, whole.end()));
    }
    Vantu_FreeSample(sample);
}

TEST_F(Containers, AFailedMsAdpcmSeekLeavesTheSampleWhereItWas)
{
    Bytes file = AdpcmFile(256 * 3);
    const Bytes whole = Decode(file, "wav");
    file.resize(file.size() - 256 + 100);   // the third block is cut 100 bytes in
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(file), "wav", nullptr, 500);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(Vantu_Decode(sample), 500u);   // 250 frames, half the first block
    EXPECT_EQ(Vantu_Seek(sample, 130), 0);   // frame 1300 lies beyond the cut
    // The rest of the first block, the second, then the 2 + 186 frames that
    // 100 bytes of the third hold.
    const Bytes rest = DecodeToEnd(sample, true);
    ASSERT_EQ(rest.size(), 500u + 1000 + 188 * 2);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + 500));
    Vantu_FreeSample(sample);
}

TEST_F(Containers, MsAdpcmWritesOnlyWholeFrames)
{
    ByteWriter w = AdpcmHeader(2, 512, 500, 7);
    ByteWriter b;
    b.u8(0).u8(1).le16(20).le16(30).le16(100).le16(-100).le16(7).le16(-7).fill(512 - 14, 0x5A);
    Data(w, b.bytes());
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(w), "wav", nullptr, 1002);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Decode(sample), 1000u);   // 250 stereo frames of 4 bytes
    // The block's first frame is the header's second samples, then its first.
    const auto *p = static_cast<const uint8_t *>(sample->buffer);
    EXPECT_EQ(static_cast<int16_t>(p[0] | p[1] << 8), 7);
    EXPECT_EQ(static_cast<int16_t>(p[2] | p[3] << 8), -7);
    EXPECT_EQ(static_cast<int16_t>(p[4] | p[5] << 8), 100);
    EXPECT_EQ(static_cast<int16_t>(p[6] | p[7] << 8), -100);
    Vantu_FreeSample(sample);
}

// Noise for codes and headers at the ends of their ranges, read in buffers
// of many sizes (so that runs stop anywhere in a block, and a mono block's
// odd code count leaves a nibble over): the samples must be the codec's
// arithmetic to the bit.
TEST_F(Containers, MsAdpcmNoiseFollowsTheCodecArithmeticInAnyBufferSize)
{
    const struct {
        uint16_t channels, align, samples_per_block;
    } cases[] = {{2, 1024, 1012}, {1, 257, 501}, {1, 512, 1012}, {2, 64, 52}};
    for (const auto &c : cases) {
        const qeltest::AdpcmBytes data = qeltest::NoisyMsAdpcmBlocks(c.channels, c.align, 4, 5u + c.align);
        ByteWriter w = WavHeader(2, c.channels, 22050, c.align, 4, 22 + 4 * 7);
        w.le16(4 + 4 * 7).le16(c.samples_per_block).le16(7);
        for (const auto &pair : qeltest::kWideMsCoefficients)
            w.le16(static_cast<uint16_t>(pair[0])).le16(static_cast<uint16_t>(pair[1]));
        const Bytes file = Data(w, data).bytes();
        Bytes expected;
        for (int16_t v : qeltest::ReferenceMsAdpcm(data, c.channels, c.align, c.samples_per_block,
                                                   qeltest::kWideMsCoefficients)) {
            expected.push_back(static_cast<uint8_t>(v));
            expected.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
        for (uint32_t buffer : {16384u, 1000u, 998u, 12u, 4u}) {
            SCOPED_TRACE(testing::Message() << c.channels << " channels, blocks of " << c.align << ", buffer "
                                            << buffer);
            EXPECT_TRUE(Decode(file, "wav", buffer) == expected);
        }
    }
}

// ---- AIFF ------------------------------------------------------------------

TEST_F(Containers, AiffTwelveBitsComeAsSixteenAndTheOffsetIsSkipped)
{
    ByteWriter w = AiffHeader(1, 12);
    w.tag("SSND").be32(8 + 4 + 8).be32(4).be32(0).fill(4, 0xEE).be16(0x1230).be16(0x4560).be16(0x7890).be16(0xABC0);
    Vantu_AudioInfo actual{};
    EXPECT_EQ(Decode(w, "aiff", 4096, &actual), (Bytes{0x12, 0x30, 0x45, 0x60, 0x78, 0x90, 0xAB, 0xC0}));
    EXPECT_EQ(actual.format, QEL_AUDIO_S16MSB);
    EXPECT_EQ(actual.rate, 44100u);
}

TEST_F(Containers, AiffOddChunksWithoutPadBeforeTheSound)
{
    ByteWriter w = AiffHeader(1, 8);
    w.tag("NAME").be32(3).tag("abc");   // odd, no pad: COMM... SSND follows at once
    w.tag("SSND").be32(8 + 4).be32(0).be32(0).raw({1, 2, 3, 4});
    EXPECT_EQ(Decode(w, "aiff"), (Bytes{1, 2, 3, 4}));
}

// ---- AU --------------------------------------------------------------------

TEST_F(Containers, AuSkipsTheAnnotationUpToTheHeaderSize)
{
    ByteWriter with_annotation = AuHeader(28, 4, 2);
    with_annotation.fill(4, 0x77).raw({1, 2, 3, 4});
    EXPECT_EQ(Decode(with_annotation, "au"), (Bytes{1, 2, 3, 4}));
    ByteWriter plain = AuHeader(24, 4, 2);
    plain.raw({1, 2, 3, 4});
    EXPECT_EQ(Decode(plain, "au"), (Bytes{1, 2, 3, 4}));
    ByteWriter small_header = AuHeader(8, 4, 2);   // below the six words: nothing to skip
    small_header.raw({1, 2, 3, 4});
    EXPECT_EQ(Decode(small_header, "au"), (Bytes{1, 2, 3, 4}));
}

TEST_F(Containers, AuMuLawDoublesAndEndsWithTheReadAfterTheData)
{
    ByteWriter w = AuHeader(24, 4096, 1);
    w.u8(0xFF).u8(0x80).u8(0x00).u8(0x7F).fill(4092, 0xFF);
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(w), "au", nullptr, 4096);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Decode(sample), 4096u);   // 2048 file bytes
    const auto *p = static_cast<const uint8_t *>(sample->buffer);
    EXPECT_EQ(static_cast<int16_t>(p[0] | p[1] << 8), 0);
    EXPECT_EQ(static_cast<int16_t>(p[2] | p[3] << 8), 32124);
    EXPECT_EQ(static_cast<int16_t>(p[4] | p[5] << 8), -32124);
    EXPECT_EQ(static_cast<int16_t>(p[6] | p[7] << 8), 0);
    EXPECT_EQ(Vantu_Decode(sample), 4096u);
    EXPECT_EQ(sample->flags & VANTU_FLAG_EOF, 0u);
    EXPECT_EQ(Vantu_Decode(sample), 0u);
    EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
    Vantu_FreeSample(sample);
}

TEST_F(Containers, HeaderlessMuLawNeedsTheAuExtension)
{
    const Bytes noise(100, 0x42);
    Vantu_AudioInfo actual{};
    EXPECT_EQ(Decode(noise, "AU", 4096, &actual).size(), 200u);
    EXPECT_EQ(actual.rate, 8000u);
    EXPECT_EQ(actual.channels, 1);
    EXPECT_EQ(Vantu_NewSample(MemoryStream(noise), nullptr, nullptr, 4096), nullptr);
}

// ---- VOC -------------------------------------------------------------------

TEST_F(Containers, VocRatesFromTimeConstants)
{
    ByteWriter t1 = VocHeader();
    t1.u8(1).le24(4).u8(0xA6).u8(0).raw({1, 2}).u8(0);
    Vantu_AudioInfo actual{};
    EXPECT_EQ(Decode(t1, "voc", 4096, &actual), (Bytes{1, 2}));
    EXPECT_EQ(actual.rate, 1000000u / 90);
    EXPECT_EQ(actual.format, QEL_AUDIO_U8);
    EXPECT_EQ(actual.channels, 1);

    for (uint8_t mode : {0, 1}) {
        ByteWriter t8 = VocHeader();
        t8.u8(8).le24(4).le16(40000).u8(0).u8(mode).u8(1).le24(6).u8(7).u8(0).raw({1, 2, 3, 4}).u8(0);
        EXPECT_EQ(Decode(t8, "voc", 4096, &actual), (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(actual.channels, mode ? 2 : 1);
        EXPECT_EQ(actual.rate, 256000000u / (65536 - 40000) / (mode ? 2 : 1));
    }
}

TEST_F(Containers, VocSilenceIsGeneratedAcrossBuffersAndCountsWhenSeeking)
{
    // 10 sound bytes, 100 frames of silence (the field holds 99), 10 more.
    ByteWriter w = VocHeader();
    w.u8(1).le24(12).u8(131).u8(0).fill(10, 0x11).u8(3).le24(3).le16(99).u8(131).u8(2).le24(10).fill(10, 0x22).u8(0);
    Bytes expected(10, 0x11);
    expected.insert(expected.end(), 100, 0x80);
    expected.insert(expected.end(), 10, 0x22);
    EXPECT_EQ(Decode(w, "voc", 32), expected);

    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(w), "voc", nullptr, 32);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Decode(sample), 32u);   // a full buffer across the blocks
    ASSERT_EQ(Vantu_Seek(sample, 13), 1);   // 104 bytes at 8000 Hz: inside the silence
    EXPECT_EQ(DecodeToEnd(sample), Bytes(expected.begin() + 104, expected.end()));
    Vantu_FreeSample(sample);
}

TEST_F(Containers, VocSixteenBitStereoFromTheNewFormatBlock)
{
    ByteWriter w = VocHeader();
    w.u8(9).le24(12 + 8).le32(22050).u8(16).u8(2).fill(6, 0).raw({1, 2, 3, 4, 5, 6, 7, 8}).u8(0);
    Vantu_AudioInfo actual{};
    EXPECT_EQ(Decode(w, "voc", 4096, &actual), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(actual.format, QEL_AUDIO_S16LSB);
    EXPECT_EQ(actual.channels, 2);
    EXPECT_EQ(actual.rate, 22050u);
}

} // namespace

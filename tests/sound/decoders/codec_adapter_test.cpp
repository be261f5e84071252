// The FLAC and Ogg Vorbis adapters beyond the corpus: odd sample sizes,
// frames larger than the buffer, seeking far and past the end, streams that
// cannot seek, vorbisfile's own formats and chained streams.
#include <gtest/gtest.h>

#include "sound/support/sound_test_support.h"

namespace {

using namespace vantu_test;

class Flac : public LibraryTest {};

struct BitsCase {
    const char *file;
    const char *reference;
    uint16_t format;
};

class FlacBits : public LibraryTest, public ::testing::WithParamInterface<BitsCase> {};

TEST_P(FlacBits, OddSampleSizesComeOutInWholeBytes)
{
    const BitsCase &c = GetParam();
    Vantu_Sample *sample = OpenFixture(c.file, "flac");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->actual.format, c.format);
    EXPECT_EQ(sample->actual.channels, 2);
    Pcm expected = PcmFromBytes(ReadFile(c.reference), c.format == QEL_AUDIO_S8 ? QEL_AUDIO_S8 : QEL_AUDIO_S16LSB, 2);
    expected = ModelConversion(expected, c.format, 2, 0);
    EXPECT_TRUE(DecodeToEnd(sample) == PcmToBytes(expected));
    Vantu_FreeSample(sample);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FlacBits,
    ::testing::Values(BitsCase{"flac/flac_b4_stereo_8000.flac", "flac/flac_b4_stereo_8000.s8", QEL_AUDIO_S8},
                      BitsCase{"flac/flac_b12_stereo_8000.flac", "flac/flac_b12_stereo_8000.s16", QEL_AUDIO_S16MSB},
                      BitsCase{"flac/flac_b20_stereo_8000.flac", "flac/flac_b20_stereo_8000.s16", QEL_AUDIO_S16MSB}),
    [](const auto &info) { return std::to_string(info.index); });

TEST_F(Flac, AFrameLargerThanTheBufferGrowsIt)
{
    Vantu_Sample *sample = OpenFixture("flac/flac_s16_stereo_44100.flac", "flac", nullptr, 512);
    ASSERT_NE(sample, nullptr);
    const uint32_t n = Vantu_Decode(sample);
    EXPECT_EQ(n, 4096u * 4);   // the encoder's blocks are 4096 frames
    EXPECT_EQ(sample->buffer_size, n);
    Vantu_FreeSample(sample);
}

TEST_F(Flac, AGrownBufferStillHoldsTheConversion)
{
    const Vantu_AudioInfo desired{QEL_AUDIO_S16LSB, 2, 88200};   // doubling: twice the decoded size
    Vantu_Sample *sample = OpenFixture("flac/flac_s16_stereo_44100.flac", "flac", &desired, 512);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Decode(sample), 4096u * 4 * 2);
    Vantu_FreeSample(sample);
}

TEST_F(Flac, SeeksFarWithoutOverflowAndPastTheEndEndsTheSample)
{
    Vantu_Sample *sample = OpenFixture("flac/flac_s16_mono_44100.flac", "flac");
    ASSERT_NE(sample, nullptr);
    // 100000 ms at 44100 Hz is sample 4410000, a product beyond 32 bits on
    // the way; the file is shorter, so the sample ends there.
    ASSERT_EQ(Vantu_Seek(sample, 100000), 1);
    EXPECT_EQ(Vantu_Decode(sample), 0u);
    EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
    ASSERT_EQ(Vantu_Seek(sample, 0), 1);
    EXPECT_TRUE(DecodeToEnd(sample) == PcmToBytes(ModelConversion(
                                            PcmFromBytes(ReadFile("flac/flac_s16_mono_44100.s16"), QEL_AUDIO_S16LSB, 1),
                                            QEL_AUDIO_S16MSB, 1, 0)));
    Vantu_FreeSample(sample);
}

TEST_F(Flac, IsFoundByItsMarkerWithoutTheExtension)
{
    Vantu_Sample *sample = OpenFixture("flac/flac_s16_mono_8000_nometa.flac", "bin");
    ASSERT_NE(sample, nullptr);
    EXPECT_STREQ(sample->decoder->description, "Free Lossless Audio Codec");
    Vantu_FreeSample(sample);
}

TEST_F(Flac, AStreamThatCannotSeekDecodesButDoesNotSeek)
{
    QEL_RWops *rw = FaultyStream(ReadFile("flac/flac_s16_mono_8000_nometa.flac"), FaultPlan{-1, 0, false, nullptr});
    Vantu_Sample *sample = Vantu_NewSample(rw, "flac", nullptr, 4096);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->flags & VANTU_FLAG_CANSEEK, 0u);
    const Pcm reference = PcmFromBytes(ReadFile("flac/flac_s16_mono_8000_nometa.s16"), QEL_AUDIO_S16LSB, 1);
    EXPECT_TRUE(DecodeToEnd(sample) == PcmToBytes(ModelConversion(reference, QEL_AUDIO_S16MSB, 1, 0)));
    Vantu_FreeSample(sample);
}

class Ogg : public LibraryTest {};

TEST_F(Ogg, EightBitFormatsComeFromVorbisfileDirectly)
{
    for (uint16_t format : {QEL_AUDIO_U8, QEL_AUDIO_S8, QEL_AUDIO_U16MSB}) {
        const Vantu_AudioInfo desired{format, 0, 0};
        Vantu_Sample *sample = OpenFixture("ogg/vorbis_mono_22050_q2.ogg", "ogg", &desired);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->actual.format, format);
        EXPECT_EQ(sample->state != nullptr, true);
        Vantu_FreeSample(sample);
    }
    // A code vorbisfile cannot write is converted from signed 16-bit.
    const Vantu_AudioInfo odd{0x0020, 0, 0};
    Vantu_Sample *sample = OpenFixture("ogg/vorbis_mono_22050_q2.ogg", "ogg", &odd);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->actual.format, QEL_AUDIO_S16LSB);
    Vantu_FreeSample(sample);
}

TEST_F(Ogg, TheEndOfTheStreamComesWithTheReadAfterTheLastData)
{
    Vantu_Sample *sample = OpenFixture("ogg/vorbis_mono_22050_q2.ogg", "ogg", nullptr, 44096);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Decode(sample), 44096u);
    EXPECT_EQ(Vantu_Decode(sample), 4u);   // 44100 bytes in all
    EXPECT_EQ(sample->flags & (VANTU_FLAG_EAGAIN | VANTU_FLAG_EOF), VANTU_FLAG_EAGAIN);
    EXPECT_EQ(Vantu_Decode(sample), 0u);
    EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
    Vantu_FreeSample(sample);
}

TEST_F(Ogg, AChainOfLikeLinksPlaysThrough)
{
    Vantu_Sample *sample = OpenFixture("ogg/chained_same_format.ogg", "ogg");
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(DecodeToEnd(sample) == ReadFile("ogg/chained_same_format.s16"));
    Vantu_FreeSample(sample);
}

TEST_F(Ogg, AChainThatChangesFormatEndsAtTheChange)
{
    Vantu_Sample *sample = OpenFixture("ogg/chained_format_change.ogg", "ogg");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->actual.rate, 22050u);
    EXPECT_EQ(sample->actual.channels, 1);
    EXPECT_TRUE(DecodeToEnd(sample, true) == ReadFile("ogg/vorbis_mono_22050_q2.s16"));
    EXPECT_STREQ(Vantu_GetError(), "OGG: Chained stream changes rate or channels.");
    Vantu_FreeSample(sample);
}

TEST_F(Ogg, SeekingPastTheEndFails)
{
    Vantu_Sample *sample = OpenFixture("ogg/vorbis_mono_22050_q2.ogg", "ogg");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Seek(sample, 60000), 0);
    EXPECT_STREQ(Vantu_GetError(), "I/O error");
    Vantu_FreeSample(sample);
}

} // namespace

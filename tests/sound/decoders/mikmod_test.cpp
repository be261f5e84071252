// The tracker-module adapter: the corpus's MOD, XM and S3M modules play once,
// to the length their structure gives, again after a rewind; the mixing rate is
// fixed by the first module opened; modules cannot seek.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/support/sound_test_support.h"

namespace {

using namespace vantu_test;

struct ModuleCase {
    const char *file;
    const char *extension;
    double seconds;   // the playing time the module's rows, speeds and tempi give
};

void PrintTo(const ModuleCase &c, std::ostream *os) { *os << c.file; }

class Modules : public LibraryTest, public ::testing::WithParamInterface<ModuleCase> {};

double PlayedSeconds(Vantu_Sample *sample)
{
    const Bytes pcm = DecodeToEnd(sample);
    return static_cast<double>(pcm.size()) / 4 / sample->actual.rate;
}

TEST_P(Modules, PlayToTheirEndOnceAndAgainAfterRewind)
{
    const ModuleCase &c = GetParam();
    Vantu_Sample *sample = OpenFixture(c.file, c.extension);
    ASSERT_NE(sample, nullptr);
    EXPECT_STREQ(sample->decoder->description, "Play modules through MikMod");
    EXPECT_EQ(sample->actual.format, QEL_AUDIO_S16LSB);
    EXPECT_EQ(sample->actual.channels, 2);
    EXPECT_EQ(sample->actual.rate, 44100u);
    EXPECT_EQ(sample->flags & VANTU_FLAG_CANSEEK, 0u);
    // The end shows at the start of a read, so a module may run on by up to
    // one buffer (1024 frames here) beyond its last tick.
    const double tick = 2.5 / 125;
    const double buffer = 1024.0 / 44100;
    const double first = PlayedSeconds(sample);
    EXPECT_GE(first, c.seconds - tick);
    EXPECT_LE(first, c.seconds + tick + buffer);
    EXPECT_EQ(Vantu_Decode(sample), 0u);
    ASSERT_EQ(Vantu_Rewind(sample), 1);
    const double again = PlayedSeconds(sample);
    EXPECT_GE(again, c.seconds - tick);
    EXPECT_LE(again, c.seconds + tick + buffer);
    Vantu_FreeSample(sample);
}

TEST_P(Modules, AreFoundWithoutAnExtension)
{
    Vantu_Sample *sample = OpenFixture(GetParam().file, nullptr);
    ASSERT_NE(sample, nullptr);
    EXPECT_STREQ(sample->decoder->description, "Play modules through MikMod");
    Vantu_FreeSample(sample);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Modules,
                         ::testing::Values(ModuleCase{"mod/mk_4ch.mod", "mod", 4.994},
                                           ModuleCase{"mod/xm_4ch.xm", "XM", 5.886},
                                           ModuleCase{"mod/s3m_4ch.s3m", "s3m", 5.851}),
                         [](const auto &info) { return std::string(info.param.extension); });

class ModuleRate : public LibraryTest {};

TEST_F(ModuleRate, TheFirstModuleFixesTheMixingRate)
{
    const Vantu_AudioInfo low{0, 0, 22050};
    Vantu_Sample *first = OpenFixture("mod/mk_4ch.mod", "mod", &low);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->actual.rate, 22050u);
    EXPECT_NEAR(PlayedSeconds(first), 4.994, 0.03);

    const Vantu_AudioInfo high{0, 0, 44100};
    Vantu_Sample *second = OpenFixture("mod/xm_4ch.xm", "xm", &high);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->actual.rate, 22050u);
    EXPECT_EQ(second->desired.rate, 44100u);
    const Bytes pcm = DecodeToEnd(second);
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 4 / 44100, 5.886, 0.03);
    Vantu_FreeSample(second);
    Vantu_FreeSample(first);
}

TEST_F(ModuleRate, ARateBeyondSixteenBitsIsClampedAndConverted)
{
    const Vantu_AudioInfo high{0, 0, 96000};
    Vantu_Sample *sample = OpenFixture("mod/s3m_4ch.s3m", "s3m", &high);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->actual.rate, 65535u);
    EXPECT_EQ(sample->desired.rate, 96000u);
    Vantu_FreeSample(sample);
}

TEST_F(ModuleRate, ModulesCannotSeek)
{
    Vantu_Sample *sample = OpenFixture("mod/mk_4ch.mod", "mod");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Seek(sample, 1000), 0);
    EXPECT_STREQ(Vantu_GetError(), "Sample is not seekable");
    Vantu_FreeSample(sample);
}

} // namespace

// Samples: who closes the stream on each path, how the decoder is chosen from
// the extension, buffer sizes and conversion, decoding whole, flags, rewind and
// seek, and streams that fail, read short or cannot seek.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sound/core/decoder.h"
#include "sound/support/byte_writer.h"
#include "sound/support/sound_test_support.h"

namespace {

using namespace vantu_test;

const char *kWavFile = "wav/pcm_s16_stereo_44100.wav";

// ---- Stream ownership -----------------------------------------------------

struct OwnershipCase {
    const char *name;
    bool null_stream;
    const char *fixture;      // nullptr: bytes no decoder takes
    uint32_t buffer_size;
    bool opens;
    int closes_after_open;    // closes of the caller's stream once Vantu_NewSample returned
    const char *text;
};

void PrintTo(const OwnershipCase &c, std::ostream *os) { *os << c.name; }

class Ownership : public LibraryTest, public ::testing::WithParamInterface<OwnershipCase> {};

TEST_P(Ownership, TheRightOwnerClosesTheStream)
{
    const OwnershipCase &c = GetParam();
    int closes = 0;
    QEL_RWops *rw = c.null_stream ? nullptr
                                  : FaultyStream(c.fixture ? ReadFile(c.fixture) : Bytes(5000, 0x11),
                                                 FaultPlan{-1, 0, true, &closes});
    Vantu_Sample *sample = Vantu_NewSample(rw, "wav", nullptr, c.buffer_size);
    EXPECT_EQ(sample != nullptr, c.opens);
    EXPECT_EQ(closes, c.closes_after_open);
    if (c.text) {
        EXPECT_STREQ(Vantu_GetError(), c.text);
    }
    if (sample) {
        Vantu_FreeSample(sample);
        EXPECT_EQ(closes, 1);
    } else if (rw && closes == 0) {
        rw->close(rw);   // the caller still owns it
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Ownership,
    ::testing::Values(OwnershipCase{"NullStream", true, nullptr, 4096, false, 0, "Invalid argument"},
                      OwnershipCase{"BufferSizeZero", false, kWavFile, 0, false, 0, "Out of memory"},
                      OwnershipCase{"BufferBeyondTwoGigabytes", false, kWavFile, 0x80000000u, false, 0,
                                    "Out of memory"},
                      OwnershipCase{"NoDecoderAccepts", false, nullptr, 4096, false, 1, "Sound format unsupported"},
                      OwnershipCase{"Accepted", false, kWavFile, 4096, true, 0, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

class Samples : public LibraryTest {};

TEST_F(Samples, FromFileClosesWhatItOpenedOnEveryFailure)
{
    // These run under the leak checker of the sanitizer build: a file left
    // open there is a leak.
    EXPECT_EQ(Vantu_NewSampleFromFile(nullptr, nullptr, 4096), nullptr);
    EXPECT_STREQ(Vantu_GetError(), "Invalid argument");
    EXPECT_EQ(Vantu_NewSampleFromFile("/nonexistent/x.wav", nullptr, 4096), nullptr);
    EXPECT_STREQ(Vantu_GetError(), "Couldn't open /nonexistent/x.wav");
    EXPECT_EQ(Vantu_NewSampleFromFile(DataPath(kWavFile).c_str(), nullptr, 0), nullptr);
    EXPECT_STREQ(Vantu_GetError(), "Out of memory");
    EXPECT_EQ(Vantu_NewSampleFromFile(DataPath("mod/mk_4ch.mod").c_str(), nullptr, 4096) != nullptr, true);
    EXPECT_EQ(Vantu_NewSampleFromFile(DataPath("wav/pcm_s16_stereo_44100.s16").c_str(), nullptr, 4096), nullptr);
    EXPECT_STREQ(Vantu_GetError(), "Sound format unsupported");
}

// ---- Extensions ------------------------------------------------------------

class Extensions : public LibraryTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(Extensions, FileNamesFindTheWavDecoder)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vantu_ext_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / GetParam();
    std::filesystem::copy_file(DataPath("wav/pcm_u8_mono_8000.wav"), file,
                               std::filesystem::copy_options::overwrite_existing);
    Vantu_Sample *sample = Vantu_NewSampleFromFile(file.c_str(), nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_STREQ(sample->decoder->description, "Microsoft WAVE audio format");
    EXPECT_EQ(DecodeToEnd(sample), ReadFile("wav/pcm_u8_mono_8000.u8"));
    Vantu_FreeSample(sample);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Names, Extensions,
                         ::testing::Values("SONG.Wav", "song.WAV", "song.wav", "archive.tar.wav", "noextension",
                                           "ends.with.dot.", "really.aiff", "looks.raw", "sound.mod"),
                         [](const auto &info) { return TestName(info.param); });

TEST_F(Samples, ExtensionsMatchWithoutRegardToCase)
{
    EXPECT_EQ(Vantu_CompareNoCase("wav", "WAV"), 0);
    EXPECT_EQ(Vantu_CompareNoCase("Wav", "wAv"), 0);
    EXPECT_LT(Vantu_CompareNoCase("AIFF", "AU"), 0);
    EXPECT_GT(Vantu_CompareNoCase("WAVE", "WAV"), 0);
    EXPECT_LT(Vantu_CompareNoCase(nullptr, "WAV"), 0);
    EXPECT_GT(Vantu_CompareNoCase("", nullptr), 0);
    EXPECT_EQ(Vantu_CompareNoCase(nullptr, nullptr), 0);
}

// ---- Formats and buffers --------------------------------------------------

TEST_F(Samples, WithoutADesiredFormatNothingIsConverted)
{
    const Vantu_AudioInfo zeros{0, 0, 0};
    for (const Vantu_AudioInfo *desired : {static_cast<const Vantu_AudioInfo *>(nullptr), &zeros}) {
        Vantu_Sample *sample = OpenFixture(kWavFile, "wav", desired, 4096);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->desired.format, sample->actual.format);
        EXPECT_EQ(sample->desired.channels, sample->actual.channels);
        EXPECT_EQ(sample->desired.rate, sample->actual.rate);
        EXPECT_EQ(Vantu_Decode(sample), 4096u);
        Vantu_FreeSample(sample);
    }
}

TEST_F(Samples, OnlyTheRateCanBeAskedFor)
{
    const Vantu_AudioInfo desired{0, 0, 22050};
    Vantu_Sample *sample = OpenFixture(kWavFile, "wav", &desired, 4096);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->desired.format, QEL_AUDIO_S16LSB);
    EXPECT_EQ(sample->desired.channels, 2);
    EXPECT_EQ(sample->desired.rate, 22050u);
    EXPECT_EQ(Vantu_Decode(sample), 2048u);
    Vantu_FreeSample(sample);
}

TEST_F(Samples, DecoderReadsAreWholeFrames)
{
    // 16-bit stereo frames are 4 bytes; a 4099-byte buffer takes 1024 of them.
    Vantu_Sample *sample = OpenFixture(kWavFile, "wav", nullptr, 4099);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Decode(sample), 4096u);
    // Converted to mono U8 at half the rate, a buffer never ends inside a frame.
    const Vantu_AudioInfo small{QEL_AUDIO_U8, 1, 22050};
    Vantu_Sample *converted = OpenFixture(kWavFile, "wav", &small, 1001);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(Vantu_Decode(converted), 125u);
    // A buffer smaller than one frame still holds one.
    Vantu_Sample *tiny = OpenFixture(kWavFile, "wav", nullptr, 3);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(Vantu_Decode(tiny), 4u);
    Vantu_FreeSample(tiny);
    Vantu_FreeSample(converted);
    Vantu_FreeSample(sample);
}

TEST_F(Samples, BufferSizeChangesKeepTheSampleUsable)
{
    const Vantu_AudioInfo desired{QEL_AUDIO_S16LSB, 2, 88200};   // doubles: len_mult 2
    Vantu_Sample *sample = OpenFixture(kWavFile, "wav", &desired, 4096);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Vantu_Decode(sample), 4096u);
    EXPECT_EQ(Vantu_SetBufferSize(sample, 0), 0);
    EXPECT_STREQ(Vantu_GetError(), "Out of memory");
    EXPECT_EQ(sample->buffer_size, 4096u);
    EXPECT_EQ(Vantu_Decode(sample), 4096u);
    EXPECT_EQ(Vantu_SetBufferSize(sample, 0x7FFFFFFFu), 0);
    EXPECT_EQ(Vantu_SetBufferSize(sample, 800), 1);
    EXPECT_EQ(sample->buffer_size, 800u);
    EXPECT_EQ(Vantu_Decode(sample), 800u);
    EXPECT_EQ(Vantu_SetBufferSize(nullptr, 10), 0);
    EXPECT_STREQ(Vantu_GetError(), "Invalid argument");
    Vantu_FreeSample(sample);
}

TEST_F(Samples, DecodeAllGathersEverythingIntoTheBuffer)
{
    Vantu_Sample *sample = OpenFixture(kWavFile, "wav", nullptr, 1000);
    ASSERT_NE(sample, nullptr);
    const Bytes reference = ReadFile("wav/pcm_s16_stereo_44100.s16");
    ASSERT_EQ(Vantu_DecodeAll(sample), reference.size());
    EXPECT_EQ(sample->buffer_size, reference.size());
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(sample->buffer), static_cast<uint8_t *>(sample->buffer) + reference.size()),
              reference);
    EXPECT_EQ(Vantu_DecodeAll(sample), 0u);
    EXPECT_STREQ(Vantu_GetError(), "Previous decoding already triggered EOF");
    // The whole-file buffer stays in use after a rewind.
    ASSERT_EQ(Vantu_Rewind(sample), 1);
    EXPECT_EQ(Vantu_Decode(sample), reference.size());
    Vantu_FreeSample(sample);
}

TEST_F(Samples, DecodeAllOfNothingReturnsZeroAndKeepsTheBuffer)
{
    ByteWriter empty;
    empty.tag("RIFF").le32(36).tag("WAVE").tag("fmt ").le32(16).le16(1).le16(1).le32(8000).le32(8000).le16(1).le16(8);
    empty.tag("data").le32(0);
    Vantu_Sample *sample = Vantu_NewSample(MemoryStream(empty), "wav", nullptr, 512);
    ASSERT_NE(sample, nullptr);
    void *old = sample->buffer;
    EXPECT_EQ(Vantu_DecodeAll(sample), 0u);
    EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
    EXPECT_EQ(sample->buffer, old);
    EXPECT_EQ(sample->buffer_size, 512u);
    Vantu_FreeSample(sample);
}

TEST_F(Samples, SeekNeedsASeekableSampleAndLeavesTheFlags)
{
    Vantu_Sample *sample = OpenFixture("mod/mk_4ch.mod", "mod");
    ASSERT_NE(sample, nullptr);
    sample->flags |= VANTU_FLAG_EOF;
    EXPECT_EQ(Vantu_Seek(sample, 10), 0);
    EXPECT_STREQ(Vantu_GetError(), "Sample is not seekable");
    EXPECT_EQ(sample->flags, VANTU_FLAG_EOF);
    Vantu_FreeSample(sample);

    Vantu_Sample *wav = OpenFixture(kWavFile, "wav");
    ASSERT_NE(wav, nullptr);
    DecodeToEnd(wav);
    ASSERT_EQ(Vantu_Seek(wav, 100000), 1);   // past the end: the next read ends it
    EXPECT_EQ(wav->flags & VANTU_FLAG_EOF, 0u);
    EXPECT_EQ(Vantu_Decode(wav), 0u);
    EXPECT_TRUE(wav->flags & VANTU_FLAG_EOF);
    Vantu_FreeSample(wav);
}

TEST_F(Samples, TimeToBytesUsesWholeFrames)
{
    const Vantu_AudioInfo cd{QEL_AUDIO_S16LSB, 2, 44100};
    EXPECT_EQ(Vantu_MillisecondsToBytes(&cd, 1000), 176400u);
    EXPECT_EQ(Vantu_MillisecondsToBytes(&cd, 0), 0u);
    const Vantu_AudioInfo odd{QEL_AUDIO_U8, 1, 11025};
    EXPECT_EQ(Vantu_MillisecondsToBytes(&odd, 10), 110u);
    // Beyond 32 bits the offset saturates instead of wrapping.
    EXPECT_EQ(Vantu_MillisecondsToBytes(&cd, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

// ---- Faulty streams ---------------------------------------------------------

struct StreamCase {
    const char *file;
    const char *extension;
    const char *reference;
    uint16_t format;   // the reference's, as the caller asks for it
    bool seekable_when_failing = true;   // vorbisfile reads the end of a seekable stream when it opens
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.file; }

class FaultyStreams : public LibraryTest, public ::testing::WithParamInterface<StreamCase> {};

Vantu_Sample *OpenOver(const StreamCase &c, const FaultPlan &plan)
{
    const Vantu_AudioInfo desired{c.format, 0, 0};
    return Vantu_NewSample(FaultyStream(ReadFile(c.file), plan), c.extension, &desired, 4096);
}

TEST_P(FaultyStreams, ShortReadsGiveTheSameData)
{
    const StreamCase &c = GetParam();
    Vantu_Sample *sample = OpenOver(c, FaultPlan{-1, 37, true, nullptr});
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_TRUE(DecodeToEnd(sample) == ReadFile(c.reference));
    Vantu_FreeSample(sample);
}

TEST_P(FaultyStreams, AFailingReadEndsTheSampleWithAnError)
{
    const StreamCase &c = GetParam();
    const Bytes whole = ReadFile(c.file);
    Vantu_Sample *sample =
        OpenOver(c, FaultPlan{static_cast<int64_t>(whole.size() / 2), 0, c.seekable_when_failing, nullptr});
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    const Bytes got = DecodeToEnd(sample, true);
    const Bytes reference = ReadFile(c.reference);
    ASSERT_LT(got.size(), reference.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin()));
    EXPECT_EQ(Vantu_Decode(sample), 0u);
    EXPECT_STREQ(Vantu_GetError(), "Previous decoding already caused an error");
    Vantu_FreeSample(sample);
}

INSTANTIATE_TEST_SUITE_P(
    Decoders, FaultyStreams,
    ::testing::Values(StreamCase{"wav/pcm_s16_mono_22050.wav", "wav", "wav/pcm_s16_mono_22050.s16", QEL_AUDIO_S16LSB},
                      StreamCase{"wav/msadpcm_stereo_44100.wav", "wav", "wav/msadpcm_stereo_44100.s16",
                                 QEL_AUDIO_S16LSB},
                      StreamCase{"aiff/aiff_s16_mono_22050.aiff", "aiff", "aiff/aiff_s16_mono_22050.s16",
                                 QEL_AUDIO_S16LSB},
                      StreamCase{"au/au_ulaw_mono_8000.au", "au", "au/au_ulaw_mono_8000.s16", QEL_AUDIO_S16LSB},
                      StreamCase{"voc/voc_t1_u8_mono_8000.voc", "voc", "voc/voc_t1_u8_mono_8000.u8", QEL_AUDIO_U8},
                      StreamCase{"flac/flac_s16_stereo_44100.flac", "flac", "flac/flac_s16_stereo_44100.s16",
                                 QEL_AUDIO_S16LSB},
                      StreamCase{"ogg/vorbis_mono_22050_q2.ogg", "ogg", "ogg/vorbis_mono_22050_q2.s16",
                                 QEL_AUDIO_S16LSB, false}),
    [](const auto &info) { return TestName(info.param.file); });

TEST_F(Samples, StreamsThatCannotSeekDecodeWhereTheFormatAllows)
{
    const FaultPlan no_seek{-1, 0, false, nullptr};
    // Ogg Vorbis and AU read straight through.
    Vantu_Sample *ogg = Vantu_NewSample(FaultyStream(ReadFile("ogg/vorbis_mono_22050_q2.ogg"), no_seek), "ogg",
                                        nullptr, 4096);
    ASSERT_NE(ogg, nullptr) << Vantu_GetError();
    EXPECT_TRUE(DecodeToEnd(ogg) == ReadFile("ogg/vorbis_mono_22050_q2.s16"));
    Vantu_FreeSample(ogg);

    Vantu_Sample *au = Vantu_NewSample(FaultyStream(ReadFile("au/au_ulaw_mono_8000.au"), no_seek), "au", nullptr, 4096);
    ASSERT_NE(au, nullptr) << Vantu_GetError();
    EXPECT_EQ(au->flags & VANTU_FLAG_CANSEEK, 0u);
    EXPECT_TRUE(DecodeToEnd(au) == ReadFile("au/au_ulaw_mono_8000.s16"));
    Vantu_FreeSample(au);

    // The others need to move about in the file and refuse cleanly.
    for (const char *file : {"wav/pcm_s16_mono_22050.wav", "aiff/aiff_s16_mono_22050.aiff",
                             "voc/voc_t1_u8_mono_8000.voc", "flac/flac_s16_mono_44100.flac", "mod/mk_4ch.mod"}) {
        int closes = 0;
        EXPECT_EQ(Vantu_NewSample(FaultyStream(ReadFile(file), FaultPlan{-1, 0, false, &closes}), nullptr, nullptr,
                                  4096),
                  nullptr)
            << file;
        EXPECT_STREQ(Vantu_GetError(), "Sound format unsupported");
        EXPECT_EQ(closes, 1);
    }
}

} // namespace

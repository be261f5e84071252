// Every built-in decoder and codec adapter against files made by independent
// encoders, compared with the output of independent decoders: the decoded
// format, the PCM (exactly), the PCM after a seek, and the PCM after each
// conversion a caller can ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sound/support/sound_test_support.h"

namespace {

using namespace vantu_test;

// Byte layout of a reference file, which need not be the layout the decoder delivers: big-endian
// 16-bit cases still name an s16le file and signed 8-bit cases a u8 one. NativeReference closes
// that gap.
enum class Reference { s16le, u8, s24le };

// One corpus file with what opening and decoding it must yield. A null extension opens the file
// without any hint from the caller, so the expected decoder has to be found without one.
struct CorpusCase {
    const char *file;        // under tests/data
    const char *extension;   // what the caller names
    uint16_t format;         // what the decoder delivers
    uint8_t channels;
    uint32_t rate;
    const char *reference;
    Reference kind;
    const char *decoder;     // the description of the decoder that must take it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CorpusCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const CorpusCase &c, std::ostream *os) { *os << c.file; }

// These must equal the decoders' own description strings character for character. Cases have to
// use the constants rather than repeat the text, because ConversionsMatchTheConvertedReference
// compares the pointer with kOgg, not the characters.
constexpr const char *kWav = "Microsoft WAVE audio format";
constexpr const char *kAiff = "Audio Interchange File Format";
constexpr const char *kAu = "Sun/NeXT audio file format";
constexpr const char *kVoc = "Creative Labs Voice format";
constexpr const char *kFlac = "Free Lossless Audio Codec";
constexpr const char *kOgg = "Ogg Vorbis audio through VorbisFile";

// The name is built from the file path alone, and GoogleTest wants parameter names unique within a
// suite, so a second case for the same file would need something more in its name.
std::string Name(const CorpusCase &c) { return TestName(c.file); }

// The reference as PCM in the decoder's own format.
Pcm NativeReference(const CorpusCase &c)
{
    const Bytes ref = ReadFile(c.reference);
    Pcm pcm;
    // Each branch loads the file as it is stored, little-endian or unsigned 8-bit; nothing is
    // adapted to the decoder until the conversion at the end.
    switch (c.kind) {
    case Reference::s16le: pcm = PcmFromBytes(ref, QEL_AUDIO_S16LSB, c.channels); break;
    case Reference::u8: pcm = PcmFromBytes(ref, QEL_AUDIO_U8, c.channels); break;
    case Reference::s24le:
        pcm = Pcm{QEL_AUDIO_S16LSB, c.channels, {}};
        // The lowest of the three bytes is dropped, not rounded: 56 34 12 (hex) becomes 0x1234.
        // The cast restores the sign, so a top pair of FF FF gives -1. Testing i + 2 against the
        // size ignores an incomplete sample at the end.
        for (size_t i = 0; i + 2 < ref.size(); i += 3)
            pcm.samples.push_back(static_cast<int16_t>(ref[i + 2] << 8 | ref[i + 1]));   // the top 16 bits
        break;
    }
    // The last argument counts rate doublings or halvings; 0 keeps the rate, and the channel count
    // is already right, so only the sample format changes here, such as s16le to S16MSB or u8 to
    // S8.
    return ModelConversion(pcm, c.format, c.channels, 0);
}

// Largest absolute difference between samples at the same position. Differing lengths give
// INT32_MAX, so a caller's tolerance can never hide missing or extra samples; two empty lists give
// 0.
int MaxDifference(const Pcm &a, const Pcm &b)
{
    if (a.samples.size() != b.samples.size())
        return INT32_MAX;
    int most = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        most = std::max(most, std::abs(a.samples[i] - b.samples[i]));
    return most;
}

// Joins the library fixture with the case parameter, so every TEST_P below runs once for each file
// in the table at the end.
class Corpus : public LibraryTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(Corpus, DecodesExactlyToTheReference)
{
    const CorpusCase &c = GetParam();
    Vantu_Sample *sample = OpenFixture(c.file, c.extension);
    // An assertion rather than an expectation, because the following lines dereference the sample.
    ASSERT_NE(sample, nullptr);
    EXPECT_STREQ(sample->decoder->description, c.decoder);
    EXPECT_EQ(sample->actual.format, c.format);
    EXPECT_EQ(sample->actual.channels, c.channels);
    EXPECT_EQ(sample->actual.rate, c.rate);
    // No desired format was passed to OpenFixture, so desired has to take over the format the
    // decoder delivers.
    EXPECT_EQ(sample->desired.format, c.format);
    const Bytes decoded = DecodeToEnd(sample);
    // One byte comparison covers sample values, byte order and total length together; the message
    // adds the decoded length to tell a short decode from a wrong one.
    EXPECT_TRUE(decoded == PcmToBytes(NativeReference(c))) << decoded.size() << " bytes decoded";
    Vantu_FreeSample(sample);
}

TEST_P(Corpus, RewindDecodesTheSameAgain)
{
    const CorpusCase &c = GetParam();
    Vantu_Sample *sample = OpenFixture(c.file, c.extension, nullptr, 1000);
    ASSERT_NE(sample, nullptr);
    // Decoding to the end also leaves the sample in its end-of-data state, which the next two
    // checks depend on.
    const Bytes first = DecodeToEnd(sample);
    // A decode call past the end must return 0 bytes and set this error text, not start over or
    // repeat old data.
    EXPECT_EQ(Vantu_Decode(sample), 0u);
    EXPECT_STREQ(Vantu_GetError(), "Previous decoding already triggered EOF");
    ASSERT_EQ(Vantu_Rewind(sample), 1);
    // Both flags must be gone after the rewind, since a leftover EOF flag would stop the second
    // pass before it delivers anything.
    EXPECT_EQ(sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR), 0u);
    // The second pass is compared with the first, not with the reference, so this test shows
    // repeatability alone; correctness is settled by DecodesExactlyToTheReference.
    EXPECT_TRUE(DecodeToEnd(sample) == first);
    Vantu_FreeSample(sample);
}

TEST_P(Corpus, SeekLandsOnTheReferenceAtThatTime)
{
    const CorpusCase &c = GetParam();
    Vantu_Sample *sample = OpenFixture(c.file, c.extension);
    ASSERT_NE(sample, nullptr);
    // Every file in the table must be seekable; without the flag the seeks below would have no
    // meaning, so the test stops here.
    ASSERT_TRUE(sample->flags & VANTU_FLAG_CANSEEK);
    const Bytes reference = PcmToBytes(NativeReference(c));
    // The first seek goes forward from a freshly opened sample. The other two start at the end of
    // the data, because each round decodes everything that is left, so they also show that a seek
    // leaves the end state; 0 checks the return to the very start.
    for (uint32_t ms : {123u, 0u, 250u}) {
        SCOPED_TRACE(ms);
        ASSERT_EQ(Vantu_Seek(sample, ms), 1) << Vantu_GetError();
        // The time becomes a byte position in the decoder's format: 123 ms of mono 8-bit sound at
        // 8000 Hz is 984 frames of one byte, so 984 bytes.
        const size_t offset = BytesFor(c.format, c.channels, c.rate, ms);
        // Keeps begin() + offset inside the reference and guarantees that something is left to
        // compare. A file added to the table must therefore last longer than 250 ms.
        ASSERT_LT(offset, reference.size());
        const Bytes rest = DecodeToEnd(sample);
        // The whole remainder is compared, so a seek that lands one frame early or late fails on
        // length as well as on content.
        EXPECT_TRUE(rest == Bytes(reference.begin() + static_cast<long>(offset), reference.end()))
            << rest.size() << " bytes after the seek, expected " << reference.size() - offset;
    }
    Vantu_FreeSample(sample);
}

// Every format, mono and stereo, half, same and double rate.
TEST_P(Corpus, ConversionsMatchTheConvertedReference)
{
    const CorpusCase &c = GetParam();
    // Computed once, as it does not depend on the requested format; each combination below
    // converts it afresh.
    const Pcm native = NativeReference(c);
    // Six formats, two channel counts and three rates make 36 separate openings for each file.
    for (uint16_t format : {QEL_AUDIO_U8, QEL_AUDIO_S8, QEL_AUDIO_U16LSB, QEL_AUDIO_S16LSB, QEL_AUDIO_U16MSB,
                            QEL_AUDIO_S16MSB}) {
        for (uint8_t channels : {1, 2}) {
            for (int steps : {-1, 0, 1}) {
                // Halving is integer division, so 11025 Hz asks for 5512 Hz. The model is given
                // the step, not this rate, and so does not depend on the rounding.
                const uint32_t rate = steps < 0 ? c.rate / 2 : steps > 0 ? c.rate * 2 : c.rate;
                // Names the combination in any failure message. The cast to int matters because a
                // uint8_t would be streamed as a character.
                SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " " << int(channels) << " ch "
                                                << rate << " Hz");
                const Vantu_AudioInfo desired{format, channels, rate};
                Vantu_Sample *sample = OpenFixture(c.file, c.extension, &desired, 8192);
                ASSERT_NE(sample, nullptr);
                EXPECT_EQ(sample->desired.format, format);
                EXPECT_EQ(sample->desired.channels, channels);
                EXPECT_EQ(sample->desired.rate, rate);
                const Pcm expected = ModelConversion(native, format, channels, steps);
                const Bytes decoded = DecodeToEnd(sample);
                // The low byte of the format carries the sample size in bits, so this picks U8 and
                // S8. The 16-bit formats of Ogg files still take the exact comparison below.
                if (c.decoder == kOgg && (format & 0xFF) == 8) {
                    // vorbisfile quantises to 8 bits itself, from its float
                    // output, instead of keeping the high byte of 16 bits.
                    EXPECT_EQ(sample->actual.format, format);
                    // Back to samples first, so the tolerance of 2 applies to values. A wrong
                    // length still fails, because MaxDifference then returns INT32_MAX.
                    EXPECT_LE(MaxDifference(PcmFromBytes(decoded, format, channels), expected), 2);
                } else {
                    EXPECT_TRUE(decoded == PcmToBytes(expected))
                        << decoded.size() << " bytes, expected " << PcmToBytes(expected).size();
                }
                Vantu_FreeSample(sample);
            }
        }
    }
}

// Each decoder has one case with a null extension, and the spellings "AU", "fla" and "aifc" are
// covered too. The format column is what the decoder delivers, not what the file stores: mu-law
// and MS ADPCM come out as S16LSB, and 24-bit FLAC as S16MSB.
INSTANTIATE_TEST_SUITE_P(
    Files, Corpus,
    ::testing::Values(
        CorpusCase{"wav/pcm_u8_mono_8000.wav", "wav", QEL_AUDIO_U8, 1, 8000, "wav/pcm_u8_mono_8000.u8", Reference::u8, kWav},
        CorpusCase{"wav/pcm_s16_mono_22050.wav", "wav", QEL_AUDIO_S16LSB, 1, 22050, "wav/pcm_s16_mono_22050.s16",
                   Reference::s16le, kWav},
        CorpusCase{"wav/pcm_s16_stereo_44100.wav", "wav", QEL_AUDIO_S16LSB, 2, 44100, "wav/pcm_s16_stereo_44100.s16",
                   Reference::s16le, kWav},
        CorpusCase{"wav/list_first_s16_mono_11025.wav", "wav", QEL_AUDIO_S16LSB, 1, 11025,
                   "wav/list_first_s16_mono_11025.s16", Reference::s16le, kWav},
        CorpusCase{"wav/list_between_s16_stereo_16000.wav", "wav", QEL_AUDIO_S16LSB, 2, 16000,
                   "wav/list_between_s16_stereo_16000.s16", Reference::s16le, kWav},
        CorpusCase{"wav/odd_chunk_u8_stereo_11025.wav", "wav", QEL_AUDIO_U8, 2, 11025,
                   "wav/odd_chunk_u8_stereo_11025.u8", Reference::u8, kWav},
        CorpusCase{"wav/odd_data_u8_mono_8000.wav", "wav", QEL_AUDIO_U8, 1, 8000, "wav/odd_data_u8_mono_8000.u8",
                   Reference::u8, kWav},
        CorpusCase{"wav/msadpcm_mono_22050.wav", "wav", QEL_AUDIO_S16LSB, 1, 22050, "wav/msadpcm_mono_22050.s16",
                   Reference::s16le, kWav},
        CorpusCase{"wav/msadpcm_stereo_44100.wav", "wav", QEL_AUDIO_S16LSB, 2, 44100, "wav/msadpcm_stereo_44100.s16",
                   Reference::s16le, kWav},
        CorpusCase{"wav/msadpcm_mono_11025_block256.wav", nullptr, QEL_AUDIO_S16LSB, 1, 11025,
                   "wav/msadpcm_mono_11025_block256.s16", Reference::s16le, kWav},
        CorpusCase{"aiff/aiff_s16_mono_22050.aiff", "aiff", QEL_AUDIO_S16MSB, 1, 22050, "aiff/aiff_s16_mono_22050.s16",
                   Reference::s16le, kAiff},
        CorpusCase{"aiff/aiff_s16_stereo_44100.aiff", "aiff", QEL_AUDIO_S16MSB, 2, 44100,
                   "aiff/aiff_s16_stereo_44100.s16", Reference::s16le, kAiff},
        CorpusCase{"aiff/aiff_s8_mono_11025.aiff", "aiff", QEL_AUDIO_S8, 1, 11025, "aiff/aiff_s8_mono_11025.u8",
                   Reference::u8, kAiff},
        CorpusCase{"aiff/aiff_s8_stereo_8000.aiff", nullptr, QEL_AUDIO_S8, 2, 8000, "aiff/aiff_s8_stereo_8000.u8",
                   Reference::u8, kAiff},
        CorpusCase{"aiff/aifc_none_s16_stereo_22050.aifc", "aifc", QEL_AUDIO_S16MSB, 2, 22050,
                   "aiff/aifc_none_s16_stereo_22050.s16", Reference::s16le, kAiff},
        CorpusCase{"aiff/aifc_none_s8_mono_16000.aifc", "aifc", QEL_AUDIO_S8, 1, 16000,
                   "aiff/aifc_none_s8_mono_16000.u8", Reference::u8, kAiff},
        CorpusCase{"au/au_s8_mono_8000.au", "au", QEL_AUDIO_S8, 1, 8000, "au/au_s8_mono_8000.u8", Reference::u8, kAu},
        CorpusCase{"au/au_s16_stereo_22050.au", "au", QEL_AUDIO_S16MSB, 2, 22050, "au/au_s16_stereo_22050.s16",
                   Reference::s16le, kAu},
        CorpusCase{"au/au_ulaw_mono_8000.au", nullptr, QEL_AUDIO_S16LSB, 1, 8000, "au/au_ulaw_mono_8000.s16",
                   Reference::s16le, kAu},
        CorpusCase{"au/au_ulaw_stereo_11025_annot.au", "AU", QEL_AUDIO_S16LSB, 2, 11025,
                   "au/au_ulaw_stereo_11025_annot.s16", Reference::s16le, kAu},
        CorpusCase{"au/au_s16_mono_16000_annot.au", "au", QEL_AUDIO_S16MSB, 1, 16000,
                   "au/au_s16_mono_16000_annot.s16", Reference::s16le, kAu},
        CorpusCase{"voc/voc_t1_u8_mono_8000.voc", "voc", QEL_AUDIO_U8, 1, 8000, "voc/voc_t1_u8_mono_8000.u8",
                   Reference::u8, kVoc},
        CorpusCase{"voc/voc_t8_u8_stereo_16000.voc", "voc", QEL_AUDIO_U8, 2, 16000, "voc/voc_t8_u8_stereo_16000.u8",
                   Reference::u8, kVoc},
        CorpusCase{"voc/voc_t9_s16_stereo_22050.voc", nullptr, QEL_AUDIO_S16LSB, 2, 22050,
                   "voc/voc_t9_s16_stereo_22050.s16", Reference::s16le, kVoc},
        CorpusCase{"voc/voc_t9_u8_mono_11025.voc", "voc", QEL_AUDIO_U8, 1, 11025, "voc/voc_t9_u8_mono_11025.u8",
                   Reference::u8, kVoc},
        CorpusCase{"flac/flac_s16_mono_44100.flac", "flac", QEL_AUDIO_S16MSB, 1, 44100,
                   "flac/flac_s16_mono_44100.s16", Reference::s16le, kFlac},
        CorpusCase{"flac/flac_s16_stereo_44100.flac", nullptr, QEL_AUDIO_S16MSB, 2, 44100,
                   "flac/flac_s16_stereo_44100.s16", Reference::s16le, kFlac},
        CorpusCase{"flac/flac_8bit_mono_22050.flac", "fla", QEL_AUDIO_S8, 1, 22050, "flac/flac_8bit_mono_22050.u8",
                   Reference::u8, kFlac},
        CorpusCase{"flac/flac_s24_stereo_48000.flac", "flac", QEL_AUDIO_S16MSB, 2, 48000,
                   "flac/flac_s24_stereo_48000.s24", Reference::s24le, kFlac},
        CorpusCase{"flac/flac_s16_stereo_22050_fixed.flac", "flac", QEL_AUDIO_S16MSB, 2, 22050,
                   "flac/flac_s16_stereo_22050_fixed.s16", Reference::s16le, kFlac},
        CorpusCase{"flac/flac_s16_mono_8000_nometa.flac", "flac", QEL_AUDIO_S16MSB, 1, 8000,
                   "flac/flac_s16_mono_8000_nometa.s16", Reference::s16le, kFlac},
        CorpusCase{"ogg/vorbis_mono_22050_q2.ogg", "ogg", QEL_AUDIO_S16LSB, 1, 22050, "ogg/vorbis_mono_22050_q2.s16",
                   Reference::s16le, kOgg},
        CorpusCase{"ogg/vorbis_stereo_44100_q4.ogg", nullptr, QEL_AUDIO_S16LSB, 2, 44100,
                   "ogg/vorbis_stereo_44100_q4.s16", Reference::s16le, kOgg},
        CorpusCase{"ogg/vorbis_stereo_11025_q0.ogg", "ogg", QEL_AUDIO_S16LSB, 2, 11025,
                   "ogg/vorbis_stereo_11025_q0.s16", Reference::s16le, kOgg}),
    [](const auto &info) { return Name(info.param); });

// Raw data carries no format: the caller's desired format is what it is.
class RawCorpus : public LibraryTest {};

// Raw samples have no header to check, so the desired format given here must match how the fixture
// was written; the bytes then have to pass through unchanged.
TEST_F(RawCorpus, DecodesInTheDesiredFormat)
{
    const Vantu_AudioInfo desired{QEL_AUDIO_S16LSB, 2, 22050};
    Vantu_Sample *sample = OpenFixture("raw/raw_s16le_stereo_22050.raw", "raw", &desired);
    ASSERT_NE(sample, nullptr);
    EXPECT_STREQ(sample->decoder->description, "Raw audio");
    EXPECT_EQ(sample->actual.rate, 22050u);
    const Bytes reference = ReadFile("raw/raw_s16le_stereo_22050.s16");
    EXPECT_TRUE(DecodeToEnd(sample) == reference);
    ASSERT_EQ(Vantu_Seek(sample, 100), 1);
    // 100 ms at 22050 Hz is 2205 frames, and a frame is 4 bytes (two channels of 16 bits), so the
    // rest starts at byte 8820.
    EXPECT_TRUE(DecodeToEnd(sample) == Bytes(reference.begin() + 2205 * 4, reference.end()));
    Vantu_FreeSample(sample);
}

} // namespace

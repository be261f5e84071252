// QEL_LoadWAV_RW against files made by other writers and encoders (the
// decoded samples must equal the reference decodes exactly), and against a
// table of malformed files, each of which must fail with its text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qel_audio.h"
#include "qel_error.h"
#include "qel_rwops.h"
#include "tests/support/adpcm_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A missing file is reported by name and gives an empty result, since ASSERT cannot be used in a
// function that returns a value.
Bytes ReadFile(const std::string &name)
{
    std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/wav/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The result of one load, owning copies of everything, so it stays valid after the loader's buffer
// and the stream are gone. The error is filled in for a failed load and the data for a successful
// one.
struct Load {
    bool ok = false;
    QEL_AudioSpec spec{};
    Bytes data;
    std::string error;
    int position = -1;  // of the stream after the load
};

// Runs the loader over bytes in memory and gathers the outcome. The stream is passed with freesrc
// 0, so it is still open afterwards for its position to be read, and it is closed here.
Load LoadBytes(const Bytes &file)
{
    Load out;
    // The data pointer of an empty vector may be null, so an empty file uses the address of this
    // byte with a length of 0. The loader then gets a real stream that ends at once, not a null
    // one.
    static const uint8_t nothing = 0;
    QEL_RWops *rw = QEL_RWFromConstMem(file.empty() ? &nothing : file.data(), static_cast<int>(file.size()));
    uint8_t *buf = nullptr;
    uint32_t len = 0;
    // Clearing first makes sure that a text found afterwards comes from this load.
    QEL_ClearError();
    // On success the loader returns the very spec pointer it was given.
    out.ok = QEL_LoadWAV_RW(rw, 0, &out.spec, &buf, &len) == &out.spec;
    if (out.ok) {
        out.data.assign(buf, buf + len);
        QEL_FreeWAV(buf);
    } else {
        out.error = QEL_GetError();
    }
    // The position is read after failures too, though the tests compare it for successful loads.
    out.position = rw->seek(rw, 0, QEL_RW_SEEK_CUR);
    rw->close(rw);
    return out;
}

// The format is that of the decoded samples, not of the file, so ADPCM files are listed as
// QEL_AUDIO_S16LSB.
struct CorpusCase {
    const char *file;
    const char *reference;
    uint16_t format;
    uint8_t channels;
    int freq;
};

TEST(WavLoader, CorpusFilesMatchTheirReferenceDecodes)
{
    const CorpusCase cases[] = {
        {"pcm_u8_mono_8000.wav", "pcm_u8_mono_8000.u8", QEL_AUDIO_U8, 1, 8000},
        {"pcm_s16_mono_22050.wav", "pcm_s16_mono_22050.s16", QEL_AUDIO_S16LSB, 1, 22050},
        {"pcm_s16_stereo_44100.wav", "pcm_s16_stereo_44100.s16", QEL_AUDIO_S16LSB, 2, 44100},
        {"list_first_s16_mono_11025.wav", "list_first_s16_mono_11025.s16", QEL_AUDIO_S16LSB, 1, 11025},
        {"list_between_s16_stereo_16000.wav", "list_between_s16_stereo_16000.s16", QEL_AUDIO_S16LSB, 2, 16000},
        {"odd_chunk_u8_stereo_11025.wav", "odd_chunk_u8_stereo_11025.u8", QEL_AUDIO_U8, 2, 11025},
        {"odd_data_u8_mono_8000.wav", "odd_data_u8_mono_8000.u8", QEL_AUDIO_U8, 1, 8000},
        {"msadpcm_mono_22050.wav", "msadpcm_mono_22050.s16", QEL_AUDIO_S16LSB, 1, 22050},
        {"msadpcm_stereo_44100.wav", "msadpcm_stereo_44100.s16", QEL_AUDIO_S16LSB, 2, 44100},
        {"msadpcm_mono_11025_block256.wav", "msadpcm_mono_11025_block256.s16", QEL_AUDIO_S16LSB, 1, 11025},
        {"imaadpcm_mono_22050.wav", "imaadpcm_mono_22050.ima.s16", QEL_AUDIO_S16LSB, 1, 22050},
        {"imaadpcm_stereo_44100.wav", "imaadpcm_stereo_44100.ima.s16", QEL_AUDIO_S16LSB, 2, 44100},
        {"imaadpcm_stereo_11025_block512.wav", "imaadpcm_stereo_11025_block512.ima.s16", QEL_AUDIO_S16LSB, 2,
         11025},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = ReadFile(c.file);
        const Load got = LoadBytes(file);
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.spec.format, c.format);
        EXPECT_EQ(got.spec.channels, c.channels);
        EXPECT_EQ(got.spec.freq, c.freq);
        // The WAV header has no buffer length, so the loader fills in 4096 samples and leaves the
        // size at 0 and the callback null. The application has to set a callback before it opens a
        // device with this spec.
        EXPECT_EQ(got.spec.samples, 4096);
        EXPECT_EQ(got.spec.silence, 0);
        EXPECT_EQ(got.spec.size, 0u);
        EXPECT_EQ(got.spec.callback, nullptr);
        EXPECT_TRUE(got.data == ReadFile(c.reference)) << "decoded samples differ from the reference";
        // The stream is left at the end of the RIFF body.
        uint32_t riff_length;
        // The length field is at offset 4 and counts from the byte after itself, so the body ends
        // at 8 + riff_length. memcpy avoids a read through a possibly misaligned pointer.
        std::memcpy(&riff_length, file.data() + 4, 4);
        EXPECT_EQ(got.position, static_cast<int>(8 + riff_length));
    }
}

TEST(WavLoader, ExtensibleFormatIsRefusedByItsTag)
{
    const Load got = LoadBytes(ReadFile("extensible_s16_stereo_32000.wav"));
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, "Unknown WAVE data format: 0xfffe");
}

// A small RIFF writer for hand-made files.
struct Riff {
    Bytes body;  // everything after "WAVE"

    // Appends one chunk and returns the object, so calls can be chained on a temporary. The tag
    // must have four characters, which is why "fmt " carries a space. A claimed length of 0 or
    // more replaces the true one in the header without changing the bytes written; it is 64 bits
    // wide so that 0xFFFFFFFF can be told from the -1 that means no claim.
    Riff &Chunk(const char *tag, const Bytes &data, bool pad = true, int64_t claimed = -1)
    {
        body.insert(body.end(), tag, tag + 4);
        Put32(claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        // The pad byte follows the real size and is not counted in the length field: 5 bytes of
        // data give a length of 5 and 6 bytes in the file.
        if (pad && (data.size() & 1))
            body.push_back(0);
        return *this;
    }

    // Writes the lowest byte first whatever the host's byte order, so 0x12345678 becomes 78 56 34
    // 12.
    void Put32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    Bytes File(bool with_riff_tag = true) const
    {
        Bytes out;
        if (with_riff_tag)
            out = {'R', 'I', 'F', 'F'};
        // The RIFF length counts the "WAVE" tag, hence the 4, but not the RIFF tag or the length
        // field.
        const uint32_t len = static_cast<uint32_t>(body.size() + 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(len >> (8 * i)));
        out.insert(out.end(), {'W', 'A', 'V', 'E'});
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

// Going through uint16_t before the shift keeps the two's complement bits of negative values: -256
// is 0xFF00 and is written as 00 FF. The coefficients and header samples need this.
void Put16(Bytes &b, int v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}

void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds the 16 bytes common to all the formats used here: 2 + 2 + 4 + 4 + 2 + 2. Nothing is
// checked, so the tests can ask for impossible channel counts and alignments. ADPCM formats append
// their extension to the result.
Bytes Fmt(int tag, int channels, uint32_t rate, int align, int bits)
{
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * static_cast<uint32_t>(align));
    Put16(b, align);
    Put16(b, bits);
    return b;
}

// The seven standard MS ADPCM predictor pairs; a block's predictor byte is an index into them, so
// 6 is the highest valid one.
const int16_t kUsualCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

// The extension is 2 + 2 + 7 * 4 = 32 bytes, which with its own size field brings the chunk to 50.
// ncoef changes the count field alone, and seven pairs are written in any case, so a count of 6
// tests the check on the count and not a chunk that is too short.
Bytes MsAdpcmFmt(int channels, int align, int samples_per_block, int ncoef = 7,
                 const int16_t (&coef)[7][2] = kUsualCoefficients)
{
    Bytes b = Fmt(2, channels, 11025, align, 4);
    Put16(b, 32);
    Put16(b, samples_per_block);
    Put16(b, ncoef);
    for (const auto &pair : coef) {
        Put16(b, pair[0]);
        Put16(b, pair[1]);
    }
    return b;
}

// The extension is the 2 bytes of samples per block, so the chunk is 16 + 2 + 2 = 20 bytes long.
Bytes ImaFmt(int channels, int align, int samples_per_block)
{
    Bytes b = Fmt(0x11, channels, 11025, align, 4);
    Put16(b, 2);
    Put16(b, samples_per_block);
    return b;
}

// Takes its argument by value, so the caller's bytes stay whole. The malformed table uses it to
// end a 50-byte MS ADPCM chunk after 40 bytes, in the middle of the pairs.
Bytes Cut(Bytes b, size_t n)
{
    b.resize(n);
    return b;
}

// One MS ADPCM mono block: predictor, delta, sample1, sample2, then codes.
Bytes MsAdpcmMonoBlock(int predictor, int align)
{
    Bytes b;
    b.push_back(static_cast<uint8_t>(predictor));
    Put16(b, 16);
    Put16(b, 1000);  // sample1
    Put16(b, -1000); // sample2
    // The header takes 1 + 2 + 2 + 2 = 7 bytes, and the rest of the block is codes, two to a byte.
    // A block of 256 has 249 code bytes, so it holds 498 codes and the 2 header samples, 500 in
    // all.
    b.resize(static_cast<size_t>(align), 0x12);
    return b;
}

TEST(WavLoader, MalformedFilesFailWithTheirText)
{
    // A valid stereo 16-bit format, for rows in which the fault lies in another chunk.
    const Bytes pcm_fmt = Fmt(1, 2, 22050, 4, 16);
    const Bytes four_samples(16, 0x11);
    // Several rows sit just past a limit. A stereo IMA block of 512 bytes has 504 after its
    // header, which is 504 samples per channel plus the header's one, so 506 is one too many. A
    // mono MS block of 256 holds 500, so 501 fails, and 1 fails because the header alone holds
    // two. Lengths near 4 GiB would wrap in 32 bits if rounded up: 0xFFFFFFFF + 1 is 0.
    struct Case {
        const char *name;
        Bytes file;
        const char *error;
    } cases[] = {
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "Unrecognized file type (not WAVE)"},
        {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "Unrecognized file type (not WAVE)"},
        {"four bytes", Bytes{'R', 'I', 'F', 'F'}, "Unrecognized file type (not WAVE)"},
        {"empty", Bytes{}, "Unrecognized file type (not WAVE)"},
        {"junk before fmt", Riff().Chunk("JUNK", Bytes(4)).Chunk("fmt ", pcm_fmt).Chunk("data", four_samples).File(),
         "Complex WAVE files not supported"},
        {"data before fmt", Riff().Chunk("data", four_samples).File(), "Complex WAVE files not supported"},
        {"short fmt", Riff().Chunk("fmt ", Bytes(10)).Chunk("data", four_samples).File(),
         "WAVE fmt chunk too short: 10 bytes"},
        {"empty fmt", Riff().Chunk("fmt ", Bytes()).Chunk("data", four_samples).File(),
         "WAVE fmt chunk too short: 0 bytes"},
        {"MPEG layer 3", Riff().Chunk("fmt ", Fmt(0x55, 2, 44100, 1, 0)).Chunk("data", four_samples).File(),
         "MPEG Layer 3 data not supported"},
        {"tag 3", Riff().Chunk("fmt ", Fmt(3, 2, 44100, 8, 32)).Chunk("data", four_samples).File(),
         "Unknown WAVE data format: 0x0003"},
        {"12-bit PCM", Riff().Chunk("fmt ", Fmt(1, 1, 8000, 2, 12)).Chunk("data", four_samples).File(),
         "Unknown 12-bit PCM data format"},
        {"4-bit PCM", Riff().Chunk("fmt ", Fmt(1, 1, 8000, 1, 4)).Chunk("data", four_samples).File(),
         "Unknown 4-bit PCM data format"},
        {"no channels", Riff().Chunk("fmt ", Fmt(1, 0, 8000, 1, 8)).Chunk("data", four_samples).File(),
         "Invalid number of channels in WAVE file: 0"},
        {"256 channels", Riff().Chunk("fmt ", Fmt(1, 256, 8000, 256, 8)).Chunk("data", four_samples).File(),
         "Invalid number of channels in WAVE file: 256"},
        {"no data chunk", Riff().Chunk("fmt ", pcm_fmt).File(), "Error reading from datastream"},
        {"data longer than the file", Riff().Chunk("fmt ", pcm_fmt).Chunk("data", four_samples, true, 1000).File(),
         "Error reading from datastream"},
        {"data of 4 GiB", Riff().Chunk("fmt ", pcm_fmt).Chunk("data", four_samples, true, 0xFFFFFFFF).File(),
         "Error reading from datastream"},
        {"fmt of 4 GiB", Riff().Chunk("fmt ", pcm_fmt, true, 0xFFFFFFF0).File(), "Error reading from datastream"},
        {"skipped chunk longer than the file",
         Riff().Chunk("fmt ", pcm_fmt).Chunk("cue ", Bytes(4), true, 0x7FFFFFFF).File(),
         "Error reading from datastream"},
        {"IMA with 3 channels", Riff().Chunk("fmt ", ImaFmt(3, 1024, 681)).Chunk("data", Bytes(1024)).File(),
         "IMA ADPCM decoder can only handle 2 channels"},
        {"IMA with no channels", Riff().Chunk("fmt ", ImaFmt(0, 1024, 681)).Chunk("data", Bytes(1024)).File(),
         "Invalid number of channels in WAVE file: 0"},
        {"IMA short fmt", Riff().Chunk("fmt ", Fmt(0x11, 1, 11025, 256, 4)).Chunk("data", Bytes(256)).File(),
         "WAVE fmt chunk too short: 16 bytes"},
        {"IMA block align 0", Riff().Chunk("fmt ", ImaFmt(1, 0, 505)).Chunk("data", Bytes(256)).File(),
         "Invalid IMA ADPCM block: 505 samples in 0 bytes"},
        {"IMA samples beyond the block", Riff().Chunk("fmt ", ImaFmt(2, 512, 506)).Chunk("data", Bytes(512)).File(),
         "Invalid IMA ADPCM block: 506 samples in 512 bytes"},
        {"IMA no samples per block", Riff().Chunk("fmt ", ImaFmt(1, 256, 0)).Chunk("data", Bytes(256)).File(),
         "Invalid IMA ADPCM block: 0 samples in 256 bytes"},
        {"MS with 3 channels", Riff().Chunk("fmt ", MsAdpcmFmt(3, 1024, 500)).Chunk("data", Bytes(1024)).File(),
         "MS ADPCM decoder can only handle 2 channels"},
        {"MS with no channels", Riff().Chunk("fmt ", MsAdpcmFmt(0, 1024, 500)).Chunk("data", Bytes(1024)).File(),
         "MS ADPCM decoder can only handle 2 channels"},
        {"MS with 6 coefficient pairs",
         Riff().Chunk("fmt ", MsAdpcmFmt(1, 256, 500, 6)).Chunk("data", Bytes(256)).File(),
         "Unknown set of MS_ADPCM coefficients"},
        {"MS fmt without its pairs",
         Riff().Chunk("fmt ", Cut(MsAdpcmFmt(1, 256, 500), 40))
             .Chunk("data", Bytes(256))
             .File(),
         "WAVE fmt chunk too short: 40 bytes"},
        {"MS fmt without samples per block",
         Riff().Chunk("fmt ", Fmt(2, 1, 11025, 256, 4)).Chunk("data", Bytes(256)).File(),
         "WAVE fmt chunk too short: 16 bytes"},
        {"MS block align 0", Riff().Chunk("fmt ", MsAdpcmFmt(1, 0, 500)).Chunk("data", Bytes(256)).File(),
         "Invalid MS ADPCM block: 500 samples in 0 bytes"},
        {"MS samples beyond the block", Riff().Chunk("fmt ", MsAdpcmFmt(1, 256, 501)).Chunk("data", Bytes(256)).File(),
         "Invalid MS ADPCM block: 501 samples in 256 bytes"},
        {"MS one sample per block", Riff().Chunk("fmt ", MsAdpcmFmt(1, 256, 1)).Chunk("data", Bytes(256)).File(),
         "Invalid MS ADPCM block: 1 samples in 256 bytes"},
        {"MS predictor 7",
         Riff().Chunk("fmt ", MsAdpcmFmt(1, 256, 500)).Chunk("data", MsAdpcmMonoBlock(7, 256)).File(),
         "Invalid MS ADPCM predictor index: 7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The texts are compared whole, so the table also fixes the order of the loader's checks:
        // MS ADPCM with no channels gets the decoder's own message, while IMA with none gets the
        // general one.
        const Load got = LoadBytes(c.file);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(WavLoader, StreamWithoutItsRiffTagLoads)
{
    const Bytes file = ReadFile("list_first_s16_mono_11025.wav");
    // Dropping the first four bytes gives a stream that starts with the RIFF length, as when the
    // caller has already read the tag. All positions move down by 4, so the load ends at the file
    // size minus 4.
    const Load got = LoadBytes(Bytes(file.begin() + 4, file.end()));
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.spec.freq, 11025);
    EXPECT_TRUE(got.data == ReadFile("list_first_s16_mono_11025.s16"));
    EXPECT_EQ(got.position, static_cast<int>(file.size() - 4));
}

TEST(WavLoader, LengthIsCutToWholeFrames)
{
    // A frame is 2 channels * 2 bytes = 4, so 1003 bytes hold 250 whole frames and the last 3
    // bytes are dropped.
    const Load odd = LoadBytes(Riff().Chunk("fmt ", Fmt(1, 2, 22050, 4, 16)).Chunk("data", Bytes(1003, 7)).File());
    ASSERT_TRUE(odd.ok) << odd.error;
    EXPECT_EQ(odd.data.size(), 1000u);

    // Six channels make a frame of 12 bytes; 24 bytes are two whole frames and nothing is cut.
    const Load six = LoadBytes(Riff().Chunk("fmt ", Fmt(1, 6, 22050, 12, 16)).Chunk("data", Bytes(24, 7)).File());
    ASSERT_TRUE(six.ok) << six.error;
    EXPECT_EQ(six.spec.channels, 6);
    EXPECT_EQ(six.data.size(), 24u);
}

TEST(WavLoader, EmptyChunksAreValid)
{
    // The empty chunks stand before the format, between format and data, and as the data itself. A
    // zero length must neither end the search for the next chunk nor count as a read error. A LIST
    // chunk may come before the format, unlike the JUNK chunk in the malformed table.
    const Load got = LoadBytes(
        Riff().Chunk("LIST", Bytes()).Chunk("fmt ", Fmt(1, 1, 8000, 1, 8)).Chunk("fact", Bytes()).Chunk("data", Bytes()).File());
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_TRUE(got.data.empty());
}

TEST(WavLoader, OddChunkWithoutItsPadByteIsRecognised)
{
    const Bytes samples = {1, 2, 3, 4};
    const Load padded = LoadBytes(
        Riff().Chunk("fmt ", Fmt(1, 1, 8000, 1, 8)).Chunk("odd ", Bytes(5, 9)).Chunk("data", samples).File());
    ASSERT_TRUE(padded.ok) << padded.error;
    EXPECT_EQ(padded.data, samples);

    // Here the "data" tag starts right after the fifth byte. A loader that skipped a pad byte
    // without looking would read the tag from its second letter and lose the chunk.
    const Load unpadded = LoadBytes(
        Riff().Chunk("fmt ", Fmt(1, 1, 8000, 1, 8)).Chunk("odd ", Bytes(5, 9), false).Chunk("data", samples).File());
    ASSERT_TRUE(unpadded.ok) << unpadded.error;
    EXPECT_EQ(unpadded.data, samples);

    // A pad byte followed by a chunk of an unknown name is still a pad byte.
    const Load unknown_next = LoadBytes(Riff()
                                            .Chunk("fmt ", Fmt(1, 1, 8000, 1, 8))
                                            .Chunk("odd ", Bytes(5, 9))
                                            .Chunk("zzzz", Bytes(2))
                                            .Chunk("data", samples)
                                            .File());
    ASSERT_TRUE(unknown_next.ok) << unknown_next.error;
    EXPECT_EQ(unknown_next.data, samples);
}

TEST(WavLoader, MsAdpcmBlockStartsWithItsHeaderSamples)
{
    // Predictor 0 is valid, and 256 bytes hold the 500 samples that the format announces.
    Bytes data = MsAdpcmMonoBlock(0, 256);
    const Load got = LoadBytes(Riff().Chunk("fmt ", MsAdpcmFmt(1, 256, 500)).Chunk("data", data).File());
    ASSERT_TRUE(got.ok) << got.error;
    ASSERT_EQ(got.data.size(), 1000u);
    // The header stores the newer sample first, but output runs in time order: sample2 with -1000
    // comes out before sample1 with 1000. The bytes are joined as unsigned values, so the expected
    // -1000 is cast to uint16_t.
    EXPECT_EQ(got.data[0] | (got.data[1] << 8), static_cast<uint16_t>(-1000));
    EXPECT_EQ(got.data[2] | (got.data[3] << 8), 1000);
}

TEST(WavLoader, MsAdpcmMonoWithAnOddCodeCountStopsAtTheBlocksSamples)
{
    // 501 samples: 499 codes, the last byte's low nibble is not a sample.
    const Load got = LoadBytes(Riff().Chunk("fmt ", MsAdpcmFmt(1, 257, 501)).Chunk("data", MsAdpcmMonoBlock(1, 257)).File());
    ASSERT_TRUE(got.ok) << got.error;
    // The 257 - 7 = 250 code bytes hold 500 codes, one more than needed. 2 header samples and 499
    // codes are 501 samples, or 1002 bytes; decoding the spare code would give 1004.
    EXPECT_EQ(got.data.size(), 1002u);
}

// Turns the reference decoder's samples into little-endian bytes, the layout of QEL_AUDIO_S16LSB,
// so they can be compared with the loader's buffer on any host.
Bytes Pcm(const std::vector<int16_t> &samples)
{
    Bytes out;
    for (int16_t v : samples)
        Put16(out, v);
    return out;
}

// Noise for codes and headers at the ends of their ranges: the samples must
// be the codecs' arithmetic to the bit, clamping and the 16-bit step included,
// for both channel counts and for block sizes that leave partial groups and
// odd code counts.
TEST(WavLoader, AdpcmNoiseFollowsTheCodecArithmetic)
{
    // The third row leaves one code unused and the others fill their blocks. A stereo header takes
    // 14 bytes, so 1024 leaves 1010 code bytes, one code per channel in each, and with the 2
    // header samples that makes 1012.
    const struct {
        int channels, align, samples_per_block;
    } ms_cases[] = {{2, 1024, 1012}, {1, 512, 1012}, {1, 257, 501}, {2, 64, 52}};
    for (const auto &c : ms_cases) {
        SCOPED_TRACE(testing::Message() << "MS " << c.channels << " channels, blocks of " << c.align);
        const Bytes data = qeltest::NoisyMsAdpcmBlocks(c.channels, c.align, 5, 77u + unsigned(c.align));
        // The same coefficient pairs go into the format chunk and to the reference decoder below,
        // so both sides decode with what the file says.
        const Load got = LoadBytes(Riff()
                                       .Chunk("fmt ", MsAdpcmFmt(c.channels, c.align, c.samples_per_block, 7,
                                                                 qeltest::kWideMsCoefficients))
                                       .Chunk("data", data)
                                       .File());
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_TRUE(got.data == Pcm(qeltest::ReferenceMsAdpcm(data, c.channels, c.align, c.samples_per_block,
                                                              qeltest::kWideMsCoefficients)));
    }
    // The first two rows fill their blocks: 1024 - 8 = 1016 bytes for two channels are 1016
    // samples each, plus the header's one. The last two stop inside a group: 72 bytes could hold
    // 65 samples per channel but 61 are announced, and 12 bytes could hold 17 but 13 are
    // announced.
    const struct {
        int channels, align, samples_per_block;
    } ima_cases[] = {{2, 1024, 1017}, {1, 512, 1017}, {2, 72, 61}, {1, 12, 13}};
    for (const auto &c : ima_cases) {
        SCOPED_TRACE(testing::Message() << "IMA " << c.channels << " channels, blocks of " << c.align);
        const Bytes data = qeltest::NoisyImaAdpcmBlocks(c.channels, c.align, 5, 99u + unsigned(c.align));
        const Load got = LoadBytes(Riff().Chunk("fmt ", ImaFmt(c.channels, c.align, c.samples_per_block)).Chunk("data", data).File());
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_TRUE(got.data == Pcm(qeltest::ReferenceImaAdpcm(data, c.channels, c.align, c.samples_per_block)));
    }
}

TEST(WavLoader, ImaStepIndexAbove88IsTakenAs88)
{
    Bytes block;
    Put16(block, 0);
    // The third header byte is the step index. The IMA step table has 89 entries, so 88 is the
    // last valid index and 200 would read far past the end if it were not limited.
    block.push_back(200);
    block.push_back(0);
    block.resize(36, 0x77);  // 8 groups of 4 bytes after the header
    const Load wild = LoadBytes(Riff().Chunk("fmt ", ImaFmt(1, 36, 65)).Chunk("data", block).File());
    // The second file differs in this byte alone, so equal output shows that 200 was treated as
    // 88.
    block[2] = 88;
    const Load clamped = LoadBytes(Riff().Chunk("fmt ", ImaFmt(1, 36, 65)).Chunk("data", block).File());
    ASSERT_TRUE(wild.ok) << wild.error;
    ASSERT_TRUE(clamped.ok);
    EXPECT_EQ(wild.data, clamped.data);
    // 32 code bytes give 64 samples, and the header's one makes 65, or 130 bytes.
    EXPECT_EQ(wild.data.size(), 130u);
}

TEST(WavLoader, ImaPartialLastGroupDecodesOnlyTheBlocksSamples)
{
    // 13 samples per block: the header sample and 12 codes, the second
    // group only half used.
    Bytes block;
    Put16(block, 0);
    block.push_back(0);
    block.push_back(0);
    // After the 4-byte header come 8 code bytes, two groups of 8 codes. Using 12 of the 16 codes
    // gives 13 samples, or 26 bytes.
    block.resize(12, 0x11);
    const Load got = LoadBytes(Riff().Chunk("fmt ", ImaFmt(1, 12, 13)).Chunk("data", block).File());
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.data.size(), 26u);
}

// Closes and counts: the stream handed over with freesrc must be closed also
// when the load fails.
int closes = 0;
// Takes the place of the stream's own close function, so it also has to free the structure;
// otherwise each load would leak it.
int CountingClose(QEL_RWops *rw)
{
    ++closes;
    QEL_FreeRW(rw);
    return 0;
}

TEST(WavLoader, FreeSourceClosesTheStreamEvenAfterAFailure)
{
    const Bytes good = ReadFile("pcm_u8_mono_8000.wav");
    const Bytes bad = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    // Going through pointers lets the check below tell the two files apart by address.
    for (const Bytes *file : {&good, &bad}) {
        closes = 0;
        QEL_RWops *mem = QEL_RWFromConstMem(file->data(), static_cast<int>(file->size()));
        QEL_RWops *rw = QEL_AllocRW();
        *rw = *mem;
        // The copy keeps the memory stream's other functions and its state, with the close
        // function alone replaced. The original structure can then be freed, because the bytes
        // belong to the vector and not to the stream.
        rw->close = CountingClose;
        QEL_FreeRW(mem);
        QEL_AudioSpec spec;
        uint8_t *buf = nullptr;
        uint32_t len = 0;
        // With freesrc 1 the loader owns the stream from here on, and rw must not be used after
        // the call, whatever the result.
        const bool ok = QEL_LoadWAV_RW(rw, 1, &spec, &buf, &len) != nullptr;
        EXPECT_EQ(ok, file == &good);
        // A count of 0 would mean a leaked stream, and 2 would mean that it was freed twice.
        EXPECT_EQ(closes, 1);
        if (ok)
            QEL_FreeWAV(buf);
    }
}

TEST(WavLoader, NullStreamFailsWithoutAText)
{
    QEL_AudioSpec spec;
    uint8_t *buf = nullptr;
    uint32_t len = 0;
    QEL_ClearError();
    // freesrc is 1 here, so the loader must also not try to close the missing stream.
    EXPECT_EQ(QEL_LoadWAV_RW(nullptr, 1, &spec, &buf, &len), nullptr);
    EXPECT_STREQ(QEL_GetError(), "");
    // Freeing a null buffer has to be harmless, so callers can do it after a failed load.
    QEL_FreeWAV(nullptr);
}

// Every cut and many single-byte changes of the corpus files must load or
// fail cleanly; the sanitizer build checks that nothing reads out of bounds.
TEST(WavLoader, TruncatedAndCorruptedCorpusFilesNeverCrash)
{
    for (const char *name : {"msadpcm_stereo_44100.wav", "imaadpcm_stereo_11025_block512.wav",
                             "msadpcm_mono_11025_block256.wav", "odd_chunk_u8_stereo_11025.wav"}) {
        SCOPED_TRACE(name);
        const Bytes file = ReadFile(name);
        // Every length below 128 is tried, as the headers lie there; after that a step of 97 keeps
        // the run short while the cuts still fall at varying places inside the blocks.
        for (size_t cut = 0; cut < file.size(); cut += (cut < 128 ? 1 : 97)) {
            const Load got = LoadBytes(Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
            if (got.ok) {
                // ADPCM turns 4-bit codes into 16-bit samples, so decoded data is at most about
                // four times as long as its source. A larger result would mean that a length from
                // a damaged header was believed.
                EXPECT_LE(got.data.size(), 4 * file.size());
            }
        }
        for (size_t at = 0; at < 128 && at < file.size(); ++at) {
            // Zero, all bits set, the largest positive signed byte and a flip of the lowest bit
            // push lengths, counts and tags to their extremes or just off their true value. A
            // changed file may still be valid, so neither success nor failure is demanded.
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(file[at] ^ 0x01)}) {
                // A fresh copy for each value keeps the damage to one byte at a time.
                Bytes bent = file;
                bent[at] = value;
                (void)LoadBytes(bent);
            }
        }
    }
}

} // namespace

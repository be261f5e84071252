// Malformed input for every decoder: crafted headers that each decoder must
// refuse with its own text (or that must end the data with one), and a sweep
// of truncated and corrupted corpus files through Vantu_NewSample that must
// never crash, hang or read out of bounds.
#include <gtest/gtest.h>

#include <random>

#include "sound/support/byte_writer.h"
#include "sound/support/crafted_files.h"
#include "sound/support/decoder_harness.h"

namespace {

using namespace vantu_test;

// ---- WAV ------------------------------------------------------------------

struct RefusalCase {
    // Becomes the last part of the test name, so it must be made of letters, digits or underscores
    // and be unique within its instantiation.
    const char *name;
    const Vantu_Decoder *decoder;
    // The complete input. Cases built with a ByteWriter hand it over directly and it converts to
    // Bytes.
    Bytes bytes;
    const char *extension;
    const char *text;                  // the decoder's refusal, or its read's text
    // False for input whose headers are acceptable and whose fault shows only once samples are
    // read; text is then the error expected after reading.
    bool refused_at_open = true;
    // Left zeroed except in the raw cases, where the format must come from the caller.
    Vantu_AudioInfo desired = {};
};

// Prints the short case name in failures instead of a dump of the struct's bytes.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class Refusal : public LibraryTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, GivesItsOwnText)
{
    const RefusalCase &c = GetParam();
    // The harness is built around this one decoder, so the text checked is the refusal of that
    // decoder and not the result of trying several.
    DecoderHarness harness(*c.decoder, c.bytes, c.desired);
    const bool opened = harness.Open(c.extension);
    // Two paths: a refusal must come with its text straight from opening, and there is then
    // nothing to read; any other case has to open first and fail in ReadAll.
    if (c.refused_at_open) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(harness.error(), c.text);
        return;
    }
    ASSERT_TRUE(opened) << harness.error();
    harness.ReadAll();
    // Either flag will do, since a decoder may report damaged data as an error or as the end of
    // the data. The text below tells which fault was met.
    EXPECT_TRUE(harness.sample().flags & (VANTU_FLAG_ERROR | VANTU_FLAG_EOF));
    EXPECT_EQ(harness.error(), c.text);
}

// Takes the characters before the first zero byte, without the terminator. Headers that need zero
// bytes inside them are built with ByteWriter instead.
Bytes Tiny(const char *s) { return Bytes(s, s + std::strlen(s)); }

std::vector<RefusalCase> WavCases()
{
    ByteWriter no_format;
    // A data chunk directly after WAVE, with no format chunk before it. The RIFF size is 0, but
    // the text expected is about the missing format chunk, so that size must not be the reason for
    // the refusal.
    no_format.tag("RIFF").le32(0).tag("WAVE");
    Data(no_format, {1, 2, 3});
    ByteWriter looping;   // sizes that would walk backwards or stand still
    // Read as signed, 0xFFFFFFF0 is -16. The junk body starts at byte 20, so a signed step would
    // land on byte 4, before the chunk itself, and the walk could repeat forever. The size 0 of
    // LIST tests a chunk with no body.
    looping.tag("RIFF").le32(20).tag("WAVE").tag("junk").le32(0xFFFFFFF0u).tag("LIST").le32(0);
    ByteWriter huge_chunk;
    // 0x80000000 is one more than the largest signed 32-bit value, while only 16 bytes follow.
    huge_chunk.tag("RIFF").le32(0).tag("WAVE").tag("junk").le32(0x80000000u).fill(16, 0);
    ByteWriter short_fmt;
    // All 10 announced bytes are present, but the basic format fields need 16, so the declared
    // size itself is too small.
    short_fmt.tag("RIFF").le32(0).tag("WAVE").tag("fmt ").le32(10).fill(10, 0);
    ByteWriter cut_fmt;
    // The opposite fault: the chunk announces 16 bytes and the stream ends after 4.
    cut_fmt.tag("RIFF").le32(0).tag("WAVE").tag("fmt ").le32(16).le16(1).le16(1);
    ByteWriter data_id_only = WavHeader(1, 1, 8000, 1, 8);
    // The data identifier is the last thing in the stream; the four bytes of its size are absent.
    data_id_only.tag("data");
    // The table has 7 coefficient pairs, numbered 0 to 6, so predictor 7 is the first one outside
    // it. The header is valid and the index sits in the block, so the fault appears only on
    // reading.
    ByteWriter bad_predictor = AdpcmHeader(1, 256, 500, 7);
    Data(bad_predictor, AdpcmBlock(7));
    // This case and the extensible one below carry a data chunk, so the format tag, 0x11 or
    // 0xFFFE, is what has to cause the refusal and not missing sound.
    ByteWriter ima = WavHeader(0x11, 1, 8000, 256, 4);
    Data(ima, Bytes(256, 0));
    ByteWriter extensible = WavHeader(0xFFFE, 2, 8000, 4, 16);
    Data(extensible, Bytes(16, 0));
    // Seven pairs of 16-bit coefficients take 28 bytes; the case cuts the last 6, which leaves the
    // table ending in the middle of a pair.
    const Bytes full_adpcm = AdpcmHeader(1, 256, 500, 7).bytes();
    const Vantu_Decoder *wav = &Vantu_WAVDecoder;
    // The ADPCM limits follow from the block layout. A mono block of 256 bytes has a 7-byte header
    // holding two samples, and 249 bytes of two samples each, so 500 is the most it can hold and
    // 501 is refused. In stereo the header takes 14 bytes, so a block of 13 cannot hold it.
    return {
        {"WavNotRiff", wav, Tiny("RIFXxxxxWAVE"), "wav", "WAV: Not a RIFF file."},
        {"WavNotWave", wav, Tiny("RIFFxxxxWAVX"), "wav", "WAV: Not a WAVE file."},
        {"WavCutAfterRiff", wav, Tiny("RIFFxx"), "wav", "WAV: Not a WAVE file."},
        {"WavNoFormatChunk", wav, no_format, "wav", "WAV: No format chunk."},
        {"WavChunkSizesThatGoBackwards", wav, looping, "wav", "WAV: No format chunk."},
        {"WavChunkBeyondTheStream", wav, huge_chunk, "wav", "WAV: No format chunk."},
        {"WavFormatChunkTooShort", wav, short_fmt, "wav", "WAV: Can't read format chunk."},
        {"WavFormatChunkCut", wav, cut_fmt, "wav", "WAV: Can't read format chunk."},
        {"WavTwelveBits", wav, WavHeader(1, 1, 8000, 2, 12), "wav", "WAV: Unsupported sample size."},
        {"WavFourBitPcm", wav, WavHeader(1, 1, 8000, 1, 4), "wav", "WAV: Unsupported sample size."},
        {"WavNoChannels", wav, WavHeader(1, 0, 8000, 1, 8), "wav", "WAV: Unsupported number of channels."},
        {"WavTooManyChannels", wav, WavHeader(1, 256, 8000, 256, 8), "wav", "WAV: Unsupported number of channels."},
        {"WavImaAdpcm", wav, ima, "wav", "WAV: Unsupported format"},
        {"WavExtensible", wav, extensible, "wav", "WAV: Unsupported format"},
        {"WavNoDataChunk", wav, WavHeader(1, 1, 8000, 1, 8), "wav", "WAV: No data chunk."},
        {"WavDataSizeMissing", wav, data_id_only, "wav", "WAV: Can't read data chunk."},
        {"AdpcmNoCoefficients", wav, AdpcmHeader(1, 256, 500, 0), "wav", "Out of memory"},
        {"AdpcmEightBits", wav, AdpcmHeader(1, 256, 500, 7, 8), "wav", "WAV: Unsupported sample size."},
        {"AdpcmMoreSamplesThanTheBlockHolds", wav, AdpcmHeader(1, 256, 501, 7), "wav", "WAV: Invalid MS ADPCM format."},
        {"AdpcmBlockSmallerThanItsHeader", wav, AdpcmHeader(2, 13, 2, 7), "wav", "WAV: Invalid MS ADPCM format."},
        {"AdpcmNoSamplesPerBlock", wav, AdpcmHeader(1, 256, 0, 7), "wav", "WAV: Invalid MS ADPCM format."},
        {"AdpcmCoefficientsCut", wav, Bytes(full_adpcm.begin(), full_adpcm.end() - 6), "wav", "I/O error"},
        {"AdpcmPredictorOutsideTheTable", wav, bad_predictor, "wav", "WAV: Invalid MS ADPCM predictor index.", false},
    };
}

// ---- AIFF -----------------------------------------------------------------

std::vector<RefusalCase> AiffCases()
{
    ByteWriter no_comm;
    // A sound chunk of 8 bytes, just its offset and block size fields, with no common chunk to
    // describe it.
    no_comm.tag("FORM").le32(0).tag("AIFF").tag("SSND").be32(8).be32(0).be32(0);
    ByteWriter backwards;
    // As a signed number 0xFFFFFFF8 is -8, exactly the length of a chunk header. A signed step
    // from the body would return to the same chunk each time and never finish.
    backwards.tag("FORM").le32(0).tag("AIFF").tag("junk").be32(0xFFFFFFF8u).tag("junk").be32(0);
    ByteWriter cut_comm;
    // Announces 18 bytes but ends after the channel and frame counts, 6 bytes in.
    cut_comm.tag("FORM").le32(0).tag("AIFF").tag("COMM").be32(18).be16(1).be32(4);
    ByteWriter sowt;
    // 22 is the usual 18 bytes (2 + 4 + 2 and a 10-byte rate) plus the four of the compression
    // type. The chunk is complete, so the type alone is left to be refused.
    sowt.tag("FORM").le32(0).tag("AIFC").tag("COMM").be32(22).be16(1).be32(4).be16(16);
    Rate(sowt, 0x40, 0x0E, 0xAC, 0x44);
    sowt.tag("sowt");
    ByteWriter far_offset = AiffHeader(1, 16);
    // The chunk size of 16 is right: two 4-byte fields and 8 bytes of sound. Only the offset field
    // points far past the end.
    far_offset.tag("SSND").be32(16).be32(0x7FFFFFF0u).be32(0).fill(8, 0);
    const Vantu_Decoder *aiff = &Vantu_AIFFDecoder;
    // AiffHeader writes no sound chunk, so the plain 16-bit header that far_offset extends serves
    // by itself as the case without sound data.
    return {
        {"AiffNotForm", aiff, Tiny("FORXxxxxAIFF"), "aiff", "AIFF: Not a FORM file."},
        {"AiffNotAiff", aiff, Tiny("FORMxxxxAIFX"), "aiff", "AIFF: Not an AIFF or AIFC file."},
        {"AiffNoCommonChunk", aiff, no_comm, "aiff", "AIFF: No common chunk."},
        {"AiffChunkSizeGoesBackwards", aiff, backwards, "aiff", "AIFF: No common chunk."},
        {"AiffCommonChunkCut", aiff, cut_comm, "aiff", "AIFF: Can't read common chunk."},
        {"AiffTwentyFourBits", aiff, AiffHeader(1, 24), "aiff", "AIFF: Unsupported sample size."},
        {"AiffRateOfOne", aiff, AiffHeader(1, 16, true), "aiff", "AIFF: Unsupported sample rate."},
        {"AifcLittleEndian", aiff, sowt, "aiff", "AIFF: Unsupported format"},
        {"AiffNoSoundData", aiff, AiffHeader(1, 16), "aiff", "AIFF: No sound data chunk."},
        {"AiffSoundOffsetBeyondTheStream", aiff, far_offset, "aiff", "AIFF: Can't read sound data chunk."},
    };
}

// ---- AU -------------------------------------------------------------------

std::vector<RefusalCase> AuCases()
{
    const Vantu_Decoder *au = &Vantu_AUDecoder;
    // The first case stops after 8 bytes of a header that gives its own size as 24. The two cases
    // without the magic use no extension or a foreign one, so neither the content nor the name
    // speaks for AU.
    return {
        {"AuHeaderCut", au, Bytes{'.', 's', 'n', 'd', 0, 0, 0, 24}, "au", "AU: bad header"},
        {"AuUnknownEncoding", au, AuHeader(24, 0, 27), "au", "AU: Unsupported .au encoding"},
        {"AuFloatEncoding", au, AuHeader(24, 0, 6), "au", "AU: Unsupported .au encoding"},
        {"AuNoMagicNoExtension", au, Bytes(64, 0x55), nullptr, "AU: Not an .AU stream."},
        {"AuNoMagicOtherExtension", au, Bytes(64, 0x55), "wav", "AU: Not an .AU stream."},
        {"AuHeaderSizeBeyondTheStream", au, AuHeader(0x7FFFFFFF, 10, 2).fill(10, 0), "au", "I/O error"},
    };
}

// ---- VOC ------------------------------------------------------------------

std::vector<RefusalCase> VocCases()
{
    // The header says the first block starts at byte 1000, which the stream does not reach.
    ByteWriter far = VocHeader(1000);
    ByteWriter tc_zero = VocHeader();
    // A type 1 block starts with a rate code and a packing byte, so size 4 leaves two samples. The
    // rate code is 0 here; the next case keeps a usable code and sets the packing byte to 1.
    tc_zero.u8(1).le24(4).u8(0).u8(0).fill(2, 0x80).u8(0);
    ByteWriter packed = VocHeader();
    packed.u8(1).le24(4).u8(100).u8(1).fill(2, 0x80).u8(0);
    ByteWriter short_sound = VocHeader();
    // The size of 1 is less than the two header bytes. Both bytes are in the stream, so the
    // decoder has to judge by the declared size and not by whether the read succeeds.
    short_sound.u8(1).le24(1).u8(100).u8(0);
    ByteWriter twelve_bits = VocHeader();
    // A type 9 block has a 12-byte header: 4 for the rate, one each for bits and channels, and 6
    // more. Size 16 leaves 4 bytes of sound, and 12 bits is the only odd value.
    twelve_bits.u8(9).le24(16).le32(22050).u8(12).u8(1).fill(6, 0).fill(4, 0).u8(0);
    ByteWriter short_format = VocHeader();
    // Size 5 is below those 12 header bytes.
    short_format.u8(9).le24(5).le32(22050).u8(8).u8(0);
    ByteWriter rate_zero = VocHeader();
    rate_zero.u8(9).le24(16).le32(0).u8(8).u8(1).fill(6, 0).fill(4, 0).u8(0);
    ByteWriter ext_zero = VocHeader();
    // A type 8 block gives the rate for the sound block after it. Its rate field is 0, and the
    // type 1 block that follows must not get the file accepted.
    ext_zero.u8(8).le24(4).le16(0).u8(0).u8(0).u8(1).le24(4).u8(0).u8(0).fill(2, 0x80).u8(0);
    ByteWriter nothing = VocHeader();
    nothing.u8(0);
    ByteWriter silence_zero = VocHeader();
    // A silence block holds a 16-bit length and a rate code; here the code is 0 and no sound block
    // comes before it.
    silence_zero.u8(3).le24(3).le16(10).u8(0).u8(0);
    ByteWriter codes_differ = VocHeader();
    // Both blocks are well formed, 2 header bytes and 10 samples each. The file opens with the
    // first, and the change of code from 100 to 200 is met only when reading reaches the second.
    codes_differ.u8(1).le24(12).u8(100).u8(0).fill(10, 0x80).u8(1).le24(12).u8(200).u8(0).fill(10, 0x80).u8(0);
    ByteWriter silence_at_256 = VocHeader();   // a silence that would be rescaled by 256 - 256
    // The file opens at 256 Hz with the first block. The silence has its own rate code, 100, so
    // its length would have to be converted, and the divisor for that would be zero.
    silence_at_256.u8(9).le24(16).le32(256).u8(8).u8(1).fill(6, 0).fill(4, 0x80).u8(3).le24(3).le16(10).u8(100).u8(0);
    ByteWriter cut_sound = VocHeader();
    // Announces 1000 samples after the two header bytes and supplies 10, so opening succeeds and
    // the read runs out.
    cut_sound.u8(1).le24(1002).u8(100).u8(0).fill(10, 0x80);
    const Vantu_Decoder *voc = &Vantu_VOCDecoder;
    // Texts are compared exactly, and some differ only slightly: "VOC: Sample rate is zero?"
    // belongs to sound blocks and "VOC: sample rate is zero" to the extended block, while the
    // colon separates the two messages about differing rate codes.
    return {
        {"VocWrongSignature", voc, Tiny("Creative Voice Fill\x1A\x1A\0"), "voc", "VOC: Wrong signature; not a VOC file."},
        {"VocCut", voc, Tiny("Creative"), "voc", "VOC: i/o error"},
        {"VocDataOffsetBeyondTheStream", voc, far, "voc", "VOC: Failed to seek to data block."},
        {"VocSoundRateZero", voc, tc_zero, "voc", "VOC: Sample rate is zero?"},
        {"VocPackedSound", voc, packed, "voc", "VOC: only supports 8-bit data"},
        {"VocSoundBlockShorterThanItsHeader", voc, short_sound, "voc", "VOC: block too short"},
        {"VocTwelveBits", voc, twelve_bits, "voc", "VOC: unknown data size"},
        {"VocFormatBlockShorterThanItsHeader", voc, short_format, "voc", "VOC: block too short"},
        {"VocFormatRateZero", voc, rate_zero, "voc", "VOC: Sample rate is zero?"},
        {"VocExtendedRateZero", voc, ext_zero, "voc", "VOC: sample rate is zero"},
        {"VocNoSound", voc, nothing, "voc", "VOC: data had no sound!"},
        {"VocSilenceRateZero", voc, silence_zero, "voc", "VOC: silence sample rate is zero"},
        {"VocRateCodesDiffer", voc, codes_differ, "voc", "VOC sample rate codes differ", false},
        {"VocSilenceCannotBeRescaled", voc, silence_at_256, "voc", "VOC: sample rate codes differ", false},
        {"VocSoundCut", voc, cut_sound, "voc", "VOC: i/o error", false},
    };
}

// ---- Codec adapters and raw ------------------------------------------------

std::vector<RefusalCase> OtherCases()
{
    // A desired format the raw decoder can accept, so that in the case using it only the missing
    // extension is left to refuse.
    const Vantu_AudioInfo stereo{QEL_AUDIO_S16LSB, 2, 22050};
    // The extension changes the FLAC result: garbage named "flac" gets past the marker check and
    // fails for lack of metadata, while unnamed data is refused at the marker. The last three raw
    // cases each spoil one field of the desired format. They spell the extension in three ways,
    // and since the text is about the format, each spelling must have been accepted.
    return {
        {"FlacNoMarker", &Vantu_FLACDecoder, Tiny("fLaX and more"), nullptr, "FLAC: Not a FLAC stream."},
        {"FlacMarkerOnly", &Vantu_FLACDecoder, Tiny("fLaC"), nullptr, "FLAC: No metadata found. Not a FLAC stream?"},
        {"FlacGarbageNamedFlac", &Vantu_FLACDecoder, Bytes(300, 0x42), "flac",
         "FLAC: No metadata found. Not a FLAC stream?"},
        {"OggGarbage", &Vantu_OggDecoder, Bytes(300, 0x42), "ogg", "OGG: Not valid Ogg Vorbis data."},
        {"ModuleGarbage", &Vantu_MikModDecoder, Bytes(3000, 0x42), "mod", "MIKMOD: Not a module file."},
        {"RawWithoutExtension", &Vantu_RAWDecoder, Bytes(100, 0), nullptr, "RAW: extension isn't explicitly \"RAW\".",
         true, stereo},
        {"RawThreeChannels", &Vantu_RAWDecoder, Bytes(100, 0), "raw", "RAW: invalid desired format.", true,
         {QEL_AUDIO_S16LSB, 3, 22050}},
        {"RawNoRate", &Vantu_RAWDecoder, Bytes(100, 0), "RAW", "RAW: invalid desired format.", true,
         {QEL_AUDIO_S16LSB, 2, 0}},
        {"RawNoFormat", &Vantu_RAWDecoder, Bytes(100, 0), "Raw", "RAW: invalid desired format.", true, {0, 2, 22050}},
    };
}

// One instantiation for each group of cases, all running the same test body; the prefix keeps the
// groups apart in test names and filters.
INSTANTIATE_TEST_SUITE_P(Wav, Refusal, ::testing::ValuesIn(WavCases()), [](const auto &i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Aiff, Refusal, ::testing::ValuesIn(AiffCases()), [](const auto &i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Au, Refusal, ::testing::ValuesIn(AuCases()), [](const auto &i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Voc, Refusal, ::testing::ValuesIn(VocCases()), [](const auto &i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Others, Refusal, ::testing::ValuesIn(OtherCases()), [](const auto &i) { return std::string(i.param.name); });

// ---- Truncated and corrupted corpus files ---------------------------------

struct SweepCase {
    // A corpus file whose bytes are read once and then cut and altered in memory; the fixture on
    // disk is not touched.
    const char *file;
    const char *extension;
};

class DamagedFile : public LibraryTest, public ::testing::WithParamInterface<SweepCase> {};

// Opens and decodes the bytes under the given extension and without one; the
// only thing asked is that nothing breaks.
void Survive(const Bytes &bytes, const char *extension)
{
    // The cast gives both list elements the same type, which the braced list needs. The second
    // pass has no extension to go by, so the choice rests on the damaged bytes alone.
    for (const char *ext : {extension, static_cast<const char *>(nullptr)}) {
        Vantu_Sample *sample = Vantu_NewSample(MemoryStream(bytes), ext, nullptr, 4096);
        // A refusal is a valid outcome for damaged input, so the pass simply ends here.
        if (!sample)
            continue;
        size_t total = 0;
        // Two limits, because damaged sizes can promise almost endless sound: the byte limit of 64
        // MiB stops a decoder that keeps delivering, and the call limit stops one that returns 0
        // without setting a flag.
        for (int i = 0; i < 100000 && total < (64u << 20); ++i) {
            total += Vantu_Decode(sample);
            if (sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR))
                break;
        }
        // Done whatever ended the loop, an error included, so seeking from a failed state is
        // exercised as well. The result is ignored, as either answer is acceptable.
        if (sample->flags & VANTU_FLAG_CANSEEK)
            Vantu_Seek(sample, 50);
        Vantu_FreeSample(sample);
    }
}

TEST_P(DamagedFile, TruncationsAndCorruptionsNeverBreakDecoding)
{
    const SweepCase &c = GetParam();
    const Bytes whole = ReadFile(c.file);
    std::vector<size_t> cuts;
    // Every length from 0 to 95 bytes, so that a cut falls at each position within the leading
    // headers, the empty stream included.
    for (size_t n = 0; n < 96 && n < whole.size(); ++n)
        cuts.push_back(n);
    // Beyond that, at most 16 more cuts spread over the file: 16000 bytes give a step of 1001.
    // Adding 1 keeps the step above zero and the count within 16.
    for (size_t n = 96; n < whole.size(); n += whole.size() / 16 + 1)
        cuts.push_back(n);
    for (size_t n : cuts)
        Survive(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), c.extension);

    // The seed is fixed and the output of mt19937 is defined by the standard, so every run damages
    // the same bytes and a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 48; ++round) {
        // Starts from the intact file each round, so damage does not build up. Even rounds then
        // stay within the first 128 bytes and odd ones range over the whole file.
        Bytes damaged = whole;
        // Mostly the header, where sizes and counts live.
        const size_t span = round % 2 ? damaged.size() : std::min<size_t>(damaged.size(), 128);
        // Changes 1 to 4 bytes. Round 5, for example, ranges over the whole file (odd), changes 2
        // positions (1 + 5 % 4) and writes random values (5 % 3 is 2).
        for (int k = 0; k < 1 + round % 4; ++k) {
            // The remainder needs a span above zero, so a file in this sweep must not be empty.
            // The same position may be drawn twice.
            const size_t at = random() % span;
            damaged[at] = (round % 3 == 0) ? 0xFF : (round % 3 == 1) ? 0x00 : static_cast<uint8_t>(random());
        }
        // The length is unchanged here, so these rounds test wrong contents, while the cuts above
        // test missing ones.
        Survive(damaged, c.extension);
    }
}

// Shows the file path in failures, in the same way as for RefusalCase.
void PrintTo(const SweepCase &c, std::ostream *os) { *os << c.file; }

// The module files (mod, xm, s3m) get their decoding exercised here from real files, beyond the
// single garbage case above. Adding a file costs up to 160 damaged variants, each opened twice.
INSTANTIATE_TEST_SUITE_P(
    Corpus, DamagedFile,
    ::testing::Values(SweepCase{"wav/pcm_s16_stereo_44100.wav", "wav"}, SweepCase{"wav/msadpcm_stereo_44100.wav", "wav"},
                      SweepCase{"wav/msadpcm_mono_11025_block256.wav", "wav"},
                      SweepCase{"aiff/aifc_none_s16_stereo_22050.aifc", "aiff"},
                      SweepCase{"aiff/aiff_s8_mono_11025.aiff", "aiff"}, SweepCase{"au/au_ulaw_mono_8000.au", "au"},
                      SweepCase{"au/au_s16_mono_16000_annot.au", "au"}, SweepCase{"voc/voc_t1_u8_mono_8000.voc", "voc"},
                      SweepCase{"voc/voc_t8_u8_stereo_16000.voc", "voc"},
                      SweepCase{"voc/voc_t9_s16_stereo_22050.voc", "voc"},
                      SweepCase{"flac/flac_s16_stereo_22050_fixed.flac", "flac"},
                      SweepCase{"flac/flac_s24_stereo_48000.flac", "flac"},
                      SweepCase{"ogg/vorbis_stereo_11025_q0.ogg", "ogg"}, SweepCase{"mod/mk_4ch.mod", "mod"},
                      SweepCase{"mod/xm_4ch.xm", "xm"}, SweepCase{"mod/s3m_4ch.s3m", "s3m"}),
    [](const auto &info) { return TestName(info.param.file); });

} // namespace

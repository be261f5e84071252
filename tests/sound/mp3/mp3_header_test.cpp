// The MP3 decoder's frame header: versions, rates, frame sizes and the headers
// it refuses, each with its text.
#include <gtest/gtest.h>

#include <cstring>

#include "sound/mp3/mp3dec.h"
#include "sound/support/sound_test_support.h"

namespace {

struct HeaderCase {
    // Becomes the test's name too, so it must be unique and hold only letters, digits and
    // underscores.
    const char *what;
    uint32_t header;
    int result;
    const char *text;    // for refused headers
    // Refused rows leave these at 0, as they are not compared. The sampling frequency is an index,
    // not a rate: 0 to 2 for MPEG-1, 3 to 5 for MPEG-2 and 6 to 8 for MPEG 2.5. The frame size
    // leaves out the 4 header bytes, and error protection is 1 when the header's protection bit is
    // clear.
    int lsf = 0, mpeg25 = 0, sampling_frequency = 0, channels = 0, framesize = 0, error_protection = 0;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.what; }

// The padded 32000 Hz row, for example: 144000 * 320 / 32000 = 1440, plus 1 for padding, less 4,
// gives 1437.
const HeaderCase kCases[] = {
    // 128 kbit/s at 44100 Hz: 144000 * 128 / 44100 = 417 bytes, less the header.
    {"mpeg1_44100_128k", 0xFFFB9064, 0, nullptr, 0, 0, 0, 2, 413, 0},
    {"mpeg1_padding", 0xFFFB9264, 0, nullptr, 0, 0, 0, 2, 414, 0},
    {"mpeg1_mono", 0xFFFB90C4, 0, nullptr, 0, 0, 0, 1, 413, 0},
    {"mpeg1_crc", 0xFFFA9064, 0, nullptr, 0, 0, 0, 2, 413, 1},
    {"mpeg1_48000_320k", 0xFFFBE464, 0, nullptr, 0, 0, 1, 2, 956, 0},
    {"mpeg1_32000_320k_padded", 0xFFFBEA64, 0, nullptr, 0, 0, 2, 2, 1437, 0},
    {"mpeg2_22050_64k", 0xFFF38064, 0, nullptr, 1, 0, 3, 2, 204, 0},
    {"mpeg2_16000_8k", 0xFFF318C4, 0, nullptr, 1, 0, 5, 1, 32, 0},
    // MPEG 2.5 at 8000 Hz: 72 * 16 * 1000 / 8000 + padding - 4.
    {"mpeg25_8000_16k", 0xFFE328C4, 0, nullptr, 1, 1, 8, 1, 140, 0},
    {"mpeg25_8000_16k_padded", 0xFFE32AC4, 0, nullptr, 1, 1, 8, 1, 141, 0},
    {"mpeg25_11025", 0xFFE320C4, 0, nullptr, 1, 1, 6, 1, 100, 0},
    {"layer1", 0xFFFF9064, -1, "MP3DEC: Not supported!"},
    {"layer2", 0xFFFD9064, -1, "MP3DEC: Not supported!"},
    {"layer_bits_00", 0xFFF99064, -1, "MP3DEC: Unknown layer type."},
    {"reserved_sampling", 0xFFFB9C64, -1, "MP3DEC: Corrupted header"},
    {"free_format", 0xFFFB0064, -1, "MP3DEC: Free format not supported."},
    {"bitrate_index_15", 0xFFFBF064, -1, "MP3DEC: Corrupted header"},
    // An ID3 version 2.3 tag reads as an MPEG 2.5 layer II header.
    {"id3v2_tag", 0x49443303, -1, "MP3DEC: Not supported!"},
};

// The parameter comes from the interface class because LibraryTest already brings in the test
// base.
class Mp3Header : public vantu_test::LibraryTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(Mp3Header, DecodesOrRefusesWithItsText) {
    const HeaderCase &c = GetParam();
    mp3_frame fr{};
    // An accepted header must leave no text, which can be told only if none was there before.
    Vantu_ClearError();
    ASSERT_EQ(mp3_parse_header(&fr, c.header), c.result);
    const char *text = Vantu_GetError();
    // After a refusal the text is the whole contract; the fields are not looked at.
    if (c.result < 0) {
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        return;
    }
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(fr.layer, 3);
    EXPECT_EQ(fr.lsf, c.lsf);
    EXPECT_EQ(fr.mpeg25, c.mpeg25);
    EXPECT_EQ(fr.sampling_frequency, c.sampling_frequency);
    EXPECT_EQ(fr.channels, c.channels);
    EXPECT_EQ(fr.framesize, c.framesize);
    EXPECT_EQ(fr.error_protection, c.error_protection);
}

INSTANTIATE_TEST_SUITE_P(Headers, Mp3Header, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.what); });

// The same structure goes through every parse, because each header is compared with what the one
// before it left there.
TEST(Mp3HeaderFields, HeaderChangeMarksRateChannelsOrLayer) {
    mp3_frame fr{};
    ASSERT_EQ(mp3_parse_header(&fr, 0xFFFB9064), 0);
    // The zeroed structure has no layer and no channels, so the first header counts as a change.
    EXPECT_EQ(fr.header_change, 1);
    ASSERT_EQ(mp3_parse_header(&fr, 0xFFFB9264), 0);   // padding only
    EXPECT_EQ(fr.header_change, 0);
    ASSERT_EQ(mp3_parse_header(&fr, 0xFFFB90C4), 0);   // mono now
    EXPECT_EQ(fr.header_change, 1);
    EXPECT_EQ(fr.mode, 3);
}

}  // namespace
